/*
 * Tests the asset download and install path, both end to end and one rule at a time. Most
 * end-to-end tests build a Site with published releases and serve its www folder from a loopback
 * HTTPServer. They then call EnsureOpen with the site's options and check four things: the
 * returned release, the progress lines the site collected, the paths the server was asked for, and
 * the listing of the cache folder. Later tests call single pieces directly without a full run:
 * fetch, downloadBase, DownloadManifest::Validate, readDownloadManifest and
 * installDownloadedRelease. TwoProcesses spawns this same binary twice to contend for the
 * per-build download lock, and one test serves over TLS signed by a test certificate authority.
 */
#include "game/assetpack/download.h"

#include <spawn.h>
#include <sys/wait.h>

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "game/assetpack/http_testing.h"
#include "game/assetpack/install.h"
#include "game/assetpack/install_testing.h"
#include "game/assetpack/patch.h"

// Declared so TwoProcesses can copy this process's environment into each child after the child's
// own BW_INSTALL_ variables.
extern char** environ;

namespace assetpack {
namespace {

using namespace assetpack::test;
using namespace std::chrono_literals;

// Turns a Result into one string, "ok" or its error text, so table-driven cases can compare a
// single value per case.
template <class T>
std::string errorText(const Result<T>& r) {
  return r ? "ok" : r.error().text();
}

// Gives the hex digest of folder/catalog.pak. The result of FileHash is dereferenced directly, so
// the folder must hold a readable catalog.pak.
std::string catalogHash(const std::string& folder) { return FileHash(folder + "/catalog.pak")->hex; }

// ---- whole runs against a loopback server ----

TEST(Install, FullDownloadThenCurrentCache) {
  Site site;
  site.publish(8);
  HTTPServer server(site.www);

  // The empty braces give a default stop token, so this run cannot be canceled.
  auto rel = EnsureOpen({}, site.options(server.url()));
  ASSERT_TRUE(rel) << rel.error().text();
  EXPECT_EQ(rel->Catalog.Release, 8u);
  EXPECT_EQ(rel->CatalogHash, catalogHash(site.release(8)));
  // takeLines hands back the lines gathered so far and clears them. That is why the second run
  // below is expected to report only its own single line.
  EXPECT_EQ(site.takeLines(),
            (std::vector<std::string>{"Checking artwork", "Checking asset downloads", "Downloading assets.zip",
                                      "Unpacking artwork", "Verifying artwork"}));
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"8/manifest.json", "8/assets.zip"}));
  // Only the installed folder and build 8's lock file remain after the run; no work folder is left
  // behind.
  EXPECT_EQ(listing(site.cache), (std::vector<std::string>{"8", "8.download.lock"}));
  EXPECT_EQ(snapshot(site.cache + "/8"), snapshot(site.release(8)));
  rel->Close();

  // Already current: nothing is asked of the server.
  auto again = EnsureOpen({}, site.options(server.url()));
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(site.takeLines(), std::vector<std::string>{"Checking artwork"});
  // The count is still two, so the second run asked the server for nothing.
  EXPECT_EQ(server.requests().size(), 2u);
}

// The release verified before installation is the one handed back, still open: its packs
// are named by their installed paths and read from there.
TEST(Install, VerifiedReleaseStaysOpen) {
  Site site;
  site.publish(8);
  HTTPServer server(site.www);
  auto rel = EnsureOpen({}, site.options(server.url()));
  ASSERT_TRUE(rel) << rel.error().text();
  ASSERT_FALSE(rel->Readers.empty());
  // Every reader must point inside cache/8, not into the work folder where the archive was
  // unpacked, so the release survives the work folder's removal.
  for (const auto& [name, reader] : rel->Readers) EXPECT_EQ(reader->path(), site.cache + "/8/" + name);
  EXPECT_TRUE(rel->Verify());
  rel->Close();
}

TEST(Install, ProgressLines) {
  Site site;
  // The manifest is kept so the expected progress text can be derived from the published archive
  // size.
  const DownloadManifest m = site.publish(8);
  HTTPServer server(site.www);
  ASSERT_TRUE(EnsureOpen({}, site.options(server.url())));
  // The last progress line reports the whole file.
  std::vector<std::string> progress;
  for (const std::string& l : site.lines) {
    // Progress lines are picked out by the " MiB" they contain; the other lines are plain step
    // names.
    if (l.find(" MiB") != std::string::npos) progress.push_back(l);
  }
  ASSERT_FALSE(progress.empty());
  // The size in bytes is divided by 1048576 and printed with one decimal. For example, 3670016
  // bytes gives "3.5", so the last line would read "Downloading assets.zip — 3.5 / 3.5 MiB".
  const std::string mib = fmt::format("{:.1f}", static_cast<double>(m.Full.Size) / 1048576.0);
  EXPECT_EQ(progress.back(), "Downloading assets.zip — " + mib + " / " + mib + " MiB");
}

TEST(Install, UpdateByPatchChain) {
  Site site;
  // Release 6 is installed first, as the starting point the patch chain must begin from.
  site.install(6, site.cache);
  const DownloadManifest m = site.publish(8, {{6, 7}, {7, 8}});
  // The test relies on the two patches together being smaller than the full archive, since the
  // expected lines assume the run chooses the chain.
  ASSERT_LT(m.Patches[0].Size + m.Patches[1].Size, m.Full.Size);
  HTTPServer server(site.www);

  auto rel = EnsureOpen({}, site.options(server.url()));
  ASSERT_TRUE(rel) << rel.error().text();
  EXPECT_EQ(rel->CatalogHash, catalogHash(site.release(8)));
  EXPECT_EQ(site.takeLines(),
            (std::vector<std::string>{"Checking artwork", "Checking asset downloads", "Downloading patch-6-7.pak",
                                      "Applying asset patch 1 of 2", "Downloading patch-7-8.pak",
                                      "Applying asset patch 2 of 2", "Verifying artwork"}));
  // assets.zip is never requested; the two patch files replace it.
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"8/manifest.json", "8/patch-6-7.pak", "8/patch-7-8.pak"}));
  // The release the chain started from stays; every intermediate folder is gone.
  EXPECT_EQ(listing(site.cache), (std::vector<std::string>{"6", "8", "8.download.lock"}));
  EXPECT_EQ(snapshot(site.cache + "/8"), snapshot(site.release(8)));
}

// Patch files come from the server under names of its choosing; a name that the work
// folder uses itself must not stop the full download or the replacement of a folder.
TEST(Install, PatchNamedLikeWorkFolder) {
  Site site;
  // Each of these names is one the work folder uses itself. Each is given to the 7 -> 8 patch in
  // turn.
  for (const std::string name : {"full", "previous", "patched-0"}) {
    SCOPED_TRACE(name);
    // The cache is wiped on every pass, so each name starts from an installed 7 and a damaged 8.
    std::filesystem::remove_all(site.cache);
    site.install(7, site.cache);
    std::filesystem::copy(site.release(7), site.cache + "/8");  // a damaged folder of build 8 is installed
    // The third argument names the patch file that the server hands out.
    DownloadManifest m = site.publish(8, {{7, 8}}, {name});
    HTTPServer server(site.www);

    auto rel = EnsureOpen({}, site.options(server.url()));
    ASSERT_TRUE(rel) << rel.error().text();
    EXPECT_EQ(rel->CatalogHash, catalogHash(site.release(8)));
    // The patch path succeeded, so the full archive was never fetched.
    EXPECT_EQ(server.count("8/assets.zip"), 0);

    // The same name on a patch that fails: the full archive still installs.
    rel->Close();
    // Removing folder 8 forces the next run to install build 8 again.
    std::filesystem::remove_all(site.cache + "/8");
    // The manifest now claims a checksum that the served patch does not hash to, so the patch
    // download fails and the run must fall back to assets.zip.
    m.Patches[0].SHA256 = std::string(64, 'a');
    // The rewritten manifest lands in the served folder, so the next run's request picks it up
    // from the same server.
    site.writeManifest(m);
    rel = EnsureOpen({}, site.options(server.url()));
    ASSERT_TRUE(rel) << rel.error().text();
    EXPECT_EQ(server.count("8/assets.zip"), 1);
    // After the fallback, no work folder may remain, whatever name the patch had.
    EXPECT_TRUE(site.workFolders().empty());
  }
}

TEST(Install, ImportFromFormerCache) {
  Site site;
  site.install(8, site.legacy);
  HTTPServer server(site.www);  // serves nothing: the import must not need it
  DownloadOptions o = site.options(server.url());
  // Pointing LegacyCache at a folder that holds a complete release 8 lets the run copy it instead
  // of downloading.
  o.LegacyCache = site.legacy;

  auto rel = EnsureOpen({}, o);
  ASSERT_TRUE(rel) << rel.error().text();
  EXPECT_EQ(rel->CatalogHash, catalogHash(site.release(8)));
  EXPECT_EQ(site.takeLines(),
            (std::vector<std::string>{"Checking artwork", "Copying existing artwork to the user data folder"}));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(listing(site.cache), (std::vector<std::string>{"8", "8.download.lock"}));
  // The former cache still holds its copy afterward: the import copies rather than moves.
  EXPECT_EQ(snapshot(site.legacy + "/8"), snapshot(site.release(8)));
}

TEST(Install, FormerCacheSkipped) {
  // The same folder spelled otherwise is not a former cache; a damaged former copy is
  // ignored. Either way the download road is taken.
  for (const bool samePath : {true, false}) {
    SCOPED_TRACE(samePath);
    Site site;
    site.publish(8);
    HTTPServer server(site.www);
    DownloadOptions o = site.options(server.url());
    if (samePath) {
      // The cache is created empty and the release is placed elsewhere. LegacyCache then names the
      // cache itself with "/./" appended, so it must be recognised as the same folder.
      site.install(8, site.dir / "elsewhere");
      std::filesystem::create_directories(site.cache);
      o.LegacyCache = site.cache + "/./";
    } else {
      site.install(8, site.legacy);
      // One byte of notes.pak in the former copy is changed, so that copy fails verification and
      // is not imported.
      flipByte(site.legacy + "/8/notes.pak", 90);
      o.LegacyCache = site.legacy;
    }
    ASSERT_TRUE(EnsureOpen({}, o));
    // In both cases the run falls through to exactly one archive download.
    EXPECT_EQ(server.count("8/assets.zip"), 1);
  }
}

TEST(Install, CancelDuringDownload) {
  Site site;
  // Release 7 is installed so the test can confirm a canceled run leaves it in place.
  site.install(7, site.cache);
  const DownloadManifest m = site.publish(8);
  HTTPServer server(site.www);
  // The server stops sending assets.zip after half its bytes until released, which keeps the
  // client mid-download.
  server.holdAfter("8/assets.zip", static_cast<std::size_t>(m.Full.Size / 2));

  std::stop_source stop;
  // The optional tells "the task never assigned" apart from a Result that holds an error.
  std::optional<Result<Release>> result;
  // The lambda captures result, stop and site by reference. The join below comes before any of
  // them is read.
  std::jthread task([&] { result = EnsureOpen(stop.get_token(), site.options(server.url())); });
  // This waits until the server has actually reached the hold, so the stop request lands during
  // the transfer.
  ASSERT_TRUE(server.waitHeld("8/assets.zip"));
  const auto asked = std::chrono::steady_clock::now();
  stop.request_stop();
  task.join();
  // Cancellation must take effect within two seconds even though the server is still holding the
  // connection open.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(*result);
  EXPECT_TRUE(result->error().is(base::ErrorKind::Canceled)) << result->error().text();
  // No folder 8 and no work folder are left; only the lock file and release 7 remain.
  EXPECT_EQ(listing(site.cache), (std::vector<std::string>{"7", "8.download.lock"}));
  // The held response is let go so the server is not left waiting.
  server.release();
}

TEST(Install, ArchiveCutHalfWay) {
  for (const bool announced : {true, false}) {
    SCOPED_TRACE(announced);
    Site site;
    const DownloadManifest m = site.publish(8);
    HTTPServer server(site.www);
    // The server closes the connection after half of assets.zip.
    server.cutAfter("8/assets.zip", static_cast<std::size_t>(m.Full.Size / 2));
    // Without a length, only the checksum/size check can notice the short body, so only that case
    // pins the exact error text.
    if (!announced) server.noLength("8/assets.zip");

    auto rel = EnsureOpen({}, site.options(server.url()));
    ASSERT_FALSE(rel);
    if (!announced) {
      EXPECT_EQ(rel.error().text(), "download checksum/size mismatch: assets.zip");
    }
    // The failed run leaves nothing but the lock file.
    EXPECT_EQ(listing(site.cache), std::vector<std::string>{"8.download.lock"});

    // reset clears the cut and the missing length, so the retry gets the whole archive. This shows
    // the earlier failure left nothing that blocks a later install.
    server.reset();
    auto again = EnsureOpen({}, site.options(server.url()));
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(again->CatalogHash, catalogHash(site.release(8)));
  }
}

// A damaged download is an error that leaves the cache as it was: a damaged installed
// folder of this build and an older release stay untouched.
TEST(Install, CorruptDownloadsLeaveCache) {
  // Each case damages what the server offers, then names the expected start of the error and
  // whether a patch was offered.
  struct Case {
    std::string name;
    std::function<void(Site&, DownloadManifest&)> damage;
    std::string error;        // start of the expected error
    bool patchTried = false;  // a patch 7 -> 8 is offered (and fails)
  };
  // corruptArchive changes one byte in the middle of the served zip. With republish the manifest
  // takes the new hash, so the download check passes and the damage surfaces only when a pack is
  // read, as the "read " error shows. The size is untouched because the length does not change.
  auto corruptArchive = [](Site& site, DownloadManifest& m, bool republish) {
    const std::string zip = site.www + "/8/assets.zip";
    Bytes b = readFile(zip);
    b[b.size() / 2] ^= 0x5a;  // inside the stored data of a pack
    writeFile(zip, b);
    if (republish) {
      auto d = FileHash(zip);
      m.Full.SHA256 = d->hex;
    }
  };
  const std::vector<Case> cases = {
      {"archive differs from its checksum", [&](Site& s, DownloadManifest& m) { corruptArchive(s, m, false); },
       "download checksum/size mismatch: assets.zip"},
      {"archive member damaged", [&](Site& s, DownloadManifest& m) { corruptArchive(s, m, true); }, "read "},
      {"patch result differs from its SHA-256",
       [&](Site& s, DownloadManifest& m) {
         // The patch rebuilds release 8 exactly, but the plan claims other bytes.
         const std::string path = s.www + "/8/" + m.Patches[0].Name;
         // This case rebuilds the patch with a manifest entry that expects a different notes.pak
         // hash. The patch file itself then downloads cleanly, while the assets.zip fallback still
         // fails its checksum.
         auto patch = Open(path);
         std::string doc = textOf(*patch->Decode(std::string(PatchManifestEntry)));
         const std::string real = FileHash(s.release(8) + "/notes.pak")->hex;
         // The real hash of notes.pak in the patch's manifest entry is replaced by 64 'b'
         // characters of the same length.
         doc.replace(doc.find(real), real.size(), std::string(64, 'b'));
         std::vector<Item> items{jsonItem(std::string(PatchManifestEntry), doc)};
         for (const Entry& e : patch->Entries()) {
           // Every other entry is copied into the new pack with its payload unchanged.
           if (e.Name != PatchManifestEntry) items.push_back(Item{e, *patch->Payload(e.Name)});
         }
         (void)patch->Close();
         std::filesystem::remove(path);
         ASSERT_TRUE(writePack(path, 8, items));
         auto d = FileHash(path);
         m.Patches[0].SHA256 = d->hex;
         // The size is taken from the rewritten file, since repacking can change it.
         m.Patches[0].Size = static_cast<std::int64_t>(d->size);
         corruptArchive(s, m, false);
       },
       "download checksum/size mismatch: assets.zip", true},
  };
  Site site;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from an installed 7 and a copy of 8 with one altered byte in notes.pak.
    std::filesystem::remove_all(site.cache);
    site.install(7, site.cache);
    std::filesystem::copy(site.release(8), site.cache + "/8");
    flipByte(site.cache + "/8/notes.pak", 100);  // a damaged folder of build 8 is installed
    DownloadManifest m = c.patchTried ? site.publish(8, {{7, 8}}) : site.publish(8);
    c.damage(site, m);
    site.writeManifest(m);
    // Snapshots taken before the run are compared afterward to prove both folders were left
    // untouched.
    const auto before7 = snapshot(site.cache + "/7"), before8 = snapshot(site.cache + "/8");
    HTTPServer server(site.www);

    auto rel = EnsureOpen({}, site.options(server.url()));
    ASSERT_FALSE(rel);
    EXPECT_TRUE(rel.error().text().starts_with(c.error)) << rel.error().text();
    const auto lines = site.takeLines();
    // The fallback line must appear exactly when a patch was offered and failed.
    const bool fellBack =
        std::find(lines.begin(), lines.end(), "Patch unavailable; downloading complete artwork") != lines.end();
    EXPECT_EQ(fellBack, c.patchTried);
    EXPECT_EQ(snapshot(site.cache + "/7"), before7);
    EXPECT_EQ(snapshot(site.cache + "/8"), before8);
    EXPECT_EQ(listing(site.cache), (std::vector<std::string>{"7", "8", "8.download.lock"}));
  }
}

TEST(Install, LockedBuild) {
  Site site;
  site.install(8, site.cache);
  // The test itself holds build 8's lock for the first half.
  auto held = downloadLock(site.cache + "/8.download.lock");
  ASSERT_TRUE(held) << held.error().text();
  // A second lock conflicts even within one process, and the run fails at once though the
  // release is installed.
  EXPECT_FALSE(downloadLock(site.cache + "/8.download.lock"));
  // This URL is never needed: the run must fail on the lock before asking any server, even though
  // release 8 is installed.
  auto rel = EnsureOpen({}, site.options("http://127.0.0.1:9/"));
  ASSERT_FALSE(rel);
  EXPECT_TRUE(
      rel.error().text().starts_with("another client is updating assets; wait for it to finish, then retry: lock "))
      << rel.error().text();
  // Other builds have their own lock.
  auto other = downloadLock(site.cache + "/9.download.lock");
  EXPECT_TRUE(other);
  // Once the lock is released, the installed release opens without any server.
  held->unlock();
  EXPECT_TRUE(EnsureOpen({}, site.options("http://127.0.0.1:9/")));
}

// A lock path that cannot be locked is the cache's problem, not another client's: the
// error tells the real cause.
TEST(Install, LockPathProblems) {
  struct Case {
    std::string name;
    std::function<void(const std::string& lock)> make;
    std::string cause;
  } cases[] = {
      {"a folder", [](const std::string& lock) { std::filesystem::create_directory(lock); }, "Is a directory"},
      {"a link loop", [](const std::string& lock) { std::filesystem::create_symlink(lock, lock); },
       "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Site site;
    site.install(8, site.cache);
    const std::string lock = site.cache + "/8.download.lock";
    c.make(lock);
    auto rel = EnsureOpen({}, site.options("http://127.0.0.1:9/"));
    ASSERT_FALSE(rel);
    // The expected text names the lock path and ends with the system's message, with no mention of
    // another client.
    EXPECT_EQ(rel.error().text(), "asset cache lock: open " + lock + ": " + c.cause);
  }
}

// A killed run leaves its work folder; the next run of that build removes it once it holds
// the lock, and leaves those of other builds alone (their runs may be going on).
TEST(Install, StaleWorkFoldersRemoved) {
  Site site;
  site.install(8, site.cache);
  // Two entries are build 8 work folders with nested contents. ".download-80-abc" checks that
  // build 80 is not mistaken for build 8 by prefix, and ".download-9-abc" belongs to another
  // build.
  for (const char* name : {".download-8-Xk3PqA/full", ".download-8-zz/downloads", ".download-80-abc", ".download-9-abc"}) {
    std::filesystem::create_directories(site.cache + "/" + name);
  }
  std::ofstream(site.cache + "/.download-8-Xk3PqA/full/catalog.pak") << "half unpacked";
  // This is a link named like a build 8 work folder that points at the published releases.
  std::filesystem::create_symlink(site.dir / "releases", site.cache + "/.download-8-link");

  auto held = downloadLock(site.cache + "/8.download.lock");
  ASSERT_TRUE(held);
  EXPECT_FALSE(EnsureOpen({}, site.options("http://127.0.0.1:9/")));
  // The seven entries are the four folders, the link, folder 8 and the lock file that downloadLock
  // created.
  EXPECT_EQ(listing(site.cache).size(), 7u) << "nothing is removed without the lock";
  held->unlock();

  auto rel = EnsureOpen({}, site.options("http://127.0.0.1:9/"));
  ASSERT_TRUE(rel) << rel.error().text();
  // All three build 8 entries are gone, including the link; the folders of builds 80 and 9 stay.
  EXPECT_EQ(listing(site.cache), (std::vector<std::string>{".download-80-abc", ".download-9-abc", "8", "8.download.lock"}));
  EXPECT_TRUE(std::filesystem::exists(site.release(8) + "/catalog.pak")) << "a link is removed, not what it names";
}

// The other side of the two-process test: installs through the server, retrying while
// the other process holds the lock (as a player retries from the start-up screen), and
// writes what happened to the report file.
TEST(InstallChild, DISABLED_Run) {
  const char* cache = std::getenv("BW_INSTALL_CACHE");
  const char* url = std::getenv("BW_INSTALL_URL");
  const char* report = std::getenv("BW_INSTALL_REPORT");
  // Without the three variables set by TwoProcesses the test skips. Its DISABLED_ prefix keeps
  // ordinary runs from starting it at all.
  if (cache == nullptr || url == nullptr || report == nullptr) GTEST_SKIP();
  DownloadOptions o;
  o.Cache = cache;
  o.BaseURL = url;
  o.Release = 8;
  // The report is opened for append so that each attempt's line stays and the parent can read the
  // sequence.
  std::ofstream out(report, std::ios::app);
  // Retrying stops after 20 seconds.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (true) {
    auto rel = EnsureOpen({}, o);
    if (rel) {
      // endl flushes, so the parent, which polls the file, sees each line as soon as it is
      // written.
      out << "ok " << rel->CatalogHash << std::endl;
      return;
    }
    // Any error other than the lock conflict, or running past the deadline, is recorded and fails
    // the test. That gives the child a nonzero exit code.
    if (!rel.error().text().starts_with("another client is updating assets") ||
        std::chrono::steady_clock::now() > until) {
      out << "error " << rel.error().text() << std::endl;
      FAIL() << rel.error().text();
    }
    out << "locked" << std::endl;
    // The loop waits 20 ms between attempts.
    std::this_thread::sleep_for(20ms);
  }
}

TEST(Install, TwoProcesses) {
  Site site;
  const DownloadManifest m = site.publish(8);
  HTTPServer server(site.www);
  // The hold keeps child A inside its download, and so holding the lock, while child B starts.
  server.holdAfter("8/assets.zip", static_cast<std::size_t>(m.Full.Size / 2));

  auto spawn = [&](const std::string& report) {
    std::vector<std::string> env = {"BW_INSTALL_CACHE=" + site.cache, "BW_INSTALL_URL=" + server.url(),
                                    "BW_INSTALL_REPORT=" + report};
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    // envp and argv point into the strings of env and the locals, which stay alive until
    // posix_spawn returns.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // "/proc/self/exe" re-runs this test binary. The filter selects the child test, and the last
    // flag lets a disabled test run.
    std::string self = "/proc/self/exe", filter = "--gtest_filter=InstallChild.DISABLED_Run",
                all = "--gtest_also_run_disabled_tests";
    std::vector<char*> argv = {self.data(), filter.data(), all.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null; its results come back through the report
    // file.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int err = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(err, 0);
    return pid;
  };
  auto read = [](const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  auto exitCode = [](pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The result is the exit code for a normal exit, or 128 plus the signal number when the child
    // was killed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  };

  const std::string reportA = site.dir / "a.txt", reportB = site.dir / "b.txt";
  const pid_t a = spawn(reportA);
  // Once A reaches the hold, it holds build 8's lock half-way through the archive.
  ASSERT_TRUE(server.waitHeld("8/assets.zip", 20s));  // the first holds the lock, half-way through
  const pid_t b = spawn(reportB);
  // The loop polls up to 1000 times at 10 ms, about 10 seconds, for B to report a lock conflict.
  for (int k = 0; k < 1000 && read(reportB).find("locked") == std::string::npos; ++k) std::this_thread::sleep_for(10ms);
  EXPECT_NE(read(reportB).find("locked"), std::string::npos);
  // Releasing the hold lets A finish. B then takes the lock and finds release 8 already installed.
  server.release();

  EXPECT_EQ(exitCode(a), 0) << read(reportA);
  EXPECT_EQ(exitCode(b), 0) << read(reportB);
  const std::string ok = "ok " + catalogHash(site.release(8)) + "\n";
  EXPECT_EQ(read(reportA), ok);
  // B's report ends with a "locked" line followed by its success line.
  EXPECT_TRUE(read(reportB).ends_with("locked\n" + ok)) << read(reportB);
  // Only one archive download happened: B used what A installed.
  EXPECT_EQ(server.count("8/assets.zip"), 1);
  EXPECT_EQ(listing(site.cache), (std::vector<std::string>{"8", "8.download.lock"}));
}

TEST(Install, UntrustedCertificateRefused) {
  Site site;
  site.publish(8);
  TestCA ca;
  SSL_CTX* tls = ca.serverContext();
  HTTPServer server(site.www, tls);
  SSL_CTX_free(tls);

  auto rel = EnsureOpen({}, site.options(server.url()));
  ASSERT_FALSE(rel);
  // The refusal must mention the certificate and happen before any request reaches the server.
  EXPECT_NE(rel.error().text().find("certificate"), std::string::npos) << rel.error().text();
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(listing(site.cache), std::vector<std::string>{"8.download.lock"});

  // The same server is fine for a client that trusts the authority.
  const std::string caFile = site.dir / "ca.pem";
  ca.writePEM(caFile);
  // A plain curl request that trusts the test authority proves the server itself works. The
  // refusal above therefore came from trust alone.
  CURL* curl = curl_easy_init();
  const std::string url = server.url() + "8/manifest.json";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t s, std::size_t n, void*) { return s * n; });
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  EXPECT_EQ(code, 200);
  curl_easy_cleanup(curl);
}

// ---- the manifest and single requests ----

TEST(Install, ManifestResponses) {
  struct Case {
    std::string name;
    std::function<void(Site&, HTTPServer&)> setup;
    std::string error;
  };
  auto manifestOf = [](Site& s) { return s.www + "/8/manifest.json"; };
  const std::vector<Case> cases = {
      {"missing", [&](Site&, HTTPServer& h) { h.missing("8/manifest.json"); }, "asset manifest: HTTP 404"},
      {"4 MiB exactly is read",
       [&](Site& s, HTTPServer& h) {
         std::string doc = textOf(readFile(manifestOf(s)));
         // Padding with spaces to exactly MaxManifestSize keeps the JSON valid, so only the size
         // limit is tested.
         doc.resize(MaxManifestSize, ' ');
         h.serve("8/manifest.json", doc);
       },
       "ok"},
      {"one byte more",
       [&](Site& s, HTTPServer& h) {
         std::string doc = textOf(readFile(manifestOf(s)));
         doc.resize(MaxManifestSize + 1, ' ');
         h.serve("8/manifest.json", doc);
       },
       "asset manifest too large"},
      {"another build",
       [&](Site& s, HTTPServer& h) {
         // The published manifest is read back and its release changed to 9, then served in place
         // of build 8's manifest.
         DownloadManifest m = *readDownloadManifest(textOf(readFile(manifestOf(s))));
         m.Release = 9;
         h.serve("8/manifest.json", releasetool::manifestJSON(m));
       },
       "asset manifest does not match client build 8"},
      {"invalid", [&](Site&, HTTPServer& h) { h.serve("8/manifest.json", R"({"format":2})"); },
       "invalid download manifest"},
      {"five redirects",
       [&](Site&, HTTPServer& h) {
         // This builds a chain of five redirects: manifest.json to /r1, r1 to /r2, and so on to
         // /r5. It is refused before r5, which is never served.
         for (int k = 0; k < 5; ++k)
           h.redirect(k == 0 ? "8/manifest.json" : "r" + std::to_string(k), "/r" + std::to_string(k + 1));
       },
       "too many redirects"},
      {"four redirects are followed",
       [&](Site&, HTTPServer& h) {
         // The chain is manifest.json to /r1 (307), r1 to /r2 (301), r2 to /r3 (307), then r3 to
         // /8/real.json (301). Four redirects are allowed.
         for (int k = 0; k < 4; ++k) {
           h.redirect(k == 0 ? "8/manifest.json" : "r" + std::to_string(k),
                      k == 3 ? "/8/real.json" : "/r" + std::to_string(k + 1), k % 2 ? 301 : 307);
         }
       },
       "ok"},
      {"redirect to another port", [&](Site&, HTTPServer& h) { h.redirect("8/manifest.json", "http://127.0.0.1:9/x"); },
       "asset redirect changed origin"},
      {"redirect to localhost",
       [&](Site&, HTTPServer& h) {
         h.redirect("8/manifest.json", "http://localhost:" + std::to_string(h.port()) + "/8/real.json");
       },
       "asset redirect changed origin"},
  };
  Site site;
  site.publish(8);
  // real.json is an exact copy of the manifest, so the redirect cases that succeed end on a valid
  // document.
  std::filesystem::copy(site.www + "/8/manifest.json", site.www + "/8/real.json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty cache makes every case request the manifest.
    std::filesystem::remove_all(site.cache);
    HTTPServer server(site.www);
    c.setup(site, server);
    auto rel = EnsureOpen({}, site.options(server.url()));
    const std::string got = errorText(rel);
    if (c.error == "ok") {
      EXPECT_EQ(got, "ok");
    } else {
      // Error cases match by substring, since the full text may add detail.
      EXPECT_NE(got.find(c.error), std::string::npos) << got;
    }
  }
}

TEST(Install, FetchChecks) {
  Site site;
  const std::string body = "0123456789";
  // The file describes the 10-byte body with its size and lowercase hex SHA-256.
  const DownloadFile file{"data.bin", 10, base::hexLower(sha256(body))};
  HTTPServer server(site.www);
  DownloadOptions o = site.options(server.url());
  // One client is used for every case.
  HTTPClient client(RunTimeout);
  struct Case {
    std::string name;
    std::string served;  // empty: not found
    bool length = true;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"exact", body, true, ""},
      {"exact without length", body, false, ""},
      {"one byte more without length", body + "!", false, "download checksum/size mismatch: data.bin"},
      {"announced length differs", body + "!", true, "download size mismatch: data.bin"},
      {"other bytes", "9876543210", true, "download checksum/size mismatch: data.bin"},
      {"missing", "", true, "download data.bin: HTTP 404"},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // reset clears the previous case's served body and missing-length setting.
    server.reset();
    if (!c.served.empty()) server.serve("data.bin", c.served);
    if (!c.length) server.noLength("data.bin");
    // Each case gets a new destination, because fetch refuses one that exists, as shown below.
    const std::string dest = site.dir / ("out-" + std::to_string(k++));
    auto s = fetch({}, client, server.url(), dest, file, o);
    EXPECT_EQ(s ? "" : s.error().text(), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(textOf(readFile(dest)), body);
    }
  }
  // The destination must not exist yet.
  server.reset();
  server.serve("data.bin", body);
  // out-0 was written by the first case, so this fetch must fail.
  EXPECT_FALSE(fetch({}, client, server.url(), site.dir / "out-0", file, o));
  // Names travel as one escaped path segment.
  const DownloadFile odd{"a b;c?.pak", 10, file.SHA256};
  server.serve("a b;c?.pak", body);
  EXPECT_TRUE(fetch({}, client, server.url(), site.dir / "odd", odd, o));
  EXPECT_EQ(server.requests().back(), "a b;c?.pak");
}

// ---- rules without a server ----

TEST(DownloadRules, Base) {
  struct Case {
    std::string url;
    std::string want;  // the per-build base, or the start of the error
  };
  // Every policy rejection starts with this text.
  const std::string https = "asset downloads require HTTPS (HTTP allowed only on loopback)";
  // The base gets a single trailing slash and then the release number, and the scheme is
  // lowercased. Plain HTTP passes only for 127.x.x.x, [::1] and localhost. User info, queries,
  // fragments, a missing host and other schemes are refused, and a non-numeric port fails at
  // parsing.
  const std::vector<Case> cases = {
      {"https://assets.example.com", "https://assets.example.com/8/"},
      {"https://assets.example.com/releases/", "https://assets.example.com/releases/8/"},
      {"https://assets.example.com/releases", "https://assets.example.com/releases/8/"},
      {"HTTPS://assets.example.com:8443/a/b", "https://assets.example.com:8443/a/b/8/"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/8/"},
      {"http://127.9.9.9/x/", "http://127.9.9.9/x/8/"},
      {"http://[::1]:99/", "http://[::1]:99/8/"},
      {"http://localhost/", "http://localhost/8/"},
      {"", std::string(DefaultAssetBaseURL) + "8/"},
      {"http://example.com/", https},
      {"http://128.0.0.1/", https},
      {"http://localhost.example.com/", https},
      {"https://user@assets.example.com/", https},
      {"https://assets.example.com/?q=1", https},
      {"https://assets.example.com/#top", https},
      {"https:///releases", https},
      {"/releases", https},
      {"ftp://assets.example.com/", https},
      {"https://assets.example.com:x/", "parse "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto got = downloadBase(c.url, 8);
    const std::string text = got ? *got : got.error().text();
    EXPECT_TRUE(text.starts_with(c.want)) << text;
  }
}

TEST(DownloadRules, ManifestValidation) {
  const std::string h1(64, '1'), h2(64, '2'), h3(64, '3');
  // good builds a manifest that passes Validate, and each case below changes one field of it.
  auto good = [&] {
    DownloadManifest m;
    m.Format = 1;
    m.Release = 8;
    m.CatalogSHA256 = h1;
    m.Full = DownloadFile{"assets.zip", 100, h2};
    PatchDownload p;
    // PatchDownload derives from DownloadFile; assigning through the base reference sets the
    // patch's name, size and hash.
    static_cast<DownloadFile&>(p) = DownloadFile{"p-7-8.pak", 10, h3};
    p.Base = 7, p.Target = 8, p.BaseCatalog = h2, p.TargetCatalog = h1;
    m.Patches.push_back(p);
    return m;
  };
  struct Case {
    std::string name;
    std::function<void(DownloadManifest&)> change;
    std::string error;
  };
  // The limits are inclusive at MaxDownloadSize and exclusive at 1025 patches. The full archive
  // must be named assets.zip, and a patch may not reuse a reserved name or another patch's name.
  const std::vector<Case> cases = {
      {"good", [](DownloadManifest&) {}, ""},
      {"format", [](DownloadManifest& m) { m.Format = 2; }, "invalid download manifest"},
      {"release 0", [](DownloadManifest& m) { m.Release = 0; }, "invalid download manifest"},
      {"catalog hash", [](DownloadManifest& m) { m.CatalogSHA256 = std::string(64, 'A'); },
       "invalid download manifest"},
      {"1025 patches", [](DownloadManifest& m) { m.Patches.resize(1025, m.Patches[0]); }, "invalid download manifest"},
      {"full size 0", [](DownloadManifest& m) { m.Full.Size = 0; }, "invalid download file"},
      {"full over 8 GiB", [](DownloadManifest& m) { m.Full.Size = MaxDownloadSize + 1; }, "invalid download file"},
      {"full at 8 GiB", [](DownloadManifest& m) { m.Full.Size = MaxDownloadSize; }, ""},
      {"full name with folder", [](DownloadManifest& m) { m.Full.Name = "a/assets.zip"; }, "invalid download file"},
      {"full name", [](DownloadManifest& m) { m.Full.Name = "full.zip"; }, "invalid full bundle name"},
      {"patch named assets.zip", [](DownloadManifest& m) { m.Patches[0].Name = "assets.zip"; }, "invalid patch edge"},
      {"patch named manifest.json", [](DownloadManifest& m) { m.Patches[0].Name = "manifest.json"; },
       "invalid patch edge"},
      {"two patches of one name", [](DownloadManifest& m) { m.Patches.push_back(m.Patches[0]); }, "invalid patch edge"},
      {"target above release", [](DownloadManifest& m) { m.Patches[0].Target = 9; }, "invalid patch edge"},
      {"base 0", [](DownloadManifest& m) { m.Patches[0].Base = 0; }, "invalid patch edge"},
      {"base not below target", [](DownloadManifest& m) { m.Patches[0].Base = 8; }, "invalid patch edge"},
      {"patch hash", [](DownloadManifest& m) { m.Patches[0].SHA256 = "x"; }, "invalid download file"},
      {"target catalog", [](DownloadManifest& m) { m.Patches[0].TargetCatalog = ""; }, "invalid patch edge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadManifest m = good();
    c.change(m);
    auto s = m.Validate();
    EXPECT_EQ(s ? "" : s.error().text(), c.error);
  }
  // Reading is lenient, and the written form reads back.
  auto m = readDownloadManifest(R"({"FORMAT":1,"release":8,"catalog_sha256":")" + h1 +
                                R"(","full":{"name":"assets.zip","size":100,"sha256":")" + h2 + R"("},"extra":true})");
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_TRUE(m->Validate());
  auto back = readDownloadManifest(releasetool::manifestJSON(good()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Patches.at(0).TargetCatalog, h1);
  // A negative release is rejected when the document is read, before any validation.
  EXPECT_FALSE(readDownloadManifest(R"({"release":-1})"));
}

TEST(DownloadRules, InstallRollsBack) {
  TempDir dir;
  const std::string target = dir / "8", work = dir / "work";
  std::filesystem::create_directories(target);
  std::filesystem::create_directories(work);
  writeFile(target + "/catalog.pak", bytesOf("old"));
  // The new folder is missing: the install fails and the old folder is put back.
  auto r = installDownloadedRelease(dir / "missing", target, work);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("rename ")) << r.error().text();
  EXPECT_EQ(textOf(readFile(target + "/catalog.pak")), "old");
  EXPECT_TRUE(listing(work).empty());

  std::filesystem::create_directories(dir / "new");
  writeFile(dir / "new/catalog.pak", bytesOf("new"));
  auto ok = installDownloadedRelease(dir / "new", target, work);
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(textOf(readFile(target + "/catalog.pak")), "new");
  // On success the old contents move to work/previous.
  EXPECT_EQ(textOf(readFile(work + "/previous/catalog.pak")), "old");
}

TEST(DownloadRules, MissingOptions) {
  EXPECT_EQ(errorText(EnsureOpen({}, DownloadOptions{})), "missing asset release/cache");
  DownloadOptions o;
  // A cache alone, with no release set, fails with the same error.
  o.Cache = "/nonexistent-cache";
  EXPECT_EQ(errorText(EnsureOpen({}, o)), "missing asset release/cache");
}

}  // namespace
}  // namespace assetpack
