// How long a link that dies silently (no reset, no FIN: the network gone)
// holds a node: pexhost --listen with its default settings serves one
// caller on a loopback of the bench's own (a network namespace, so root
// only), then the loopback is taken down and the time until the node's end
// is logged is measured. Twice: with the lightbar sending its attract
// steps (unacknowledged data: the user timeout) and with a caller at the
// silent plain menu (nothing to send: keepalive).
//
//   telnet_dead_link
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "telnet_test_client.h"
#include "telnet_test_listener.h"

namespace {

using pexhost::testing::ListenerProcess;
using pexhost::testing::TelnetTestClient;
using Clock = std::chrono::steady_clock;

constexpr int give_up_ms = 120'000;

// Seconds from the link's death to the node's end, or -1.
double dead_link_seconds(const std::vector<std::string>& extra, const char* shown) {
    std::vector<std::string> args = {PEXHOST_PATH, "--listen", "127.0.0.1:0", "--pex-dir", LUMETTE_DIR};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const std::string& word : pexhost::testing::serving_user_args()) args.push_back(word);
    args.push_back(E2E_HOME);
    ListenerProcess listener(args);
    TelnetTestClient caller(listener.port());
    if (!caller.wait_text(shown, 10'000)) return -1;
    pexhost::testing::set_loopback(false);
    const auto start = Clock::now();
    if (!listener.wait_log("node 1 end", give_up_ms)) return -1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    pexhost::testing::set_loopback(true);
    return seconds;
}

}  // namespace

int main() {
    if (!pexhost::testing::enter_private_loopback()) {
        std::fprintf(stderr, "telnet_dead_link: needs a network namespace of its own (run as root)\n");
        return 1;
    }
    const double sending = dead_link_seconds({}, "Alpha");
    const double silent = dead_link_seconds({"--ansi", "no"}, "PLAIN MENU");
    std::printf(
        "dead link to node end (default settings): %.1f s while sending (lightbar), "
        "%.1f s at a silent menu\n",
        sending, silent);
    return sending < 0 || silent < 0 ? 1 : 0;
}
