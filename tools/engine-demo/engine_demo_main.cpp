// engine-demo: draws the engine's test scene in a window; `-screenshot FILE` writes one
// frame as PNG and exits.

#include "tools/engine-demo/demo.h"

int main(int argc, char** argv) { return engine_demo::run(argc, argv); }
