// The key script of --keys: what a user types, as blank-separated tokens
// acted on one after the other from virtual time 0.
//   wait:MS    nothing happens for MS milliseconds
//   NAME       the key is tapped: pressed, held 100 ms, released
//   NAME:MS    the key is held for MS milliseconds, repeating as a held key does
// NAME is one of key_by_name's names (scan_codes.h), e.g. esc, a, f10, grey-up.
#pragma once

#include <cstdint>
#include <string>

#include "core/machine.h"
#include "input/keyboard.h"

namespace pc {

constexpr Nanoseconds kKeyTapNs = 100 * kNsPerMs;

class KeyScript {
public:
    // Each key token is two steps (press, release); a longer script is refused.
    static constexpr int kMaxSteps = 4096;

    struct Step {
        Nanoseconds at = 0;
        ScanKey key;
        bool press = false;
    };

    // Replaces the script. On an error keeps nothing, returns false and sets
    // error to a one-line message that names the token.
    bool parse(const char* text, std::string& error);
    int step_count() const { return count_; }
    const Step& step(int i) const { return steps_[i]; }
    Nanoseconds length() const { return length_; }  // time of the end of the last token

    KeyScript() = default;
    KeyScript(const KeyScript&) = delete;
    KeyScript& operator=(const KeyScript&) = delete;
    ~KeyScript() { stop(); }  // the machine outlives the script's player

    // Plays the script on the keyboard, each step at its moment (times count
    // from virtual time 0; steps already past run at once, in order).
    void play(Machine& machine, Keyboard& keyboard);
    void stop();  // no further steps (keys held stay held)

private:
    static void on_step(void* self, Nanoseconds when);
    void arm_next();

    Step steps_[kMaxSteps];
    int count_ = 0;
    Nanoseconds length_ = 0;
    Machine* machine_ = nullptr;
    Keyboard* keyboard_ = nullptr;
    int event_ = -1;
    int next_ = 0;
};

}  // namespace pc
