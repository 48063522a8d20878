#include "cpu/polling_loop.h"

namespace pc {

namespace {
constexpr uint32_t kAlMask = 0xFFu;  // IN AL,... loads AL: what it held before does not count

int peek(const Machine& machine, uint16_t port, Nanoseconds at) {
    const PortHandlers& h = machine.port_handlers(port);
    return h.peek ? h.peek(h.device, port, at) : kNotKnownAhead;
}
}  // namespace

PollingLoop::State PollingLoop::state(bool in) const {
    State s{};
    for (int r = 0; r < 8; ++r) s.regs[r] = cpu_.reg(static_cast<x86::Reg>(r));
    if (in) s.regs[static_cast<int>(x86::Reg::eax)] &= ~kAlMask;
    s.eflags = cpu_.eflags();
    s.eip = cpu_.eip();
    for (int g = 0; g < 6; ++g) s.segs[g] = cpu_.seg(static_cast<x86::Seg>(g));
    return s;
}

const PollingLoop::Spin* PollingLoop::Step::spin(uint8_t value) const {
    for (int i = 0; i < spin_count; ++i)
        if (spins[i].value == value) return &spins[i];
    return nullptr;
}

void PollingLoop::Step::add_spin(uint8_t value, Cost cost) {
    for (int i = 0; i < spin_count; ++i)
        if (spins[i].value == value) {
            spins[i].cost = cost;
            return;
        }
    if (spin_count < kMaxSpins) spins[spin_count++] = Spin{value, cost};
}

void PollingLoop::seen(uint16_t port, uint8_t value, Nanoseconds at) {
    Step s;
    s.port = port;
    s.state = state(true);
    s.exit = value;
    s.changes = cpu_.memory_changes();
    s.instructions = cpu_.instructions();
    s.at = at;
    at_point(s);
}

void PollingLoop::seen_service(Nanoseconds at) {
    Step s;
    s.service = true;
    s.state = state(false);
    s.changes = cpu_.memory_changes();
    s.instructions = cpu_.instructions();
    s.at = at;
    at_point(s);
}

void PollingLoop::start(const Step& first) {
    steps_.assign(1, first);
    cpu_.log_changes_from_now();
}

void PollingLoop::at_point(Step now) {
    if (steps_.empty()) {
        if (!now.service) start(now);  // rounds begin at an IN: that is where they are skipped from
        return;
    }
    Step& last = steps_.back();
    if (!now.service && now.same_point(last) && now.changes == last.changes) {
        // Back at the same IN with nothing changed: a spin on the value read last time.
        last.add_spin(last.exit, Cost{now.instructions - last.instructions, now.at - last.at});
        last.exit = now.exit;
        last.instructions = now.instructions;
        last.at = now.at;
        return;
    }
    last.next = Cost{now.instructions - last.instructions, now.at - last.at};
    if (now.same_point(steps_.front()) && cpu_.memory_restored()) {
        learn(steps_);
        start(now);
        return;
    }
    if (steps_.size() == kMaxSteps) {  // no round from here: begin at this point
        known_.clear();
        steps_.clear();
        at_point(now);
        return;
    }
    steps_.push_back(now);
}

// A round that came back: the same path as a known one adds the spins seen
// on the way to it; a new path is kept beside the others.
void PollingLoop::learn(const Round& round) {
    for (Round& k : known_) {
        if (k.size() != round.size()) continue;
        bool same = true;
        for (size_t i = 0; i < k.size() && same; ++i) same = k[i].same_path(round[i]);
        if (!same) continue;
        for (size_t i = 0; i < k.size(); ++i)
            for (int j = 0; j < round[i].spin_count; ++j) k[i].add_spin(round[i].spins[j].value, round[i].spins[j].cost);
        return;
    }
    if (known_.size() == kMaxRounds) known_.erase(known_.begin());
    known_.push_back(round);
}

void PollingLoop::moved_to(uint8_t value, Nanoseconds at) {
    Step& last = steps_.back();
    last.exit = value;
    last.instructions = cpu_.instructions();
    last.at = at;
}

void PollingLoop::forget() {
    steps_.clear();
    known_.clear();
}

// Spins of step `s` from `value` (read at `t`) until it reads its exit value.
bool PollingLoop::play_spins(const Step& s, const Machine& machine, int& value, Nanoseconds& t,
                             uint64_t& instructions, Nanoseconds before) const {
    while (value != s.exit) {
        const Spin* spin = value == kNotKnownAhead ? nullptr : s.spin(static_cast<uint8_t>(value));
        if (!spin || t + spin->cost.ns >= before) return false;
        t += spin->cost.ns;
        instructions += spin->cost.instructions;
        value = peek(machine, s.port, t);
    }
    return true;
}

// Round `r` from its first IN, which read `value` at `t`, to the same IN again.
bool PollingLoop::play_round(const Round& r, const Machine& machine, int value, Nanoseconds& t,
                             uint64_t& instructions, Nanoseconds before) const {
    for (size_t i = 0; i < r.size(); ++i) {
        const Step& s = r[i];
        if (!s.service) {
            if (i > 0) value = peek(machine, s.port, t);
            if (!play_spins(s, machine, value, t, instructions, before)) return false;
        }
        if (t + s.next.ns >= before) return false;
        t += s.next.ns;
        instructions += s.next.instructions;
    }
    return true;
}

PollingLoop::Skip PollingLoop::skippable(const Machine& machine, Nanoseconds before) const {
    Skip skip;
    if (steps_.empty() || steps_.back().service) return skip;
    const Step& now = steps_.back();
    Nanoseconds t = now.at;
    int value = now.exit;
    uint64_t instructions = 0;
    if (steps_.size() == 1) {  // at the first IN of the known rounds, with memory as they left it
        while (value != kNotKnownAhead) {
            bool played = false;
            for (const Round& r : known_) {
                Nanoseconds rt = t;
                uint64_t ri = instructions;
                if (!play_round(r, machine, value, rt, ri, before)) continue;
                t = rt;
                instructions = ri;
                played = true;
                break;
            }
            if (!played) break;
            ++skip.rounds;
            value = peek(machine, now.port, t);
        }
    }
    if (!skip.rounds) {
        while (value != kNotKnownAhead) {
            const Spin* spin = now.spin(static_cast<uint8_t>(value));
            if (!spin || t + spin->cost.ns >= before) break;
            t += spin->cost.ns;
            instructions += spin->cost.instructions;
            ++skip.rounds;
            value = peek(machine, now.port, t);
        }
    }
    skip.instructions = instructions;
    skip.read_at = t;
    return skip;
}

}  // namespace pc
