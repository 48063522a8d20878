// A program that polls in a loop whose rounds change nothing but time (the
// wait for the VGA's retrace; a key loop that redraws what it drew, reads
// the keyboard and flushes the empty type-ahead buffer) spends most of its
// instructions there. Its rounds are learnt from the points where it meets
// the machine: byte INs, and calls of services that change nothing a
// second call would see (`seen_service`).
//
// - A spin: an IN that comes back to itself with the same registers (AL
//   aside, which the IN loads) and no byte of memory changed, for the value
//   it read. Known spins of the IN just made are played without running
//   them: the port is peeked at each spin's moment, the instruction count
//   and clock move on as the spins would have moved them, until a value
//   without a known spin or the machine's next event.
// - A round: from an IN back to the same IN with the same registers and
//   memory as it was (bytes written and put back count as unchanged: the
//   CPU's change log), through a fixed sequence of such points, each left
//   with the same value after spins of its own. Known rounds are played
//   whole from that IN: every IN of the round is peeked at its moment and
//   must read what it read when the round was learnt.
//
// Anything else the program does (an OUT, another trap, an interrupt, a
// wide IN) starts afresh.
#pragma once

#include <cstdint>
#include <vector>

#include "core/machine.h"
#include "x86/cpu.h"

namespace pc {

class PollingLoop {
public:
    explicit PollingLoop(x86::Cpu& cpu) : cpu_(cpu) {}

    // An IN of one byte read `value` from `port`; `at` is the moment after it.
    void seen(uint16_t port, uint8_t value, Nanoseconds at);
    // A trap to a service that, called again with the same registers, changes
    // nothing but time; `at` is the moment before it runs.
    void seen_service(Nanoseconds at);
    // After skipping: the IN that ends the skipped rounds read `value` at `at`.
    void moved_to(uint8_t value, Nanoseconds at);
    void forget();

    struct Skip {
        uint64_t rounds = 0;  // spins or whole rounds played
        uint64_t instructions = 0;
        Nanoseconds read_at = 0;  // the moment after the IN that ends the skipped rounds
    };
    // What can be skipped from the IN seen last, all before `before`.
    Skip skippable(const Machine& machine, Nanoseconds before) const;

private:
    struct State {
        uint32_t regs[8], eflags, eip;
        uint16_t segs[6];
        bool operator==(const State&) const = default;
    };
    State state(bool in) const;

    struct Cost {
        uint64_t instructions = 0;
        Nanoseconds ns = 0;
    };
    struct Spin {
        uint8_t value;
        Cost cost;  // back to the same IN
    };
    static constexpr int kMaxSpins = 8;  // values a port reads while a loop spins on it (VGA status: a few)
    struct Step {
        bool service = false;  // a service call, not an IN
        uint16_t port = 0;
        State state{};
        uint8_t exit = 0;  // the value read at the visit that went on
        Cost next;         // from that visit to the next step
        Spin spins[kMaxSpins];
        int spin_count = 0;
        // The latest visit.
        uint64_t changes = 0, instructions = 0;
        Nanoseconds at = 0;
        bool same_point(const Step& o) const { return service == o.service && port == o.port && state == o.state; }
        bool same_path(const Step& o) const {
            return same_point(o) && (service || exit == o.exit) && next.instructions == o.next.instructions &&
                   next.ns == o.next.ns;
        }
        const Spin* spin(uint8_t value) const;
        void add_spin(uint8_t value, Cost cost);
    };
    using Round = std::vector<Step>;
    static constexpr size_t kMaxSteps = 64;  // points a round may meet the machine at
    static constexpr size_t kMaxRounds = 4;  // forms of a round kept (the raster meets it in different phases)

    void at_point(Step now);
    void start(const Step& first);
    void learn(const Round& round);
    bool play_spins(const Step& s, const Machine& machine, int& value, Nanoseconds& t, uint64_t& instructions,
                    Nanoseconds before) const;
    bool play_round(const Round& r, const Machine& machine, int value, Nanoseconds& t, uint64_t& instructions,
                    Nanoseconds before) const;

    x86::Cpu& cpu_;
    Round steps_;               // the round being learnt, from its first IN; empty: none
    std::vector<Round> known_;  // rounds from steps_[0] with the memory as it is there
};

}  // namespace pc
