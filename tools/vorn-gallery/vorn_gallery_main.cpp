// vorn-gallery: the toolkit's windows, one per kind of item; `--script FILE` drives them
// from a script of synthetic input; `--screenshot FILE` writes one frame as PNG and exits.

#include "tools/vorn-gallery/gallery.h"

int main(int argc, char** argv) { return vorn_gallery::run(argc, argv); }
