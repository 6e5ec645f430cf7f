// Writes the seed corpus of the clothing fuzz target into the folder named by argv[1]: command
// lines with clothing colours (accepted and refused), colour texts for the option, and
// outfits with an appearance.

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  using namespace std::string_literals;
  const struct {
    const char* name;
    std::string bytes;
  } seeds[] = {
      {"preview", "\0-preview\0-preview-clothing\0c9bda4,e5dcc4,d1c7ad,ded4b9,c9bda4,ffdeb8,c9bda4,d87950"s},
      {"boar", "\0-preview-boar\0-preview-clothing= #A1B2C3 ,#a1b2c3,000000,ffffff,123abc,808080,c9bda4,d87950"s},
      {"painted", "\0-preview\0-character=painted\0-preview-clothing\0c9bda4"s},
      {"online", "\0-dev\0-name=Ann\0-preview-clothing\0a,b"s},
      {"option", "\1c9bda4, e5dcc4,#d1c7ad,ded4b9 ,c9bda4,ffdeb8,c9bda4,d87950"s},
      {"option-short", "\1##a1b2c3,0xabcd,+a1b2c,,abc,A1B2C3,a1b2c3,a1b2c3"s},
      {"outfit", "\2\1\3\5a1b2c3,,805537,zzz,EEE5CF,54734b"s},
      {"outfit-invalid", "\2\7\11\2#a1b2c3,a1b2c,a1b2c3d"s},
  };
  for (const auto& s : seeds) {
    std::ofstream out(dir + "/" + s.name, std::ios::binary);
    out << s.bytes;
    if (!out) return 1;
  }
  return 0;
}
