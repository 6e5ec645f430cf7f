/*
 * Tests unpack() against ZIP archives built from release 8's folder, each one edited into a good
 * or a bad shape. writeZip builds each archive with libzip from a list of Member values, or writes
 * a bare end record when the list is empty. Archives compares the error text of each case with the
 * one expected and, on success, compares the unpacked folder with the release. DamagedArchives
 * patches bytes of written archives to produce a repeated name, corrupt data and a non-archive.
 */
#include <zip.h>

#include <gtest/gtest.h>

#include "game/assetpack/install.h"
#include "game/assetpack/install_testing.h"

namespace assetpack {
namespace {

using namespace assetpack::test;

// One member of a test archive.
struct Member {
  std::string name;
  Bytes data;
  // The unix mode goes into the upper 16 bits of the external attributes; the default is a regular
  // file with 0644 permissions.
  std::uint32_t mode = 0100644;  // unix mode
};

// Writes a ZIP of the members (stored, or deflated).
void writeZip(const std::string& path, const std::vector<Member>& members, bool deflate = false) {
  if (members.empty()) {  // libzip writes no file for an empty archive: the end record alone
    // 22 zero bytes that start with the PK\5\6 signature make a ZIP end-of-central-directory
    // record with no entries.
    Bytes eocd(22, 0);
    eocd[0] = 'P', eocd[1] = 'K', eocd[2] = 5, eocd[3] = 6;
    writeFile(path, eocd);
    return;
  }
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(z, nullptr);
  for (const Member& m : members) {
    zip_int64_t i;
    if (m.name.ends_with('/')) {
      i = zip_dir_add(z, m.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The buffer source borrows the member's bytes (free flag 0), so members must stay alive
      // until zip_close, which reads them.
      zip_source_t* src = zip_source_buffer(z, m.data.data(), m.data.size(), 0);
      i = zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    ASSERT_GE(i, 0) << zip_strerror(z);
    // Compression is set per member, so one call to writeZip stores every member or deflates every
    // member.
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, m.mode << 16);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// The members of release 8's folder.
std::vector<Member> releaseMembers(Site& site) {
  std::vector<Member> out;
  for (const std::string& name : listing(site.release(8)))
    out.push_back({name, readFile(site.release(8) + "/" + name)});
  return out;
}

// Each case edits the members of release 8 and then expects either an empty error, meaning
// success, or this exact error text.
TEST(Unpack, Archives) {
  struct Case {
    std::string name;
    std::function<void(std::vector<Member>&)> change;
    std::string error;
    bool deflate = false;
  };
  const std::vector<Case> cases = {
      {"stored", [](std::vector<Member>&) {}, ""},
      {"deflated", [](std::vector<Member>&) {}, "", true},
      {"empty", [](std::vector<Member>& m) { m.clear(); }, "invalid asset archive file count"},
      {"1025 files",
       [](std::vector<Member>& m) {
         // Pads the list with one-byte packs until it holds 1025 members, which unpack rejects by
         // count.
         for (int k = 0; m.size() < 1025; ++k) m.push_back({"extra-" + std::to_string(k) + ".pak", bytesOf("x")});
       },
       "invalid asset archive file count"},
      {"file in a folder", [](std::vector<Member>& m) { m[1].name = "sub/" + m[1].name; },
       "invalid asset archive entry"},
      {"folder entry",
       [](std::vector<Member>& m) {
         // A directory entry with a directory mode goes first, ahead of every pack.
         m.insert(m.begin(), {"packs/", {}, 040755});
       },
       "invalid asset archive entry"},
      {"link", [](std::vector<Member>& m) { m[1].mode = 0120777; }, "invalid asset archive entry"},
      {"not a pack name", [](std::vector<Member>& m) { m[1].name = "notes.bin"; }, "invalid asset archive entry"},
      {"no catalog", [](std::vector<Member>& m) { m.erase(m.begin() + 1); }, "archive has no catalog"},
      {"unlisted pack",
       [](std::vector<Member>& m) {
         m.push_back({"stray.pak", m[0].data});
       },
       "archive includes unlisted packs"},
  };
  Site site;
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Member> members = releaseMembers(site);  // base.pak, catalog.pak, notes.pak
    c.change(members);
    // The counter gives each case its own output folder, so one case's files never meet another's.
    const std::string zip = site.dir / "assets.zip", out = site.dir / ("full-" + std::to_string(k++));
    writeZip(zip, members, c.deflate);
    auto s = unpack(zip, out);
    EXPECT_EQ(s ? "" : s.error().text(), c.error);
    if (c.error.empty()) {
      // On success the unpacked folder must match the release folder exactly.
      EXPECT_EQ(snapshot(out), snapshot(site.release(8)));
    }
  }
}

TEST(Unpack, DamagedArchives) {
  Site site;
  const std::string zip = site.dir / "assets.zip";
  writeZip(zip, releaseMembers(site));
  Bytes bytes = readFile(zip);

  // A repeated name (the same length as the one it replaces).
  Bytes repeated = bytes;
  const std::string from = "notes.pak", to = "base1.pak";
  ASSERT_EQ(from.size(), to.size());
  // Two names of equal length are written; below, the fourth byte of every "bas1.pak" (in the
  // local header and in the central directory) becomes 'e', so both entries read "base.pak" while
  // all offsets stay valid.
  writeZip(zip, {{"base.pak", bytesOf("a")}, {"bas1.pak", bytesOf("b")}});
  repeated = readFile(zip);
  for (std::size_t k = 0; k + 8 <= repeated.size(); ++k) {
    if (std::equal(repeated.begin() + k, repeated.begin() + k + 8, "bas1.pak")) repeated[k + 3] = 'e';
  }
  writeFile(zip, repeated);
  auto s = unpack(zip, site.dir / "a");
  EXPECT_EQ(s ? "" : s.error().text(), "invalid asset archive entry");

  // Damaged member data fails the archive's own check.
  bytes[bytes.size() / 2] ^= 0x5a;
  writeFile(zip, bytes);
  s = unpack(zip, site.dir / "b");
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().text().find("CRC"), std::string::npos) << s.error().text();

  // Not an archive at all.
  writeFile(zip, bytesOf("not a zip"));
  EXPECT_FALSE(unpack(zip, site.dir / "c"));
}

}  // namespace
}  // namespace assetpack
