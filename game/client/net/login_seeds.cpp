// Writes the seed corpus of the login.json fuzzer into the folder named by the first
// argument.

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const char* seeds[][2] = {
      {"saved", R"({"player_name":"alice_1"})"},
      {"padded", R"({ "PLAYER_NAME" : " Dave ", "other": [1, {"x": null}] })"},
      {"empty", "{}"},
      {"null", R"({"player_name":null})"},
      {"escaped", R"({"player_name":"\u0041lice"})"},
  };
  bool ok = true;
  for (const auto& [name, text] : seeds) {
    std::ofstream f(dir + "/" + name, std::ios::binary);
    f << text;
    ok &= static_cast<bool>(f);
  }
  return ok ? 0 : 1;
}
