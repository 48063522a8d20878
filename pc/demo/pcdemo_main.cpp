// pcdemo: the demo program on the emulated PC (--headless or the window).
#include "demo/pc_demo.h"
#include "frontend/pc_main.h"

int main(int argc, char** argv) { return pc::pc_main(argc, argv, pc_demo_main); }
