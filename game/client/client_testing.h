#pragma once
// Test support for the client's tests: scratch folders, environment variables for the
// scope of a test, and file helpers.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image.h"
#include "engine/png.h"

namespace client::testsupport {

namespace fs = std::filesystem;

// A fresh folder for one test, removed at its end.
struct scratch {
  explicit scratch(const std::string& name)
      : dir(fs::path(::testing::TempDir()) / ("client-" + name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~scratch() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// The names in a folder, sorted.
inline std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets (or, with no value, unsets) an environment variable for the scope of a test.
class scopedEnv {
 public:
  scopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~scopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  scopedEnv(const scopedEnv&) = delete;
  scopedEnv& operator=(const scopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Runs fn with every write of this process failing past `bytes` bytes of a file (the file
// size limit, with its signal ignored), and returns what fn returns.
template <class Fn>
auto withWritesFailingPast(rlim_t bytes, Fn&& fn) {
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old);
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto result = fn();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &old, nullptr);
  return result;
}

// Writes the screen to a PNG in the test's folder, and a copy to $BW_KEEP_SCREENSHOTS when
// that is set, for looking at.
inline void saveShot(const engine::Image& screen, const fs::path& dir, const std::string& name) {
  const fs::path shot = dir / name;
  ASSERT_TRUE(engine::savePng(screen, shot.string()));
  if (const char* keep = std::getenv("BW_KEEP_SCREENSHOTS")) {
    fs::copy_file(shot, fs::path(keep) / name, fs::copy_options::overwrite_existing);
  }
}

}  // namespace client::testsupport
