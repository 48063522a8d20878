// A program that polls a port in a loop whose rounds change nothing but
// time (the wait for the VGA's retrace) spends most of its instructions
// there. Once a round that read a value has been seen to come back to the
// same IN with the same registers (AL aside, which the IN loads) and no
// memory changed, the round for that value is known. From then on, rounds
// that read known values are played without running them: the port is
// peeked at each round's moment and the instruction count and clock move
// on exactly as the rounds would have moved them, until a round would read
// a value not seen yet or reach the machine's next event. Anything else the
// program does (an OUT, a trap, an interrupt, another IN) starts afresh.
#pragma once

#include <cstdint>

#include "core/machine.h"
#include "x86/cpu.h"

namespace pc {

class PollingLoop {
public:
    explicit PollingLoop(const x86::Cpu& cpu) : cpu_(cpu) {}

    // An IN of one byte read `value` from `port` at `at`; learns the round
    // that led here when it was one.
    void seen(uint16_t port, uint8_t value, Nanoseconds at);
    // After skipping: the IN that ends the skipped rounds read `value` at `at`.
    void moved_to(uint8_t value, Nanoseconds at);
    void forget();

    struct Skip {
        uint64_t rounds = 0;
        uint64_t instructions = 0;
        Nanoseconds read_at = 0;  // the moment the IN after the skipped rounds reads the port
    };
    // The rounds from the last IN seen that can be skipped, all before `before`.
    Skip skippable(const PortHandlers& port, Nanoseconds before) const;

private:
    struct State {
        uint32_t regs[8], eflags, eip;
        uint16_t segs[6];
        bool operator==(const State&) const = default;
    };
    State state() const;

    struct Round {
        bool known = false;
        uint64_t instructions = 0;
        Nanoseconds ns = 0;
    };

    const x86::Cpu& cpu_;
    bool valid_ = false;
    uint16_t port_ = 0;
    uint8_t value_ = 0;
    State state_{};
    uint64_t memory_changes_ = 0;
    uint64_t instructions_ = 0;
    Nanoseconds at_ = 0;
    Round rounds_[256];
};

}  // namespace pc
