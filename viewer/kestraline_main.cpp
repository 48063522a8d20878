// kestraline on Linux: the viewer's DOS program on the emulated PC, in a
// window or headless (frontend/options.h).
#include "frontend/pc_main.h"
#include "pc_io.h"
#include "project_version.h"

int main(int argc, char** argv) {
    const pc::ProgramInfo info{
        .version = "kestraline " PROJECT_VERSION,
        .usage = "  /#                  (last) the music player's credit line first\n",
    };
    return pc::pc_main(argc, argv, dos_main, info);
}
