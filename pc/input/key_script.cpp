/*
 * Turns the script text into a time-ordered list of press and release steps, then plays them on
 * the keyboard through a single machine event. parse must succeed before play has anything to do.
 * Each firing performs the steps that are due and arms the event for the next one, until the list
 * runs out.
 */
#include "input/key_script.h"

#include <cstring>

namespace pc {

namespace {

constexpr char kWait[] = "wait";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Milliseconds: decimal digits only, at most about 11.5 days.
bool parse_ms(const char* p, size_t n, Nanoseconds& ns) {
    constexpr uint64_t kMaxMs = 1'000'000'000;
    if (n == 0) return false;
    uint64_t ms = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        ms = ms * 10 + static_cast<uint64_t>(p[i] - '0');
        // Checked at each digit, so a long run of digits is refused before ms can overflow.
        if (ms > kMaxMs) return false;
    }
    ns = ms * kNsPerMs;
    return true;
}

}  // namespace

bool KeyScript::parse(const char* text, std::string& error) {
    // The count stays 0 until the whole text has parsed, so a failure midway leaves an empty
    // script although steps_ is partly overwritten.
    count_ = 0;
    length_ = 0;
    Nanoseconds t = 0;
    int n = 0;
    const char* p = text;
    for (;;) {
        while (*p && is_blank(*p)) ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && !is_blank(*p)) ++p;
        const size_t length = static_cast<size_t>(p - start);
        const std::string token(start, length);
        const char* colon = static_cast<const char*>(std::memchr(start, ':', length));
        const size_t name_length = colon ? static_cast<size_t>(colon - start) : length;
        Nanoseconds ms = kKeyTapNs;
        if (colon && !parse_ms(colon + 1, length - name_length - 1, ms)) {
            error = "'" + token + "' needs a whole number of milliseconds after ':'";
            return false;
        }
        if (name_length == sizeof kWait - 1 && std::memcmp(start, kWait, name_length) == 0) {
            if (!colon) {
                error = "'wait' needs a time, as in wait:500";
                return false;
            }
            t += ms;
            continue;
        }
        ScanKey key;
        if (!key_by_name(start, name_length, key)) {
            error = "unknown key '" + std::string(start, name_length) + "'";
            return false;
        }
        if (n + 2 > kMaxSteps) {
            error = "more than " + std::to_string(kMaxSteps / 2) + " keys";
            return false;
        }
        // "a wait:500 b:50" presses a at 0 ms, releases it at 100, presses b at 600 and releases
        // it at 650.
        steps_[n++] = Step{t, key, true};
        t += ms;
        steps_[n++] = Step{t, key, false};
    }
    count_ = n;
    length_ = t;
    return true;
}

void KeyScript::play(Machine& machine, Keyboard& keyboard) {
    machine_ = &machine;
    keyboard_ = &keyboard;
    next_ = 0;
    // The event is added once and reused when the script is played again.
    if (event_ < 0) event_ = machine.add_event(on_step, this);
    arm_next();
}

void KeyScript::stop() {
    if (machine_ && event_ >= 0) machine_->cancel_event(event_);
    next_ = count_;
}

void KeyScript::arm_next() {
    if (next_ >= count_) return;
    const Nanoseconds at = steps_[next_].at;
    // A step already past is armed for now, never for an earlier time.
    machine_->arm_event(event_, at > machine_->now() ? at : machine_->now());
}

void KeyScript::on_step(void* self, Nanoseconds when) {
    auto& s = *static_cast<KeyScript*>(self);
    // Every step due now, in script order (a release and the next press may share a moment).
    while (s.next_ < s.count_ && s.steps_[s.next_].at <= when) {
        const Step& step = s.steps_[s.next_++];
        if (step.press)
            s.keyboard_->press(step.key);
        else
            s.keyboard_->release(step.key);
    }
    // The steps left are later than this firing, so one event is enough.
    s.arm_next();
}

}  // namespace pc
