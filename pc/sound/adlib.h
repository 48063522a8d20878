// The AdLib card: an OPL2 (YM3812) at ports 0x388 (address write, status
// read) and 0x389 (data write). The chip's sound is one of libadplug's
// emulators; the card renders it in step with the virtual clock, so each
// register write lands at its own sample: before a write, and every
// kSoundUpdateNs, the stream is generated up to now() and handed to the sink.
//
// The emulators do not run the chip's two timers, which programs use to
// detect the card; the card keeps them itself and works out the status
// register from the virtual time at each read.
#pragma once

#include <cstdint>

#include "core/machine.h"
#include "sound/sound_sink.h"

class Copl;

namespace pc {

constexpr uint16_t kAdlibAddressPort = 0x388;  // write: register index; read: status
constexpr uint16_t kAdlibDataPort = 0x389;     // write: register value

// The sound stream: mono (the OPL2 has one output), 16-bit, at a rate every
// sound device takes.
constexpr uint32_t kSoundRateHz = 48'000;
constexpr int kSoundChannels = 1;
constexpr Nanoseconds kSoundUpdateNs = 5 * kNsPerMs;

// Timer registers and status bits (Yamaha YM3812 application manual).
namespace opl {
constexpr uint8_t kTimer1 = 0x02;  // preset, counts up every 80 us, overflows past 0xFF
constexpr uint8_t kTimer2 = 0x03;  // preset, counts up every 320 us
constexpr uint8_t kTimerControl = 0x04;
constexpr uint8_t kControlIrqReset = 0x80;  // clears the flags; the other bits are ignored
constexpr uint8_t kControlMask1 = 0x40;     // timer 1 does not set its flag
constexpr uint8_t kControlMask2 = 0x20;
constexpr uint8_t kControlStart2 = 0x02;
constexpr uint8_t kControlStart1 = 0x01;
constexpr uint8_t kStatusIrq = 0x80;  // either flag set
constexpr uint8_t kStatusTimer1 = 0x40;
constexpr uint8_t kStatusTimer2 = 0x20;
// Bits 1 and 2 of the status read as 1 on the OPL2 (0 on the OPL3, which is
// how programs tell the two apart).
constexpr uint8_t kStatusOpl2Bits = 0x06;
constexpr Nanoseconds kTimer1StepNs = 80'000;
constexpr Nanoseconds kTimer2StepNs = 320'000;
constexpr unsigned kTimerOverflow = 256;
}  // namespace opl

class Adlib {
public:
    // chip: an OPL2 emulator made for kSoundRateHz whose update() writes
    // chip_channels samples a frame (the first is taken).
    Adlib(Machine& machine, Copl& chip, int chip_channels);
    Adlib(const Adlib&) = delete;
    Adlib& operator=(const Adlib&) = delete;

    // With no sink the chip still takes every write but nothing is rendered.
    void set_sink(SoundSink sink);
    void update();  // renders up to machine.now()
    uint64_t frames_rendered() const { return frames_; }
    uint8_t status();

private:
    struct Timer {
        Nanoseconds step_ns = 0;
        uint8_t preset = 0;
        bool running = false;
        bool masked = false;
        bool flag = false;
        Nanoseconds since = 0;    // started at
        Nanoseconds counted = 0;  // overflows up to here are in flag
        void refresh(Nanoseconds now);
    };
    static uint8_t in_port(void* self, uint16_t port);
    static void out_port(void* self, uint16_t port, uint8_t value);
    static void on_update(void* self, Nanoseconds when);
    void write_timer_control(uint8_t value);

    static constexpr int kChunkFrames = 1024;

    Machine& machine_;
    Copl& chip_;
    int chip_channels_;
    SoundSink sink_;
    int update_event_ = -1;
    uint8_t address_ = 0;
    uint64_t frames_ = 0;
    Timer timer1_, timer2_;
    int16_t chunk_[kChunkFrames * 2] = {};
};

}  // namespace pc
