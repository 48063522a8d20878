/*
 * Gives the tests a small PC whose AdLib ports record what the player does. Port writes end up in
 * an OplRecorder as register values, an ordered log and the fewest status reads seen between
 * writes, while DOS calls reach the machine's vectors and a console string. MusicMachine wires
 * these together and binds the machine, so one must exist before the player is started. HscModule
 * builds module bytes in memory to play on it.
 */
#include "music_fixture.h"

#include "hsc_module.h"
#include "music.h"
#include "sound/adlib.h"

// The viewer owns this block; the tests link the player alone.
uint8_t player_status[PLAYER_STATUS_BYTES];

namespace music_test {

int previous_tick_calls = 0;
void previous_tick_handler() { ++previous_tick_calls; }

namespace {
uint8_t adlib_in(void* device, uint16_t) {
    // Reads are the player's way of waiting, so counting them measures the wait; the port number
    // plays no part.
    ++static_cast<OplRecorder*>(device)->status_reads;
    return 0x06;  // an idle OPL2's status
}
void adlib_out(void* device, uint16_t port, uint8_t value) {
    auto* opl = static_cast<OplRecorder*>(device);
    if (port == pc::kAdlibAddressPort) {
        // A select is measured against the data write before it, so the first select, with none
        // before it, does not count.
        if (opl->data_just_written && opl->status_reads < opl->fewest_reads_after_data)
            opl->fewest_reads_after_data = opl->status_reads;
        opl->status_reads = 0;
        opl->selected = value;
        return;
    }
    if (opl->status_reads < opl->fewest_reads_after_select) opl->fewest_reads_after_select = opl->status_reads;
    // Zeroed at every port write, so that each count covers one gap only.
    opl->status_reads = 0;
    opl->data_just_written = true;
    opl->regs[opl->selected] = value;
    ++opl->writes;
    opl->log.emplace_back(opl->selected, value);
}

void dos_service(void* context, cpu_regs& regs) {
    auto* m = static_cast<MusicMachine*>(context);
    const uint8_t ah = static_cast<uint8_t>(regs.ax >> 8), al = static_cast<uint8_t>(regs.ax & 0xFF);
    switch (ah) {
    case 0x02: m->console += static_cast<char>(regs.dx & 0xFF); break;
    case 0x09:
        // The text ends at '$', which is not printed; a zero byte does not stop it.
        for (const char* p = static_cast<const char*>(regs.far_ptr); *p != '$'; ++p) m->console += *p;
        break;
    case 0x25: m->machine.set_vector(al, regs.vector); break;
    case 0x35: regs.vector = m->machine.vector(al); break;
    }
}
}  // namespace

MusicMachine::MusicMachine() {
    machine.map_ports(pc::kAdlibAddressPort, pc::kAdlibDataPort, pc::PortHandlers{adlib_in, adlib_out, &opl});
    machine.set_service(0x21, dos_service, this);
    // A known handler in place first lets a test see whether the vector was hooked, chained or
    // restored.
    machine.set_vector(0x1C, previous_tick_handler);
    previous_tick_calls = 0;
    pc::bind_machine(&machine);
}

MusicMachine::~MusicMachine() {
    // Must come before the unbinding, since stopping still writes to the chip and puts the vector
    // back.
    music_stop();  // the player's state outlives the machine: leave it stopped
    pc::bind_machine(nullptr);
}

HscModule::HscModule(int patterns) : bytes(HSC_PATTERNS_OFFSET + static_cast<size_t>(patterns) * HSC_PATTERN_BYTES, 0) {
    order({0});
}

HscModule& HscModule::instrument(int number, uint8_t carrier_tl, uint8_t modulator_tl) {
    uint8_t* ins = &bytes[static_cast<size_t>(number) * HSC_INSTRUMENT_BYTES];
    ins[0] = ins[1] = 0x01;  // multiplier 1
    ins[2] = carrier_tl;
    ins[3] = modulator_tl;
    ins[4] = ins[5] = 0xF0;  // fastest attack
    ins[6] = ins[7] = 0x0F;
    ins[8] = 0x01;  // additive: both operators heard
    return *this;
}

HscModule& HscModule::order(std::vector<uint8_t> entries) {
    // Unused entries become 0xFF, the end of the song; entries beyond the list's size are dropped.
    for (size_t i = 0; i < HSC_ORDER_ENTRIES; ++i) bytes[HSC_ORDER_OFFSET + i] = i < entries.size() ? entries[i] : 0xFF;
    return *this;
}

HscModule& HscModule::cell(int pattern, int row, int channel, uint8_t note, uint8_t effect) {
    // Cells run channel by channel within a row: with nine channels, row 1, channel 2 is cell 1 *
    // 9 + 2 = 11 of its pattern. All indices count from 0 and must lie within the module.
    const size_t at = HSC_PATTERNS_OFFSET + static_cast<size_t>(pattern) * HSC_PATTERN_BYTES +
                      (static_cast<size_t>(row) * HSC_CHANNELS + static_cast<size_t>(channel)) * HSC_CELL_BYTES;
    bytes[at] = note;
    bytes[at + 1] = effect;
    return *this;
}

}  // namespace music_test
