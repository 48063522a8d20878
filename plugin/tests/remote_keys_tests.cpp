// The key decoder: plain characters, ANSI cursor sequences, the ESC wait
// counted in reads, and the pending special key from the hook.
#include <gtest/gtest.h>

#include "fake_host.h"
#include "remote_keys.h"
#include "terminal.h"

namespace {

using fake::ch;
using fake::empty;
using fake::hook;
using fake::KeyEvent;

// results and reads run in parallel and must have the same length. The read counts are totals
// since the start of the case, not per call.
struct DecodeCase {
    const char* name;
    std::vector<KeyEvent> script;
    std::vector<int16_t> results;  // of successive calls
    std::vector<long> reads;       // host_read_key calls after each call
};

// The ESC wait is 1000 reads long. With 999 empty reads the x comes on the last of them, 1 + 999 +
// 1 = 1001 in total, and replaces the ESC; after 1000 empty reads the ESC is returned and x needs
// read 1002. A hook event costs no read of its own, and there is room for one pending key, so a
// second replaces the first. A character on the line goes before the pending key.
TEST(RemoteKeys, DecodesTheLineAndThePendingKey) {
    const DecodeCase cases[] = {
        {"nothing waiting", {}, {0}, {1}},
        {"plain a", {ch('a')}, {97}, {1}},
        {"character 225 is negative", {ch(225)}, {-31}, {1}},
        {"ESC alone waits 1000 reads", {ch(27)}, {27}, {1001}},
        {"ESC, x after 999 empty reads", {ch(27), empty(999), ch('x')}, {'x'}, {1001}},
        {"ESC, x after 1000 empty reads comes too late", {ch(27), empty(1000), ch('x')}, {27, 'x'}, {1001, 1002}},
        {"ESC x drops the ESC", {ch(27), ch('x')}, {120}, {2}},
        {"cursor up", {ch(27), ch('['), ch('A')}, {KEY_UP}, {3}},
        {"cursor down", {ch(27), ch('['), ch('B')}, {KEY_DOWN}, {3}},
        {"cursor right", {ch(27), ch('['), ch('C')}, {KEY_RIGHT}, {3}},
        {"cursor left", {ch(27), ch('['), ch('D')}, {KEY_LEFT}, {3}},
        {"home", {ch(27), ch('['), ch('H')}, {KEY_HOME}, {3}},
        {"end", {ch(27), ch('['), ch('K')}, {KEY_END}, {3}},
        {"ESC [ 2 ~ gives the 2, then the rest", {ch(27), ch('['), ch('2'), ch('~')}, {'2', '~'}, {3, 4}},
        {"ESC [ without its letter is lost", {ch(27), ch('['), empty(), ch('A')}, {0, 'A'}, {3, 4}},
        {"ESC [ ESC [ A: second ESC is the final",
         {ch(27), ch('['), ch(27), ch('['), ch('A')},
         {27, '[', 'A'},
         {3, 4, 5}},
        {"ESC ESC: second ESC returned", {ch(27), ch(27)}, {27}, {2}},
        {"hooked key when the line is empty", {hook(KEY_UP)}, {KEY_UP, 0}, {1, 2}},
        {"line character before hooked key", {hook(KEY_DOWN), ch('z')}, {'z', KEY_DOWN, 0}, {1, 2, 3}},
        {"two hooked keys: only the second", {hook(KEY_UP), hook(KEY_LEFT)}, {KEY_LEFT, 0}, {1, 2}},
        {"hooked key ignored during the ESC wait", {ch(27), hook(KEY_UP), ch('q')}, {'q', KEY_UP}, {2, 3}},
        {"hooked key after ESC [", {ch(27), ch('['), hook(KEY_END)}, {KEY_END}, {3}},
        {"key without a character is not taken", {hook(0x3C00)}, {0}, {1}},
    };
    for (const auto& c : cases) {
        fake::Host host;
        host.keys = c.script;
        // The decoder is called outside run_guarded, so no jump target is set and the fake must
        // never reach its limit.
        host.idle_reads_before_end = 1 << 30;
        fake::install(host);
        // menu_main does not run here, so the handler it would register is set by hand.
        host.handler = on_function_key;
        for (size_t k = 0; k < c.results.size(); ++k) {
            EXPECT_EQ(read_remote_key(), c.results[k]) << c.name << ", call " << k + 1;
            EXPECT_EQ(host.read_calls, c.reads[k]) << c.name << ", call " << k + 1;
        }
    }
}

}  // namespace
