// Writes the seed corpus of the artwork fuzz target into the folder named by argv[1]:
// one file per reader, the reader's selector byte followed by a valid document.

#include <cstdio>
#include <fstream>
#include <string>

// Returns 2 for a wrong argument count and 1 when a seed file cannot be written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // Selectors 0 to 3 match the four readers of the fuzz target. The naming catalogue sends one
  // name to a file that the target's tree holds and another to a file it lacks, so both outcomes
  // are reached.
  const struct {
    const char* name;
    char selector;
    const char* doc;
  } seeds[] = {
      {"layouts", 0,
       R"({"characters/ranger/walk.png": {"file": "packed/walk.png", "frame_size": [8, 6], "source_columns": 3,
           "count": 5, "crop": [1, 1, 7, 5], "columns": 2},
          "shadows/boar/run.png": {"file": "packed/run.png", "frame_size": [4, 4], "source_columns": 2,
           "count": 4, "crop": [0, 0, 4, 4], "columns": 4}})"},
      {"sprites", 1,
       R"({"version": 1, "sprites": {"oak": {"pixels_per_foot": 3.5, "size": [20, 10], "source_size": [40, 20],
           "source_crop": [0, 0, 40, 20], "anchor": [0.5, 1]}, "fern": {"size": [2, 2], "source_size": [4, 4],
           "source_crop": [1, 1, 3, 3], "anchor": [0, 0]}}})"},
      {"scenery", 2,
       R"({"path": "atlas.png", "size": [14, 14], "regions": {"bench": [0, 0, 10, 4], "lamp": [10, 0, 14, 10]},
           "sizes": {"bench": [10, 4], "lamp": [4, 10]}})"},
      {"naming", 3,
       R"({"characters/ranger/idle.png": {"file": "clothing/ranger/neutral/idle.png"},
           "shadows/a/b.png": {"file": "missing.png"}})"},
  };
  for (const auto& s : seeds) {
    // Binary mode writes the selector byte exactly, including the zero byte. A failed open or
    // write leaves out in a failed state, which the check below turns into exit code 1.
    std::ofstream out(dir + "/" + s.name, std::ios::binary);
    out.put(s.selector);
    out << s.doc;
    if (!out) return 1;
  }
  return 0;
}
