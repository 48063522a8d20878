// Load on pexhost --listen, --ssh and --web: rounds of 50 callers at once
// on loopback, each logging on, moving the lightbar with cursor keys and
// choosing an entry; first over telnet, then over SSH (OpenSSH's client,
// one process per caller), then over WebSocket (Beast's client relaying to
// a terminal, as the board's page does). Prints how many sessions went right, the time
// from a key sent to its redraw received (p50, p99), and the listener's
// memory before and after, and how the nodes ended (half the callers log
// off, the board hanging up; half hang up themselves). Bounded: every wait has a time limit, and the
// run stops by itself.
//
//   telnet_load [CALLERS [ROUNDS [telnet|ssh|web|both|all [settled]]]]   (defaults 50, 3, all; both = telnet and ssh)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_home_screen.h"
#include "ssh_test_caller.h"
#include "telnet_test_client.h"
#include "telnet_test_listener.h"
#include "web_test_caller.h"

namespace {

using pexhost::testing::highlighted;
using pexhost::testing::ListenerProcess;
using pexhost::testing::ScratchHome;
using pexhost::testing::SshTestCaller;
using pexhost::testing::TelnetTestClient;
using pexhost::testing::WebTestCaller;
using Clock = std::chrono::steady_clock;

constexpr int step_timeout_ms = 10'000;  // a step not done by then fails the session

// One round trip of the square: Down, Right, Up, Left, back on item 1.
struct Move {
    const char* keys;
    int item;
};
constexpr Move square[] = {{"\x1b[B", 2}, {"\x1b[C", 4}, {"\x1b[A", 3}, {"\x1b[D", 1}};
constexpr int squares_per_session = 2;

std::mutex figures_lock;
std::vector<double> latencies_ms;

// The caller's screen; the caller hangs up when it goes.
struct Caller {
    std::unique_ptr<TelnetTestClient> telnet;
    std::unique_ptr<SshTestCaller> ssh;
    std::unique_ptr<WebTestCaller> web;
    TelnetTestClient& screen() { return telnet ? *telnet : ssh ? ssh->screen() : web->screen(); }
};

// With "settled", a round's callers all have the menu before any presses
// a key: the keys are timed without the round's log-ons (key exchanges,
// forks) running beside them.
std::atomic<int> callers_at_menu{0};
int callers_to_wait_for = 0;

bool one_session(Caller caller, bool board_hangs_up) {
    TelnetTestClient& screen = caller.screen();
    if (!screen.wait_for([&] { return highlighted(screen) == 1; }, step_timeout_ms)) {
        ++callers_at_menu;
        return false;
    }
    ++callers_at_menu;
    const auto menu_deadline = Clock::now() + std::chrono::milliseconds(step_timeout_ms);
    while (callers_at_menu.load() < callers_to_wait_for && Clock::now() < menu_deadline) {
        screen.wait_for([] { return false; }, 5);  // keeps reading the caller's screen meanwhile
    }
    std::vector<double> mine;
    for (int round = 0; round < squares_per_session; ++round) {
        for (const Move& move : square) {
            const auto sent = Clock::now();
            screen.send(move.keys);
            if (!screen.wait_for([&] { return highlighted(screen) == move.item; }, step_timeout_ms)) return false;
            mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
    }
    screen.send("\r");
    bool chosen = screen.wait_text("[alpha done]", step_timeout_ms) &&
                  screen.data().find("ENTRY ALPHA RUNS") != std::string::npos;
    // Every other caller logs off (the board hangs up), the rest hang up.
    if (board_hangs_up && chosen) {
        screen.send(" ");
        chosen = screen.wait_for([&] { return highlighted(screen) == 1; }, step_timeout_ms);
        screen.send("G");
        chosen = chosen && screen.wait_closed(step_timeout_ms);
    }
    std::lock_guard<std::mutex> hold(figures_lock);
    latencies_ms.insert(latencies_ms.end(), mine.begin(), mine.end());
    return chosen;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p / 100.0 * values.size()));
    return values[at];
}

// Runs the rounds against a listener started with extra; call makes a caller.
bool settled = false;

int run_load(const char* kind, int callers, int rounds, const ScratchHome& home, std::vector<std::string> extra,
             const std::function<Caller(ListenerProcess&)>& call) {
    std::vector<std::string> args = {PEXHOST_PATH, "--nodes",  std::to_string(callers + 14), "--per-address", "0",
                                     "--pex-dir",  LUMETTE_DIR};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const std::string& word : pexhost::testing::serving_user_args()) args.push_back(word);
    args.push_back(home.path());
    ListenerProcess listener(args);
    if (listener.log().find("listening ") == std::string::npos) {
        std::fprintf(stderr, "telnet_load: the listener did not start\n%s", listener.log().c_str());
        return 1;
    }
    latencies_ms.clear();
    const long rss_before = listener.rss_kib();
    const int fds_before = listener.open_fds();

    std::atomic<int> correct{0};
    const auto start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        callers_at_menu = 0;
        callers_to_wait_for = settled ? callers : 0;
        std::vector<std::thread> threads;
        for (int i = 0; i < callers; ++i) {
            threads.emplace_back([&, i] {
                if (one_session(call(listener), i % 2 == 0)) ++correct;
            });
        }
        for (auto& t : threads) t.join();
        // Every node of the round ends before the next round calls.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (listener.count_log(" end ") < static_cast<size_t>((round + 1) * callers) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long rss_after = listener.rss_kib();
    const int fds_after = listener.open_fds();
    const size_t ended = listener.count_log(" end ");
    const size_t nodes_left = listener.nodes_running().size();

    std::printf("%s load: %d rounds of %d callers at once, %d moves and a choice each%s, %.1f s\n", kind, rounds,
                callers, squares_per_session * 4, settled ? " once all are logged on" : "", seconds);
    std::printf("sessions completed correctly: %d of %d\n", correct.load(), rounds * callers);
    std::printf("key to redraw: p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu keys; target p99 < 20 ms)\n",
                percentile(latencies_ms, 50), percentile(latencies_ms, 99), percentile(latencies_ms, 100),
                latencies_ms.size());
    std::printf("listener memory (RSS): %ld KiB before, %ld KiB after\n", rss_before, rss_after);
    std::printf("listener open files: %d before, %d after\n", fds_before, fds_after);
    const std::vector<std::string> unclean = listener.unclean_ends();
    std::printf("nodes ended: %zu (%zu exit 0, %zu otherwise), still running: %zu\n", ended, ended - unclean.size(),
                unclean.size(), nodes_left);
    for (size_t i = 0; i < std::min<size_t>(unclean.size(), 5); ++i) std::printf("  %s\n", unclean[i].c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int callers = argc > 1 ? std::atoi(argv[1]) : 50;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string which = argc > 3 ? argv[3] : "all";
    auto runs = [&](const std::string& kind) {
        return which == "all" || which == kind || (which == "both" && kind != "web");
    };
    settled = argc > 4 && std::string(argv[4]) == "settled";
    // The SSH server makes its host key in the home: a scratch copy of it.
    ScratchHome home(E2E_HOME);
    int failed = 0;
    if (runs("telnet")) {
        failed |= run_load("telnet", callers, rounds, home, {"--listen", "127.0.0.1:0"}, [](ListenerProcess& l) {
            return Caller{std::make_unique<TelnetTestClient>(l.port()), nullptr, nullptr};
        });
    }
    if (runs("ssh")) {
        std::string known_hosts;
        std::mutex known_hosts_lock;
        failed |= run_load("ssh", callers, rounds, home, {"--ssh", "127.0.0.1:0"}, [&](ListenerProcess& l) {
            const uint16_t port = l.ssh_port();
            {
                std::lock_guard<std::mutex> hold(known_hosts_lock);
                if (known_hosts.empty()) known_hosts = home.known_hosts(port);
            }
            return Caller{nullptr, std::make_unique<SshTestCaller>(port, known_hosts, SshTestCaller::Options{}),
                          nullptr};
        });
    }
    if (runs("web")) {
        // The port is read from the log once, not by every caller's thread at once.
        uint16_t web_port = 0;
        std::mutex web_port_lock;
        failed |= run_load("web", callers, rounds, home, {"--web", "127.0.0.1:0"}, [&](ListenerProcess& l) {
            uint16_t port;
            {
                std::lock_guard<std::mutex> hold(web_port_lock);
                if (web_port == 0) web_port = l.web_port();
                port = web_port;
            }
            return Caller{nullptr, nullptr, std::make_unique<WebTestCaller>(port)};
        });
    }
    return failed;
}
