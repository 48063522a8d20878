/*
 * Wires one machine core to its devices in the constructor and lends the prompt and screen helpers
 * of the text console this PC's video state.
 */
#include "pc.h"

#include <adplug/opl.h>

#include <utility>

#include "dos/text_console.h"

namespace pc {

Pc::Pc() : Pc(make_opl_chip(OplCore::nemuopl, kSoundRateHz)) {}

// Members are built in the order the header declares them, so opl exists before adlib takes a
// reference into it.
Pc::Pc(OplChip chip)
    : vga(machine),
      video_bios(machine, vga),
      keyboard(machine),
      bios_keyboard(machine),
      timer_tick(machine),
      dos(machine),
      opl(std::move(chip)),
      adlib(machine, *opl.chip, opl.channels) {
    video_bios.set_mode3();
}

Pc::~Pc() = default;

void Pc::show_prompt(const std::string& command_line) { type_dos_command(video_bios, command_line); }

void Pc::show_return_prompt() { type_dos_return_prompt(video_bios); }

std::string Pc::screen_as_ansi() {
    return pc::screen_as_ansi(vga.text(), vga.start_address(), video_bios.cursor_row(), video_bios.cursor_column(),
                              vga.attribute(vga::kAttrModeControl) & vga::kModeBlink);
}

}  // namespace pc
