// A silent stand-in for viewer/music.h in the DOS build until the viewer's
// own HSC player replaces it: no tick handler, no AdLib, channels silent.
#include "../viewer/music.h"

void music_startup(int, char**) {}
void music_start(const uint8_t*) {}
void music_read_levels() {
    for (int c = 0; c < MUSIC_CHANNELS; ++c) player_status[PLAYER_STATUS_LEVELS + c] = CHANNEL_SILENT;
}
void music_fade_out() {}
void music_stop() {}
