#pragma once
// character-sheet: a picture of one 3D family's mesh in every clip and facing.
//
// One row per clip of the mesh (in the document's order), one column per facing 0 to 7
// (south first, then clockwise from above), each cell the actor drawn by the character
// renderer with the default garment colours, looping clips a quarter into their cycle and
// one-shot clips a little past their middle. Clip names label the rows and facing names head
// the columns. Game-loop thread, with a window open; reads the process-wide asset files.

#include <string>
#include <string_view>
#include <vector>

#include "engine/image.h"
#include "internal/base/error.h"

namespace charactersheet {

// The sheet and where its cells lie.
struct sheet {
  engine::Image image;
  std::vector<std::string> clips;  // the rows
  int cellWidth = 0, cellHeight = 0;
  int left = 0, top = 0;  // the first cell's corner

  // The cell of a clip row and a facing.
  engine::Rect cell(int row, int facing) const {
    return engine::Rect::ofSize(left + facing * cellWidth, top + row * cellHeight, cellWidth, cellHeight);
  }
};

// The background of every cell.
inline constexpr engine::Color background{44, 52, 46, 255};

// Draws "characters/<family>/<mesh>" at `scale` surface pixels per world unit: every clip,
// or only those named.
base::Result<sheet> drawSheet(std::string_view family, std::string_view mesh, double scale = 1.5,
                              const std::vector<std::string>& clips = {});

// The command line: -assets DIR -family NAME [-mesh FILE] -out FILE [-scale S] [-clips A,B]
// (one dash or two); returns the exit status: 0, 1 for a failure, 2 for a usage error.
int run(int argc, char** argv);

}  // namespace charactersheet
