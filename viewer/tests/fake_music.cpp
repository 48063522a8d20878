// A music player that records its calls and reports levels a test sets.
#include <string>

#include "fake_pc.h"
#include "music.h"

namespace fake_music {
std::vector<std::string> calls;
uint8_t levels[9] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
int reads = 0;
}  // namespace fake_music

namespace {
// Logs the call with the emulated time in whole milliseconds, as in "stop @20"; with no machine
// bound the time is 0.
void music_call(const char* what) {
    const pc::Machine* m = pc::bound_machine();
    fake_music::calls.push_back(std::string(what) + " @" + std::to_string(m ? m->now() / pc::kNsPerMs : 0));
}
}  // namespace

void music_startup(int argc, char**) { fake_music::calls.push_back("startup " + std::to_string(argc)); }
void music_start(const uint8_t*, size_t) { music_call("start"); }
// Counted in reads rather than logged in calls, so polling does not crowd the log of start, fade
// and stop.
void music_read_levels() {
    ++fake_music::reads;
    for (int i = 0; i < 9; ++i) player_status[PLAYER_STATUS_LEVELS + i] = fake_music::levels[i];
}
void music_fade_out() { music_call("fade_out"); }
void music_stop() { music_call("stop"); }
