// libFuzzer target over the caller's byte stream as a node takes it: the
// telnet parser, then the ANSI probe's scanner, and the whole TelnetLine on
// a socket pair. The first input byte picks how the rest is split into
// reads, so the same bytes are checked whole and split. Checks: no overrun
// (ASan), no undefined behaviour (UBSan), the split changes nothing, every
// answer is a well-formed negotiation, the line gives the session exactly
// the parser's bytes, and what the server sends is read back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "nodes/cursor_report.h"
#include "telnet/telnet.h"
#include "telnet/telnet_line.h"

namespace {

using namespace pexhost::telnet;

struct Taken {
    std::vector<uint8_t> data;  // after the parser
    std::vector<uint8_t> replies;
    std::vector<uint8_t> keys;  // after the probe's scanner
    bool answered = false;
};

Taken take(const uint8_t* in, size_t size, size_t chunk) {
    Taken t;
    Parser parser;
    parser.open();
    parser.take_replies();
    pexhost::CursorReportScanner scanner;
    for (size_t at = 0; at < size; at += chunk) {
        const size_t n = std::min(chunk, size - at);
        std::vector<uint8_t> data(n);
        const size_t got = parser.feed({in + at, n}, data);
        if (got > n) std::abort();
        t.data.insert(t.data.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(got));
        auto r = parser.replies();
        t.replies.insert(t.replies.end(), r.begin(), r.end());
        parser.take_replies();

        std::vector<uint8_t> keys(got + pexhost::CursorReportScanner::kHoldCapacity);
        const size_t k = scanner.feed({data.data(), got}, keys);
        t.keys.insert(t.keys.end(), keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(k));
    }
    std::vector<uint8_t> rest(pexhost::CursorReportScanner::kHoldCapacity);
    const size_t k = scanner.release(rest);
    t.keys.insert(t.keys.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(k));
    t.answered = scanner.answered();
    if (parser.dropped_replies() != 0) std::abort();  // chunks never exceed kMaxFeedBytes
    return t;
}

// The bytes as the session reads them through a TelnetLine, in reads of
// up to chunk bytes, until the line ends.
std::vector<uint8_t> through_line(const uint8_t* in, size_t size, size_t chunk) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    if (size > 0 && send(fds[1], in, size, 0) != static_cast<ssize_t>(size)) std::abort();
    shutdown(fds[1], SHUT_WR);
    std::vector<uint8_t> got;
    {
        pexhost::TelnetLine line(fds[0]);
        std::vector<uint8_t> buffer(chunk);
        int n;
        while ((n = line.read(buffer, 100)) > 0) got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        if (n == 0) std::abort();  // everything was there: the line must end, not time out
    }
    close(fds[1]);
    return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size == 0) return 0;
    const size_t chunk = 1 + input[0] % 17;
    const uint8_t* in = input + 1;
    const size_t n = std::min(size - 1, Parser::kMaxFeedBytes);

    const Taken whole = take(in, n, Parser::kMaxFeedBytes);
    const Taken split = take(in, n, chunk);
    if (whole.data != split.data || whole.replies != split.replies || whole.keys != split.keys ||
        whole.answered != split.answered) {
        std::abort();
    }

    if (through_line(in, n, chunk) != whole.data) std::abort();

    if (whole.replies.size() % 3 != 0) std::abort();
    for (size_t i = 0; i < whole.replies.size(); i += 3) {
        const uint8_t verb = whole.replies[i + 1];
        if (whole.replies[i] != IAC || verb < WILL || verb > DONT) std::abort();
    }

    // The probe takes away one report of 6 to 12 bytes, or nothing.
    const size_t taken = whole.data.size() - whole.keys.size();
    if (whole.keys.size() > whole.data.size()) std::abort();
    if (whole.answered ? (taken < 6 || taken > 12) : taken != 0) std::abort();

    // The server's output of the same bytes (CR aside, which the line
    // folds on purpose) comes back whole through a parser.
    std::vector<uint8_t> plain;
    for (size_t i = 0; i < n; ++i) {
        if (in[i] != CR) plain.push_back(in[i]);
    }
    std::vector<uint8_t> wire;
    escape_output(plain, wire);
    Parser reader;
    std::vector<uint8_t> back(wire.size());
    size_t got = 0;
    for (size_t at = 0; at < wire.size(); at += Parser::kMaxFeedBytes) {
        const size_t m = std::min(Parser::kMaxFeedBytes, wire.size() - at);
        got += reader.feed({wire.data() + at, m}, {back.data() + got, back.size() - got});
    }
    if (got != plain.size() || !std::equal(plain.begin(), plain.end(), back.begin())) std::abort();
    return 0;
}
