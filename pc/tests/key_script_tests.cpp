/*
 * Checks how the text of a key script becomes timed press and release steps, and how those steps
 * drive the emulated keyboard. A script is parsed into a KeyScript, whose steps are then either
 * rendered as text and compared with a table or played on a Keyboard while the machine's clock is
 * advanced. Parsing has to succeed before playing, and a refused script must leave a message and
 * no steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/key_script.h"

namespace pc {
namespace {

// Renders the steps as one string, so that a mismatch shows the whole script. A release keeps the
// make code and differs only by its minus sign: grey-down held for 300 ms reads +E0 50@0 -E0
// 50@300.
std::string steps_text(const KeyScript& s) {
    std::string out;
    for (int i = 0; i < s.step_count(); ++i) {
        const KeyScript::Step& st = s.step(i);
        char line[48];
        std::snprintf(line, sizeof line, "%s%s%02X@%llu ", st.press ? "+" : "-", st.key.extended ? "E0 " : "",
                      st.key.make, static_cast<unsigned long long>(st.at / kNsPerMs));
        out += line;
    }
    return out;
}

TEST(KeyScript, Parses) {
    struct Row {
        const char* script;
        const char* steps;  // +press/-release, make code, @ms
    };
    // Times run on from token to token. A key without a time is held for 100 ms and the next one
    // starts at its release, so "down:2000 up" presses 48 at 2000.
    const Row rows[] = {
        {"", ""},
        {"   ", ""},
        {"esc", "+01@0 -01@100 "},
        {"wait:250 enter", "+1C@250 -1C@350 "},
        {"down:2000 up", "+50@0 -50@2000 +48@2000 -48@2100 "},
        {"grey-down:300\tgrey-pgup", "+E0 50@0 -E0 50@300 +E0 49@300 -E0 49@400 "},
        {" a z 0 9 ", "+1E@0 -1E@100 +2C@100 -2C@200 +0B@200 -0B@300 +0A@300 -0A@400 "},
        {"f1 f10 f11 f12", "+3B@0 -3B@100 +44@100 -44@200 +57@200 -57@300 +58@300 -58@400 "},
        {"space tab home end pgdn left right",
         "+39@0 -39@100 +0F@100 -0F@200 +47@200 -47@300 +4F@300 -4F@400 "
         "+51@400 -51@500 +4B@500 -4B@600 +4D@600 -4D@700 "},
        {"x:0", "+2D@0 -2D@0 "},
    };
    for (const Row& r : rows) {
        KeyScript s;
        std::string error;
        ASSERT_TRUE(s.parse(r.script, error)) << r.script << ": " << error;
        EXPECT_EQ(steps_text(s), r.steps) << r.script;
    }
}

TEST(KeyScript, RefusesWithAMessageNamingTheToken) {
    struct Row {
        const char* script;
        const char* error;
    };
    const Row rows[] = {
        {"esc bogus", "unknown key 'bogus'"},
        {"grey-a", "unknown key 'grey-a'"},
        {"grey-esc", "unknown key 'grey-esc'"},
        {"f13", "unknown key 'f13'"},
        {"A", "unknown key 'A'"},
        {"wait", "'wait' needs a time, as in wait:500"},
        {"wait:", "'wait:' needs a whole number of milliseconds after ':'"},
        {"down:1.5", "'down:1.5' needs a whole number of milliseconds after ':'"},
        {"down:-5", "'down:-5' needs a whole number of milliseconds after ':'"},
        {"up:99999999999999999999", "'up:99999999999999999999' needs a whole number of milliseconds after ':'"},
    };
    for (const Row& r : rows) {
        KeyScript s;
        std::string error;
        EXPECT_FALSE(s.parse(r.script, error)) << r.script;
        EXPECT_EQ(error, r.error);
        // Holds even when a good key came first: esc is a known key, yet bogus after it leaves no
        // steps.
        EXPECT_EQ(s.step_count(), 0);
    }
}

TEST(KeyScript, OneKeyMoreThanFitsIsRefused) {
    std::string script;
    // Each key takes two steps, a press and a release, so half of kMaxSteps keys fill the script
    // exactly.
    for (int i = 0; i < KeyScript::kMaxSteps / 2; ++i) script += "a ";
    KeyScript s;
    std::string error;
    EXPECT_TRUE(s.parse(script.c_str(), error));
    EXPECT_EQ(s.step_count(), KeyScript::kMaxSteps);
    script += "b";
    EXPECT_FALSE(s.parse(script.c_str(), error));
    EXPECT_EQ(error, "more than 2048 keys");
}

TEST(KeyScript, PlaysOnTheKeyboardAtItsMoments) {
    Machine m;
    Keyboard k(m);
    KeyScript s;
    std::string error;
    ASSERT_TRUE(s.parse("wait:10 grey-up:20", error));
    s.play(m, k);
    std::vector<std::pair<int, Nanoseconds>> seen;
    for (int i = 0; i < 40; ++i) {
        m.advance(kNsPerMs);
        // Reading the data port clears the status bit, so each byte is noted once. A byte takes 1
        // ms: the press at 10 ms arrives at 11 and 12, the release at 30 ms at 31 and 32.
        if (m.in(kKeyboardStatusPort)&kStatusOutputFull) seen.push_back({m.in(kKeyboardDataPort), m.now() / kNsPerMs});
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, Nanoseconds>>{{0xE0, 11}, {0x48, 12}, {0xE0, 31}, {0xC8, 32}}));
}

TEST(KeyScript, AScriptThatEndsBeforeItsLastKeyLeavesNoStepBehind) {
    Machine m;
    Keyboard k(m);
    {
        KeyScript s;
        std::string error;
        // a goes down at 10 ms and up at 110, so b would follow at 1110. The script is destroyed
        // at 50 ms, with those steps still to come.
        ASSERT_TRUE(s.parse("wait:10 a wait:1000 b", error));
        s.play(m, k);
        m.advance(50 * kNsPerMs);
    }  // the program ended here; the machine runs on
    bool b_seen = false;
    for (int i = 0; i < 2000; ++i) {
        m.advance(kNsPerMs);
        // The port keeps showing its last byte, so b's make code would be seen without asking the
        // status port.
        if (m.in(kKeyboardDataPort) == 0x30) b_seen = true;
    }
    EXPECT_FALSE(b_seen);
}

}  // namespace
}  // namespace pc
