// The window front end (the default): the PC's screen in an SDL window,
// its sound through the audio device, the host's keys as the PC's.
//
// One thread. The VGA hands over every frame when its 400th line has been
// displayed; at that moment the front end waits until the wall clock has
// caught up with the virtual clock (it sleeps: a program that polls the
// hardware only advances virtual time), shows the frame, and takes the
// window's events: keys go to the keyboard, closing the window ends the
// program at its next access. Frames are presented in step with the
// display: the newest complete one at each refresh, with SDL's vsync. The sound is queued to SDL as the AdLib
// renders it (sdl_audio.h). --keys plays its script here too.
//
// 720x400 is shown at 4:3 (the picture a VGA monitor shows of it), scaled
// smoothly to the window; --pixel-exact shows it at the largest whole
// multiple of 720x400 that fits, with square pixels.
#pragma once

#include <cstdint>

#include "frontend/options.h"
#include "frontend/sdl_audio.h"
#include "pc.h"

namespace pc {

constexpr int kExitNoDisplay = 1;

// Window size at the start: 4:3 at 960x720, or 720x400 times the scale for
// --pixel-exact.
constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 720;
// Behind the wall clock by more than this (the host was busy or the window
// was being dragged), the front end stops trying to catch up.
constexpr Nanoseconds kMaxLagNs = 250 * kNsPerMs;

struct WindowStats {
    uint64_t frames_shown = 0;
    uint64_t frames_unchanged = 0;  // not shown again: the same as the one on view
    uint64_t frames_dropped = 0;    // a newer frame came before the display's refresh
    int refresh_hz = 0;             // the display's rate the frames are paced to
    uint64_t resyncs = 0;           // times the clock gave up catching up
    bool sound = false;             // an audio device was open
    AudioStats audio;
};

// Runs program(argc, argv) on pc in a window; returns its exit code (also
// when the window is closed: then the machine's request_exit code 0),
// kExitNoDisplay with a one-line message when no window can be opened, or
// as the headless run does for a bad key script, a time limit and failed
// recordings (recording.h: the trace, shots, frames and WAV of what the
// window showed and played). Without an audio device it says so in one
// line and runs silently. With options.hold_final_screen the DOS prompt
// follows the program's last screen, and the window stays until a key is
// pressed or it is closed. observer, if given, sees every frame as the
// window gets it (its begin is not called: every frame is drawn).
int run_window(Pc& pc, const PcOptions& options, int (*program)(int, char**), int argc, char** argv,
               WindowStats* stats = nullptr, const FrameSink* observer = nullptr);

}  // namespace pc
