#pragma once
// One seed of a fuzzer's corpus: a form byte (which reader the fuzzer hands the rest to)
// followed by the body, written to DIR/NAME.

#include <fstream>
#include <string>
#include <string_view>

namespace assetpack {

inline bool saveSeed(const std::string& dir, const std::string& name, char form, std::string_view body) {
  std::ofstream f(dir + "/" + name, std::ios::binary | std::ios::trunc);
  f.put(form);
  f.write(body.data(), static_cast<std::streamsize>(body.size()));
  return static_cast<bool>(f);
}

}  // namespace assetpack
