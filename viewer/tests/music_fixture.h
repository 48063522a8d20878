// A small PC for the music player's tests: the core machine, an OPL2 register
// file behind the AdLib ports, a DOS INT 21h with the vector and print
// services, and an HSC module built cell by cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/machine.h"

namespace music_test {

// The AdLib's two ports, recorded: the register file and every write in order.
struct OplRecorder {
    uint8_t selected = 0;
    uint8_t regs[256] = {};
    int writes = 0;
    std::vector<std::pair<uint8_t, uint8_t>> log;  // (register, value)
    // The card's waits: status reads between a select and its data, and
    // between a data write and the next select (unless a tick came between).
    int status_reads = 0;
    bool data_just_written = false;
    int fewest_reads_after_select = 1 << 30;
    int fewest_reads_after_data = 1 << 30;
};

struct MusicMachine {
    MusicMachine();
    ~MusicMachine();

    // The BIOS timer calling INT 1Ch once, as from IRQ 0: 55 ms after the last one.
    void tick() {
        opl.data_just_written = false;
        machine.interrupt_from_hardware(0x1C);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }

    pc::Machine machine;
    OplRecorder opl;
    std::string console;  // what INT 21h 09h/02h printed
};

// A handler that stands for whatever was hooked before the player.
void previous_tick_handler();
extern int previous_tick_calls;

// HSC module: instruments, order list, patterns (1587 + 1152 per pattern).
struct HscModule {
    explicit HscModule(int patterns);
    // TL bytes of an instrument: carrier (byte 2) and modulator (byte 3), KSL 0.
    HscModule& instrument(int number, uint8_t carrier_tl, uint8_t modulator_tl);
    HscModule& order(std::vector<uint8_t> entries);  // the rest filled with 0xFF
    HscModule& cell(int pattern, int row, int channel, uint8_t note, uint8_t effect = 0);
    const uint8_t* data() const { return bytes.data(); }
    size_t size() const { return bytes.size(); }
    std::vector<uint8_t> bytes;
};

}  // namespace music_test
