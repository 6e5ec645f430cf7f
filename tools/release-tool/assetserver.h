#pragma once
// What an asset server serves for one build, written from release folders: the download
// manifest "manifest.json", the full archive "assets.zip" (catalog.pak and the packs it
// lists, stored as they are: the packs are compressed already) and patch packs that turn
// an older release into this one.
//
// A patch pack carries the stored payloads of every entry that the older release does not
// already hold byte for byte, and a plan per target pack naming where each entry comes
// from; the client rebuilds every pack canonically and checks it against the SHA-256 the
// plan gives.

#include <cstdint>
#include <string>
#include <vector>

#include "game/assetpack/download.h"
#include "tools/release-tool/builder.h"

namespace releasetool {

// Writes the full archive of the release folder to zipPath (which must not exist).
// deflate compresses the members; by default they are stored.
Status writeArchive(const std::string& releaseFolder, const std::string& zipPath, bool deflate = false);

// Writes the patch pack from the base release folder to the target release folder at
// patchPath (which must not exist) and returns its manifest edge, named by the file name.
Result<assetpack::PatchDownload> writePatch(const std::string& baseFolder, const std::string& targetFolder,
                                            const std::string& patchPath);

// The text of a download manifest.
std::string manifestJSON(const assetpack::DownloadManifest& manifest);

// Writes manifest.json, assets.zip and one patch pack "patch-BASE-TARGET.pak" from each
// older release folder into the folder out (which must exist), for the release folder.
Result<assetpack::DownloadManifest> writeServerFiles(const std::string& out, const std::string& releaseFolder,
                                                     const std::vector<std::string>& olderFolders);

// An earlier cut of the sample release: the same documents, sounds and artwork with other
// pixels in the sample images and without the groups added since. The sample patch turns
// it into the current sample release.
SampleRelease olderSampleRelease(std::uint64_t release);

}  // namespace releasetool
