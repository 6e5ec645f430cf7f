/*
 * Checks three things: which chain of patches `patchRoute` picks to reach a release, how
 * `ApplyPatch` rebuilds a release or refuses a damaged patch, and the guards of `outputDirectory`.
 * The route tests install real releases with `Site`, then offer hand-built download manifests
 * whose patch edges name base and target releases and catalogue digests. The apply tests write a
 * real patch from release 7 to 8 with the release tool and damage copies of it through
 * `rewritePatch`. Each damaged copy must give one exact error and leave the work folder empty.
 */
#include "game/assetpack/patch.h"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include "game/assetpack/install.h"
#include "game/assetpack/install_testing.h"

namespace assetpack {
namespace {

using namespace assetpack::test;

// Gives a 64-character text, the length of a hex SHA-256. Different letters give different
// catalogue digests that the route tests can tell apart.
std::string hashOf(char c) { return std::string(64, c); }

// Builds one patch edge from state (base, baseCatalog) to state (target, targetCatalog). The route
// tests vary only the name, size and states; the file digest is always the same.
PatchDownload edge(std::string name, std::int64_t size, std::uint64_t base, std::string baseCatalog,
                   std::uint64_t target, std::string targetCatalog) {
  PatchDownload p;
  p.Name = std::move(name);
  p.Size = size;
  p.SHA256 = hashOf('e');
  p.Base = base;
  p.Target = target;
  p.BaseCatalog = std::move(baseCatalog);
  p.TargetCatalog = std::move(targetCatalog);
  return p;
}

// Builds a download manifest whose full archive size is the cost that any patch chain must stay
// under.
DownloadManifest manifestFor(std::uint64_t release, std::string catalog, std::int64_t fullSize,
                             std::vector<PatchDownload> patches) {
  DownloadManifest m;
  m.Format = 1;
  m.Release = release;
  m.CatalogSHA256 = std::move(catalog);
  m.Full = DownloadFile{"assets.zip", fullSize, hashOf('f')};
  m.Patches = std::move(patches);
  return m;
}

// Gives the patch names of a chain in the order they are applied.
std::vector<std::string> names(const PatchChain& c) {
  std::vector<std::string> out;
  for (const auto& e : c.edges) out.push_back(e.Name);
  return out;
}

TEST(PatchRoute, Cheapest) {
  Site site;
  site.install(10, site.cache);
  site.install(11, site.legacy);
  const std::string h10 = FileHash(site.release(10) + "/catalog.pak")->hex;
  const std::string h11 = FileHash(site.release(11) + "/catalog.pak")->hex;
  const std::string h12 = hashOf('c');

  // The example: 11 -> 12 is cheaper than 10 -> 12, and starts from the legacy cache.
  auto c = patchRoute(site.cache, {site.legacy},
                      manifestFor(12, h12, 100, {edge("a", 50, 10, h10, 12, h12), edge("b", 40, 11, h11, 12, h12)}));
  // Patch b costs 40 against 50 for a, and its base (release 11 with catalogue h11) is installed
  // only under the legacy folder, so the chain starts there.
  EXPECT_EQ(names(c), std::vector<std::string>{"b"});
  EXPECT_EQ(c.start, site.legacy + "/11");

  // Equal costs: the route whose last patch sorts first by name stays.
  c = patchRoute(site.cache, {},
                 manifestFor(12, h12, 100, {edge("z", 40, 10, h10, 12, h12), edge("m", 40, 10, h10, 12, h12)}));
  // Both routes cost 40, so the tie is broken by name and "m" sorts before "z".
  EXPECT_EQ(names(c), std::vector<std::string>{"m"});

  // A two-step route wins over a dearer single patch; catalogue digests tell states apart.
  c = patchRoute(site.cache, {},
                 manifestFor(12, h12, 100,
                             {edge("direct", 60, 10, h10, 12, h12), edge("s1", 20, 10, h10, 11, hashOf('x')),
                              edge("s2", 20, 11, hashOf('x'), 12, h12), edge("wrong", 1, 11, hashOf('y'), 12, h12)}));
  // The route s1+s2 costs 20+20=40, under 60 for direct. "wrong" costs 1 but starts from catalogue
  // 'y', which no reachable state has.
  EXPECT_EQ(names(c), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(c.start, site.cache + "/10");

  // A chain as dear as the full archive is not used.
  c = patchRoute(site.cache, {}, manifestFor(12, h12, 50, {edge("a", 50, 10, h10, 12, h12)}));
  // A cost of 50 against a full archive of 50 is no saving, so no route is chosen; a full archive
  // of 51 makes the same patch worth taking.
  EXPECT_TRUE(c.edges.empty());
  c = patchRoute(site.cache, {}, manifestFor(12, h12, 51, {edge("a", 50, 10, h10, 12, h12)}));
  EXPECT_EQ(names(c), std::vector<std::string>{"a"});
}

TEST(PatchRoute, StartFolders) {
  Site site;
  site.install(10, site.cache);
  const std::string h10 = FileHash(site.release(10) + "/catalog.pak")->hex;
  // A folder named 9 holding release 10 is no start state; nor is one at the release.
  std::filesystem::copy(site.release(10), site.cache + "/9");
  std::filesystem::create_directories(site.legacy);
  std::filesystem::copy(site.release(10), site.legacy + "/0010");
  const std::string h9 = hashOf('9');
  // The edge needs release 9 with catalogue h10. The folder "9" has that catalogue, but the
  // release inside it is 10, so it does not count as a start.
  auto c = patchRoute(site.cache, {}, manifestFor(12, hashOf('c'), 100, {edge("a", 5, 9, h10, 12, hashOf('c'))}));
  EXPECT_TRUE(c.edges.empty());
  // The installed release 10 already is the target, so no patch is chosen.
  c = patchRoute(site.cache, {}, manifestFor(10, h10, 100, {edge("a", 5, 9, h9, 10, h10)}));
  EXPECT_TRUE(c.edges.empty());
  // A later folder of the same state replaces the start ("0010" parses as 10).
  c = patchRoute(site.cache, {"", site.legacy},
                 manifestFor(12, hashOf('c'), 100, {edge("a", 5, 10, h10, 12, hashOf('c'))}));
  // Both folders hold release 10 with catalogue h10; the one listed later becomes the start.
  EXPECT_EQ(c.start, site.legacy + "/0010");
}

TEST(PatchRoute, SixtyFourSteps) {
  Site site;
  site.install(10, site.cache);
  const std::string h10 = FileHash(site.release(10) + "/catalog.pak")->hex;
  // Builds a straight chain of size-1 patches from release 10. Each step gets its own catalogue
  // digest from hashing its index, so the states stay distinct and the total cost stays far below
  // the archive's 1000.
  auto chain = [&](int steps) {
    std::vector<PatchDownload> patches;
    std::string from = h10;
    for (int k = 0; k < steps; ++k) {
      const std::string to = base::hexLower(sha256(std::to_string(k)));
      patches.push_back(edge(fmt::format("p{}", 1000 + k), 1, 10 + k, from, 11 + k, to));
      from = to;
    }
    return manifestFor(10 + steps, from, 1000, patches);
  };
  // 64 steps are routed and 65 are not, even though 65 still costs less than the archive.
  EXPECT_EQ(patchRoute(site.cache, {}, chain(64)).edges.size(), 64u);
  EXPECT_TRUE(patchRoute(site.cache, {}, chain(65)).edges.empty());
}

// ---- applying ----

// Rewrites a patch pack with its manifest text changed and the entries kept, or with
// entries added.
void rewritePatch(const std::string& path, const std::function<void(std::string&)>& change,
                  std::vector<Item> extra = {}, std::uint8_t manifestKind = KindMetadata) {
  // Rebuilds the pack around an edited manifest. The other entries keep their stored payloads as
  // they are, and the header keeps its release number.
  auto patch = Open(path);
  ASSERT_TRUE(patch);
  std::string doc = textOf(*patch->Decode(std::string(PatchManifestEntry)));
  change(doc);
  // The manifest is written stored, with a kind the caller can choose, so a case can give it a
  // kind other than metadata.
  std::vector<Item> items{makeItem(std::string(PatchManifestEntry), manifestKind, CodecStored, bytesOf(doc))};
  for (const Entry& e : patch->Entries()) {
    if (e.Name != PatchManifestEntry) items.push_back(Item{e, *patch->Payload(e.Name)});
  }
  for (Item& it : extra) items.push_back(std::move(it));
  const std::uint64_t release = patch->Release();
  (void)patch->Close();
  // The old file is closed and removed before the new pack is written at the same path.
  std::filesystem::remove(path);
  ASSERT_TRUE(writePack(path, release, items));
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text. Replacing "a" with "aa" in "a" gives "aa" and then
  // searches from index 2, so it does not loop forever.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

TEST(ApplyPatch, RebuildsTheRelease) {
  Site site;
  const std::string patch = site.dir / "p.pak", out = site.dir / "work/patched-0";
  auto e = releasetool::writePatch(site.release(7), site.release(8), patch);
  ASSERT_TRUE(e) << e.error().text();
  // The shared pack comes from the base: the patch is far smaller than the release.
  EXPECT_LT(e->Size, 8 * 1024);
  auto s = ApplyPatch(site.release(7), patch, out);
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(snapshot(out), snapshot(site.release(8)));
  // Only the result is left in the work folder: no lock marker and no staging folder.
  EXPECT_EQ(listing(site.dir / "work"), std::vector<std::string>{"patched-0"});
  // An existing output is refused before anything is built.
  EXPECT_EQ(ApplyPatch(site.release(7), patch, out).error().text(), "output already exists: " + out);
}

TEST(ApplyPatch, Refusals) {
  struct Case {
    std::string name;
    std::function<void(Site&, const std::string& patch)> damage;
    std::string error;
    std::uint64_t base = 7;
  };
  // Each case turns a sound 7-to-8 patch into one that must be refused with the message given.
  // "other base" changes no bytes and applies the patch to release 6 instead.
  const std::vector<Case> cases = {
      {"manifest of another kind",
       [](Site&, const std::string& p) {
         rewritePatch(
             p, [](std::string&) {}, {}, KindSample);
       },
       "invalid patch manifest"},
      {"other base", [](Site&, const std::string&) {}, "patch base/target release or base catalog mismatch", 6},
      {"no plans",
       [](Site&, const std::string& p) {
         rewritePatch(p, [](std::string& d) { d = d.substr(0, d.find("\"packs\"")) + "\"packs\":[]}"; });
       },
       "invalid patch pack count"},
      {"target of 79 bytes",
       [&](Site& s, const std::string& p) {
         // The target size of notes.pak is changed to 79 bytes everywhere it appears in the
         // manifest.
         const std::string size = std::to_string(FileHash(s.release(8) + "/notes.pak")->size);
         rewritePatch(p, [&](std::string& d) { replaceAll(d, "\"size\":" + size, "\"size\":79"); });
       },
       "invalid target pack plan"},
      {"id in two plans",
       [](Site&, const std::string& p) {
         rewritePatch(p, [](std::string& d) {
           // Renaming the notes entry to the sprites entry makes one ID appear in two plans; the
           // error names the ID that is repeated.
           replaceAll(d, "\"id\":\"assets/notes.json\"", "\"id\":\"assets/sprites.json\"");
         });
       },
       "invalid target entry assets/sprites.json"},
      {"unreferenced patch entry",
       [](Site&, const std::string& p) { rewritePatch(p, [](std::string&) {}, {jsonItem("assets/extra.json", "{}")}); },
       "incomplete or unreferenced patch data"},
      {"missing base pack",
       [](Site&, const std::string& p) {
         rewritePatch(
             p, [](std::string& d) { replaceAll(d, "\"base_pack\":\"base.pak\"", "\"base_pack\":\"gone.pak\""); });
       },
       "missing base pack gone.pak"},
      {"rebuilt pack differs",
       [&](Site& s, const std::string& p) {
         // Every place holding the real notes.pak digest is given another valid digest, so the
         // rebuilt pack fails the final comparison.
         const std::string real = FileHash(s.release(8) + "/notes.pak")->hex;
         rewritePatch(p, [&](std::string& d) { replaceAll(d, real, std::string(64, 'b')); });
       },
       "reconstructed pack mismatch: notes.pak"},
  };
  Site site;
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case writes a fresh patch file but uses the same output path. This only works because
    // each refusal leaves that path empty.
    const std::string patch = site.dir / fmt::format("p{}.pak", k++), out = site.dir / "work/out";
    ASSERT_TRUE(releasetool::writePatch(site.release(7), site.release(8), patch));
    c.damage(site, patch);
    auto s = ApplyPatch(site.release(c.base), patch, out);
    EXPECT_EQ(s ? "ok" : s.error().text(), c.error);
    // Nothing is left behind: no output, no marker, no staging folder.
    EXPECT_TRUE(listing(site.dir / "work").empty());
  }
}

TEST(OutputDirectory, Guards) {
  TempDir dir;
  const std::string out = dir / "a/b/out";
  // A marker of another builder stops the build.
  std::filesystem::create_directories(dir / "a/b");
  // An existing ".lock" marker makes the exclusive create fail, so the build never runs.
  writeFile(out + ".lock", {});
  EXPECT_FALSE(outputDirectory(out, [](const std::string&) -> Status { return {}; }));
  std::filesystem::remove(out + ".lock");
  // A folder appearing while building is not replaced.
  auto s = outputDirectory(out, [&](const std::string& staging) -> Status {
    writeFile(staging + "/x", bytesOf("new"));
    // The output appears while the build runs, so the move is refused. The staging folder is
    // removed and the empty folder made in the callback is left alone.
    std::filesystem::create_directories(out);
    return {};
  });
  EXPECT_EQ(s ? "ok" : s.error().text(), "output appeared while building: " + out);
  EXPECT_TRUE(listing(out).empty());
  std::filesystem::remove(out);
  // A failed build leaves nothing.
  s = outputDirectory(out, [](const std::string&) -> Status { return base::failf("boom"); });
  EXPECT_EQ(s.error().text(), "boom");
  // After a failed build, neither the marker nor the staging folder remains beside the output
  // path.
  EXPECT_TRUE(listing(dir / "a/b").empty());
  ASSERT_TRUE(outputDirectory(out, [](const std::string& staging) -> Status {
    writeFile(staging + "/x", bytesOf("ok"));
    return {};
  }));
  // A successful build leaves only the output folder, holding the file written in staging.
  EXPECT_EQ(listing(dir / "a/b"), std::vector<std::string>{"out"});
  EXPECT_EQ(textOf(readFile(out + "/x")), "ok");
}

}  // namespace
}  // namespace assetpack
