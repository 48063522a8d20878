#include "cpu/polling_loop.h"

namespace pc {

namespace {
constexpr uint32_t kAlMask = 0xFFu;  // IN AL,... loads AL: what it held before does not count

int peek(const Machine& machine, uint16_t port, Nanoseconds at) {
    const PortHandlers& h = machine.port_handlers(port);
    return h.peek ? h.peek(h.device, port, at) : kNotKnownAhead;
}

size_t combine(size_t seed, uint64_t v) { return seed ^ (v + 0x9E3779B97F4A7C15u + (seed << 6) + (seed >> 2)); }
}  // namespace

// Equal keys need equal hashes only: a few fields that tell points apart.
size_t PollingLoop::KeyHash::operator()(const Key& k) const {
    const Point& p = k.from;
    size_t h = combine(p.memory.a, uint64_t{p.eip} << 32 | p.regs[static_cast<int>(x86::Reg::esp)]);
    return combine(h, uint64_t{p.segs[1]} << 32 | uint64_t{k.value} << 16 | p.port);
}

PollingLoop::Point PollingLoop::point(bool service, uint16_t port) const {
    Point p{};
    for (int r = 0; r < 8; ++r) p.regs[r] = cpu_.reg(static_cast<x86::Reg>(r));
    if (!service) p.regs[static_cast<int>(x86::Reg::eax)] &= ~kAlMask;
    p.eflags = cpu_.eflags();
    p.eip = cpu_.eip();
    for (int g = 0; g < 6; ++g) p.segs[g] = cpu_.seg(static_cast<x86::Seg>(g));
    p.port = port;
    p.service = service;
    p.memory = cpu_.memory_fingerprint();
    return p;
}

void PollingLoop::arrive(const Point& p, uint8_t value, Nanoseconds at) {
    const uint64_t instructions = cpu_.instructions();
    if (at_point_) {
        if (steps_.size() == kMaxSteps) steps_.clear();
        steps_.insert_or_assign(last_, Step{p, instructions - last_instructions_, at - last_at_});
    }
    at_point_ = true;
    last_ = Key{p, value};
    last_instructions_ = instructions;
    last_at_ = at;
}

void PollingLoop::seen(uint16_t port, uint8_t value, Nanoseconds at) { arrive(point(false, port), value, at); }

void PollingLoop::seen_service(Nanoseconds at) { arrive(point(true, 0), 0, at); }

void PollingLoop::moved_to(uint8_t value, Nanoseconds at) {
    last_.value = value;
    last_instructions_ = cpu_.instructions();
    last_at_ = at;
}

void PollingLoop::forget() {
    at_point_ = false;
    if (!steps_.empty()) steps_.clear();  // clear() sweeps every bucket even when empty
}

PollingLoop::Skip PollingLoop::skippable(const Machine& machine, Nanoseconds before) const {
    Skip skip;
    if (!at_point_ || last_.from.service || steps_.empty()) return skip;
    const Point& here = last_.from;
    Key key = last_;
    Nanoseconds t = last_at_;
    uint64_t instructions = 0;
    for (;;) {
        const auto step = steps_.find(key);
        if (step == steps_.end() || t + step->second.ns >= before) break;
        t += step->second.ns;
        instructions += step->second.instructions;
        key.from = step->second.to;
        if (key.from == here) {  // a whole round: the IN could read here for real
            ++skip.rounds;
            skip.instructions = instructions;
            skip.read_at = t;
        }
        if (key.from.service) {
            key.value = 0;
            continue;
        }
        const int value = peek(machine, key.from.port, t);
        if (value == kNotKnownAhead) break;
        key.value = static_cast<uint8_t>(value);
    }
    return skip;
}

}  // namespace pc
