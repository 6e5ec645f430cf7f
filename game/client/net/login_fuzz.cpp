// Fuzzes the reading of login.json: the input is the file, read as the game reads the
// remembered player name at start. A name that reads is one that saves and reads back the
// same.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/client/net/login_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "login-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    return std::filesystem::path(tmpl);
  }();
  const std::string path = (dir / "login.json").string(), again = (dir / "again" / "login.json").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  auto name = client::loadLoginName(path);
  if (name && !name->empty()) {
    if (!client::saveLoginName(again, *name)) std::abort();
    auto back = client::loadLoginName(again);
    if (!back || *back != *name) std::abort();
  }
  return 0;
}
