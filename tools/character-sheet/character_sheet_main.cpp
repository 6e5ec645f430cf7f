// character-sheet: draws one family's clips in all eight facings into a PNG.

#include "tools/character-sheet/sheet.h"

int main(int argc, char** argv) { return charactersheet::run(argc, argv); }
