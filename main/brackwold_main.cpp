// brackwold: the game client. The entry sets the heap to give large freed blocks back to
// the system, then hands the command line (the program name left out) to the client core;
// an error it returns is logged and ends the process with status 1.

#include <string>
#include <vector>

#include "game/client/core/startup.h"
#include "internal/base/heap.h"
#include "internal/base/log.h"

int main(int argc, char** argv) {
  base::returnLargeBlocksToTheSystem();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (auto run = client::Run(args); !run) base::fatal(run.error().text());
  return 0;
}
