/*
 * Measures a polling loop's round between two INs that find the CPU in the same state, and adds up
 * such rounds without running them. skippable() changes nothing here; moved_to() then sets the new
 * starting point but keeps the state and memory count that the known rounds rest on.
 */
#include "cpu/polling_loop.h"

namespace pc {

namespace {
constexpr uint32_t kAlMask = 0xFFu;  // IN AL,... loads AL: what it held before does not count
}

PollingLoop::State PollingLoop::state() const {
    State s{};
    for (int r = 0; r < 8; ++r) s.regs[r] = cpu_.reg(static_cast<x86::Reg>(r));
    s.regs[static_cast<int>(x86::Reg::eax)] &= ~kAlMask;
    s.eflags = cpu_.eflags();
    s.eip = cpu_.eip();
    for (int g = 0; g < 6; ++g) s.segs[g] = cpu_.seg(static_cast<x86::Seg>(g));
    return s;
}

void PollingLoop::seen(uint16_t port, uint8_t value, Nanoseconds at) {
    const State now = state();
    const uint64_t changes = cpu_.memory_changes(), instructions = cpu_.instructions();
    if (valid_ && port == port_ && changes == memory_changes_ && now == state_) {
        // Filed under the value the previous IN read, since that one steered this round; the new
        // value starts the next.
        rounds_[value_] = Round{true, instructions - instructions_, at - at_};
    } else {
        for (Round& r : rounds_) r.known = false;
    }
    valid_ = true;
    port_ = port;
    value_ = value;
    state_ = now;
    memory_changes_ = changes;
    instructions_ = instructions;
    at_ = at;
}

void PollingLoop::moved_to(uint8_t value, Nanoseconds at) {
    value_ = value;
    instructions_ = cpu_.instructions();
    at_ = at;
}

void PollingLoop::forget() {
    if (!valid_) return;
    valid_ = false;
    for (Round& r : rounds_) r.known = false;
}

PollingLoop::Skip PollingLoop::skippable(const PortHandlers& port, Nanoseconds before) const {
    Skip skip;
    if (!valid_ || !port.peek) return skip;
    Nanoseconds t = at_;
    uint8_t value = value_;
    // From 1000 ns with rounds of 300 and before = 2000, reads fall at 1300, 1600 and 1900: three
    // rounds, as 2200 is too late.
    while (rounds_[value].known && t + rounds_[value].ns < before) {
        t += rounds_[value].ns;
        skip.instructions += rounds_[value].instructions;
        ++skip.rounds;
        value = port.peek(port.device, port_, t);
    }
    skip.read_at = t;
    return skip;
}

}  // namespace pc
