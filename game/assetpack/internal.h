#pragma once
// Helpers shared inside the assetpack package (and by the release tool that writes packs):
// the name and record rules, digests, index encoding and file checks. Not for loaders.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "game/assetpack/format.h"
#include "game/assetpack/release.h"

namespace assetpack {

// The entry-name rule: 1 to 4,096 bytes of valid UTF-8 forming a slash-separated relative
// path without empty, "." or ".." elements, and without backslash, colon or NUL.
bool validID(std::string_view name);

// The record rule, applied to every record by the reader and the writer.
Status dimensions(const Entry& e);

// SHA-256 of the bytes.
Digest sha256(std::span<const std::uint8_t> bytes);
Digest sha256(std::string_view bytes);

// The content digest of an entry: SHA-256 of the 14-byte descriptor (kind, pixel, width,
// height, stride) followed by the decoded content.
Digest contentHash(std::span<const std::uint8_t> content, const Entry& e);

// The index bytes of the records, in the order given (name order in a pack).
Result<Bytes> encodeIndex(const std::vector<Entry>& entries);

// Opens a pack from an open file descriptor, which the reader takes over (it is closed on
// failure too). path only names the file in error texts.
Result<Reader> openFile(int fd, std::string path);

// SHA-256 of everything readable from the descriptor's current position, with the count,
// read through the buffer.
inline constexpr std::size_t HashBufferSize = 1 << 20;
Result<FileDigest> hashFile(int fd, const std::string& path, std::span<std::uint8_t> buffer);

// A pack file name of a release: a flat entry name ending ".pak" whose stem is made of
// a-z, 0-9 and hyphen and is not a reserved device name.
bool packName(std::string_view name);

// Exactly 64 lower-case hexadecimal digits.
bool validHash(std::string_view text);

// The path itself (links not followed) must be a regular file: "not a regular file: %s".
Status regular(const std::string& path);

// Reads a catalogue document with the lenient rules of asset documents.
Result<Catalog> readCatalog(std::string_view json);

// The check of a folder the installer built: load, require the release number and (when
// catalogHash is not empty) the catalogue digest, then Verify. The release is closed
// before returning, whatever the result.
Status verifyExpected(const std::string& folder, std::uint64_t release, const std::string& catalogHash);
// The release number of OpenInstalled: the release's must equal the build number.
Status expectBuild(const Release& rel, std::int64_t build);
// The checks of verifyExpected after the load, on a release already loaded.
Status expectRelease(const Release& rel, std::uint64_t release, const std::string& catalogHash);

// Names the release's packs by their paths in the folder the release was moved to (their
// files stay open). Only for a release that no other thread reads.
void movedFolder(Release& rel, const std::string& folder);

// Builds a folder at output (which must not exist) through a staging folder beside it:
// a marker file "output.lock" guards against a second builder of the same path, the build
// action fills the staging folder (owner-only permission, which the output keeps), and the
// staging folder becomes the output only when the action succeeded. Nothing is left at the
// output path on failure; the marker and the staging folder are always removed.
Status outputDirectory(const std::string& output, const std::function<Status(const std::string& staging)>& build);

// Runs job(k) for every k of order (indices below count) on the machine's cores and returns
// the lowest index whose job returned false, or count when none did: the first failure in
// index order, as a loop that stops at its first failure would meet it. Jobs are taken in
// the given order (largest first balances the threads best); a job whose index lies above
// a failure already known is skipped. Each job keeps its own result; every job has finished
// when this returns.
std::size_t firstFailure(std::span<const std::size_t> order, std::size_t count,
                         const std::function<bool(std::size_t)>& job);
// The indices of the sizes, largest first (equal sizes in index order).
std::vector<std::size_t> largestFirst(std::span<const std::uint64_t> sizes);

// Raises the soft limit of open descriptors to the hard limit, so that a release of many
// packs, all kept open, does not run out of descriptors.
void raiseOpenFileLimit();

}  // namespace assetpack
