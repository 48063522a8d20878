// A program that polls in a loop whose rounds change nothing but time (the
// wait for the VGA's retrace; a key loop that redraws what it drew, reads
// the keyboard and flushes the empty type-ahead buffer) spends most of its
// instructions there. The loop is learnt at the points where the program
// meets the machine: byte INs, and calls of a service that, called again,
// changes nothing but time (`seen_service`).
//
// At such a point the program's whole state is its registers (AL aside at
// an IN, which loads it) and its memory (x86::Cpu::memory_fingerprint), and
// from a state and the value an IN reads, the program goes to the same next
// point with the same instructions and time. Those steps are noted as they
// are run. From an IN whose state the noted steps lead back to, the rounds
// are played without running them: each IN on the way is peeked at its
// moment (PortHandlers::peek) and the step for the value it would read
// taken, and every return to the state at the IN is a round done; the play
// ends at a value with no step noted, a port that cannot be peeked or the
// machine's next event, and the IN after the last whole round reads for
// real. Anything else the program does (an OUT, another trap, an
// interrupt, a wide IN) forgets the steps: the state they were noted from
// may have changed behind the CPU's back.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "core/machine.h"
#include "x86/cpu.h"

namespace pc {

class PollingLoop {
public:
    explicit PollingLoop(const x86::Cpu& cpu) : cpu_(cpu) {}

    // An IN of one byte read `value` from `port`; `at` is the moment after it.
    void seen(uint16_t port, uint8_t value, Nanoseconds at);
    // A trap to a service that, called again with the same registers, changes
    // nothing but time, which it has taken; `at` is the moment after it.
    void seen_service(Nanoseconds at);
    // After skipping: the IN that ends the skipped rounds read `value` at `at`.
    void moved_to(uint8_t value, Nanoseconds at);
    void forget();

    struct Skip {
        uint64_t rounds = 0;
        uint64_t instructions = 0;
        Nanoseconds read_at = 0;  // the moment after the IN that ends the skipped rounds
    };
    // The rounds from the IN seen last that can be skipped, all before `before`.
    Skip skippable(const Machine& machine, Nanoseconds before) const;

private:
    struct Point {
        uint32_t regs[8], eflags, eip;
        uint16_t segs[6];
        uint16_t port;  // an IN's
        bool service;   // a service call, not an IN
        x86::Cpu::Fingerprint memory;
        bool operator==(const Point&) const = default;
    };
    Point point(bool service, uint16_t port) const;

    struct Key {
        Point from;
        uint8_t value;  // the IN's; 0 at a service
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Step {
        Point to;
        uint64_t instructions;
        Nanoseconds ns;
    };
    static constexpr size_t kMaxSteps = 4096;  // steps noted before starting afresh (a loop has a few dozen)

    void arrive(const Point& p, uint8_t value, Nanoseconds at);

    const x86::Cpu& cpu_;
    std::unordered_map<Key, Step, KeyHash> steps_;
    bool at_point_ = false;  // last_ is where the program is (no forget() since)
    Key last_{};
    uint64_t last_instructions_ = 0;
    Nanoseconds last_at_ = 0;
};

}  // namespace pc
