// kestraline on Linux: the viewer's DOS program on the emulated PC, in a
// window or headless (frontend/options.h); `kestraline pack ...` is the
// viewer maker instead (viewer/pack/pack_command.h).
#include <cstring>

#include "frontend/pc_main.h"
#include "pack_command.h"
#include "pc_io.h"
#include "project_version.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "pack") == 0) return kestraline::run_pack(argc - 1, argv + 1);
    const pc::ProgramInfo info{
        .version = "kestraline " PROJECT_VERSION,
        .usage =
            "  /#                  (last) the music player's credit line first\n"
            "also: kestraline pack --help   writes a DOS viewer of your own screen, music and font\n\n",
    };
    return pc::pc_main(argc, argv, dos_main, info);
}
