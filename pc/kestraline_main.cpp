// kestraline on Linux: the viewer's DOS program on the emulated PC, in a
// window or headless (pc/options.h).
#include "frontend/pc_main.h"
#include "pc_io.h"

int main(int argc, char** argv) { return pc::pc_main(argc, argv, dos_main); }
