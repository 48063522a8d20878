/*
 * Plays the caller's side of a telnet line and keeps a libvterm screen of what came in. Received
 * bytes are added to raw_, pass through take(), which removes and answers telnet commands, and
 * reach show(), which adds them to data_ and feeds the terminal; a plain stream goes straight to
 * show(). No thread reads in the background: screen and buffers move on only during a wait,
 * settle() or a send() held up by a full socket.
 */
#include "telnet_test_client.h"

#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vterm.h>

#include "cp437_table.h"

namespace pexhost::testing {

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t naws = 31;

// Index 9, ANSI bright red, gives ansi_to_pc[1] + 8 = 12 as a foreground and 12 & 7 = 4 as a
// background. Default colours count as 7 on 0, and an RGB colour, which has no index, gives -1.
int pc_colour(const VTermColor& colour, bool foreground) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
    if (VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
    // ANSI orders red before blue; the PC orders blue first.
    static constexpr int ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int index = colour.indexed.idx;
    const int pc = ansi_to_pc[index & 7] + (index & 8);
    return foreground ? pc : pc & 7;
}

}  // namespace

// What the terminal says back (its cursor reports) goes to the server, or
// is held once the reports on time are used up.
void terminal_output(const char* bytes, size_t size, void* user) {
    auto* client = static_cast<TelnetTestClient*>(user);
    const std::string_view said(bytes, size);
    const bool report = said.size() > 2 && said.back() == 'R';
    // With answers_on_time = 1 the first report is sent and counted, and the second finds 1 >= 1
    // and is held; a negative limit holds none.
    if (report && client->options_.answers_on_time >= 0 && client->answers_sent_ >= client->options_.answers_on_time) {
        client->late_answers_ += said;
        return;
    }
    if (report) ++client->answers_sent_;
    client->send(said);
}

TelnetTestClient::TelnetTestClient(Options options) : options_(options) {
    vt_ = vterm_new(options.rows, options.columns);
    // CP437 needs UTF-8 input too, because show() translates its upper half to UTF-8 first; with
    // raw the decoding stays off so that each byte is one glyph.
    vterm_set_utf8(vt_, options.charset == Charset::raw ? 0 : 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    // Bold text in colours 0 to 7 becomes 8 to 15, which is how foreground() can tell it as
    // bright.
    vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
    if (options.answer_cursor_request) vterm_output_set_callback(vt_, terminal_output, this);
}

std::unique_ptr<TelnetTestClient> TelnetTestClient::on_stream(int stream_fd, Options options, bool telnet) {
    std::unique_ptr<TelnetTestClient> client(new TelnetTestClient(options));
    client->fd_ = stream_fd;
    client->telnet_ = telnet;
    // A plain stream is handled with read() and write(), which take no MSG_DONTWAIT flag, so the
    // descriptor itself must not block.
    fcntl(stream_fd, F_SETFL, fcntl(stream_fd, F_GETFL) | O_NONBLOCK);
    return client;
}

TelnetTestClient::TelnetTestClient(uint16_t port, Options options) : TelnetTestClient(options) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd_);
        fd_ = -1;
        closed_ = true;
        return;
    }
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TelnetTestClient::~TelnetTestClient() {
    hang_up();
    vterm_free(vt_);
}

void TelnetTestClient::send(std::string_view bytes) {
    if (fd_ < 0) return;
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = telnet_ ? ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT)
                                  : ::write(fd_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        // Only a full send buffer is worth another try. After other errors the rest is dropped
        // unreported, and closed_ is left for receive_some() to set.
        if (n < 0 && errno != EAGAIN) return;
        // Our window is full: keep reading so the server is never stuck on us.
        receive_some(10);
        if (closed_) return;
    }
}

void TelnetTestClient::hang_up() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    closed_ = true;
}

void TelnetTestClient::answer(uint8_t verb, uint8_t option) {
    const char reply[3] = {static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(option)};
    send({reply, 3});
}

// Returning swallows the byte as part of a command, while breaking out of the switch passes it to
// show(). So FF FF shows one FF, and FF FD 18 shows nothing and, with negotiate on, sends back FF
// FC 18.
void TelnetTestClient::take(uint8_t byte) {
    switch (state_) {
    case 0:
        if (byte == IAC) {
            state_ = 1;
            return;
        }
        break;
    case 1:
        if (byte == IAC) {
            state_ = 0;
            break;
        }
        if (byte >= WILL) {
            verb_ = byte;
            state_ = 2;
        } else {
            state_ = byte == SB ? 3 : 0;
        }
        return;
    case 2: {
        state_ = 0;
        const bool asked_will = verb_ == WILL || verb_ == WONT;
        // An option is answered once per direction, so repeated offers cannot start an endless
        // exchange; WONT and DONT get no reply.
        if (options_.negotiate && !answered_[asked_will][byte] && (verb_ == WILL || verb_ == DO)) {
            answered_[asked_will][byte] = true;
            const bool agree = byte == 0 || byte == 1 || byte == 3;
            if (verb_ == WILL) answer(agree ? DO : DONT, byte);
            if (verb_ == DO && byte == naws && options_.report_window) {
                answer(WILL, naws);
                // The size goes out as two 16-bit numbers, high byte first and columns before
                // rows: 80 by 25 becomes 0 80 0 25.
                const auto high = [](int v) { return static_cast<char>(v >> 8 & 0xff); };
                const auto low = [](int v) { return static_cast<char>(v & 0xff); };
                const char report[] = {static_cast<char>(IAC), static_cast<char>(SB),  static_cast<char>(naws),
                                       high(options_.columns), low(options_.columns),  high(options_.rows),
                                       low(options_.rows),     static_cast<char>(IAC), static_cast<char>(SE)};
                send({report, sizeof report});
            } else if (verb_ == DO) {
                // Option 1 is accepted when the server offers it but refused when the server asks
                // this side to do it. NAWS gets here only with report_window off, and is refused.
                answer(agree && byte != 1 ? WILL : WONT, byte);
            }
        }
        return;
    }
    case 3:
        if (byte == IAC) state_ = 4;
        return;
    // Only IAC SE ends the block; a doubled IAC inside it returns to skipping.
    case 4: state_ = byte == SE ? 0 : 3; return;
    }
    show(byte);
}

void TelnetTestClient::show(uint8_t byte) {
    data_ += static_cast<char>(byte);
    std::string glyph(1, static_cast<char>(byte));
    if (options_.charset == Charset::cp437 && byte >= 0x80) {
        glyph.clear();
        pc::append_utf8(glyph, pc::kCp437Unicode[byte]);
    }
    vterm_input_write(vt_, glyph.data(), glyph.size());
}

void TelnetTestClient::receive_some(int timeout_ms) {
    if (fd_ < 0) return;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return;
    char buffer[8192];
    const ssize_t n = telnet_ ? recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) : ::read(fd_, buffer, sizeof buffer);
    // A pty whose other side has closed fails with EIO on Linux instead of giving end of file, so
    // errors other than these two count as the end.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        closed_ = true;
        return;
    }
    if (n < 0) return;
    raw_.append(buffer, static_cast<size_t>(n));
    for (ssize_t i = 0; i < n; ++i) {
        if (telnet_) {
            take(static_cast<uint8_t>(buffer[i]));
        } else {
            show(static_cast<uint8_t>(buffer[i]));
        }
    }
}

// done() is tried before reading, so text that is already here needs no wait, and again at the
// end, for bytes that came just before the line closed or time ran out. A timeout of 0 reads
// nothing.
bool TelnetTestClient::wait_for(const std::function<bool()>& done, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done() && !closed_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        receive_some(static_cast<int>(left));
    }
    return done();
}

bool TelnetTestClient::wait_text(std::string_view text, int timeout_ms) {
    return wait_for([&] { return data_.find(text) != std::string::npos; }, timeout_ms);
}

bool TelnetTestClient::wait_closed(int timeout_ms) {
    wait_for([&] { return closed_; }, timeout_ms);
    return closed_;
}

void TelnetTestClient::settle(int quiet_ms, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!closed_ && Clock::now() < deadline) {
        // raw_ is measured because data_ does not grow on telnet commands, which are traffic too.
        const size_t before = raw_.size();
        receive_some(quiet_ms);
        if (raw_.size() == before) return;
    }
}

std::string TelnetTestClient::row(int y) const {
    std::string text;
    for (int x = 0; x < options_.columns; ++x) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{y, x}, &cell);
        const uint32_t c = cell.chars[0];
        if (options_.charset != Charset::raw) {
            // The test screens hold nothing beyond the Basic Multilingual Plane.
            pc::append_utf8(text, static_cast<uint16_t>(c == 0 ? ' ' : c < 0x10000 ? c : '?'));
        } else {
            text += c == 0 ? ' ' : (c < 256 ? static_cast<char>(c) : '?');
        }
    }
    // On a blank row the search gives npos, and npos + 1 is 0, so the whole text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

int TelnetTestClient::foreground(int x, int y) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{y, x}, &cell);
    return pc_colour(cell.fg, true);
}

int TelnetTestClient::background(int x, int y) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{y, x}, &cell);
    return pc_colour(cell.bg, false);
}

}  // namespace pexhost::testing
