// The assembled PC: the machine core with every device wired to it, as the
// programs find it after the BIOS and DOS have started. The front ends
// (headless.h, the window) and the tests run programs on it.
#pragma once

#include <string>

#include "bios/bios_keyboard.h"
#include "bios/video_bios.h"
#include "core/machine.h"
#include "core/timer_tick.h"
#include "dos/dos.h"
#include "input/keyboard.h"
#include "sound/adlib.h"
#include "sound/opl_cores.h"
#include "video/vga.h"

namespace pc {

class Pc {
public:
    Pc();                       // devices wired, mode 3 set, nothing on the screen yet
    explicit Pc(OplChip chip);  // the same on another OPL emulator (a bench's recorder)
    ~Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    // The screen a DOS prompt leaves with command_line typed on it.
    void show_prompt(const std::string& command_line);
    // The prompt DOS shows below the program's last screen when it has ended.
    void show_return_prompt();
    // The text screen on view as ANSI text (text_console.h).
    std::string screen_as_ansi();

    Machine machine;
    Vga vga;
    VideoBios video_bios;
    Keyboard keyboard;
    BiosKeyboard bios_keyboard;
    TimerTick timer_tick;
    Dos dos;
    OplChip opl;
    Adlib adlib;
};

}  // namespace pc
