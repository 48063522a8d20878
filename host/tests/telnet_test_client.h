// A caller for tests: a telnet client on a loopback socket with a terminal
// emulator (libvterm) behind it, so a test can look at what the caller's
// screen shows. The terminal answers the cursor-position request itself,
// as a caller's terminal program does, unless told to stay mute. The same
// terminal also sits behind any other byte stream (the pty of an ssh
// client), without the telnet protocol.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace pexhost::testing {

class TelnetTestClient {
public:
    // How the terminal takes bytes: raw (each byte its Latin-1 glyph, as
    // the older tests read screens), UTF-8 (libvterm's own decoding), or
    // CP437 (each byte one glyph of code page 437, as a BBS terminal
    // program shows it).
    enum class Charset { raw, utf8, cp437 };

    struct Options {
        bool answer_cursor_request = true;
        // Cursor reports sent as the terminal makes them (-1: all); the
        // later ones are held back, as a slow line would, for the test to
        // send itself (late_answers()).
        int answers_on_time = -1;
        bool negotiate = true;      // answer the server's offers as a terminal program does
        bool report_window = true;  // agree to NAWS and report rows x columns
        Charset charset = Charset::raw;
        int rows = 25;
        int columns = 80;
    };

    explicit TelnetTestClient(uint16_t port) : TelnetTestClient(port, Options{}) {}
    TelnetTestClient(uint16_t port, Options options);
    // The terminal on a stream that is no telnet line (it owns stream_fd).
    // With telnet, the stream carries the telnet protocol (a WebSocket
    // caller's bytes, relayed).
    static std::unique_ptr<TelnetTestClient> on_stream(int stream_fd, Options options, bool telnet = false);
    ~TelnetTestClient();
    TelnetTestClient(const TelnetTestClient&) = delete;
    TelnetTestClient& operator=(const TelnetTestClient&) = delete;

    bool connected_ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    void send(std::string_view bytes);
    void hang_up();

    // Reads what arrives until done() holds or timeout_ms has passed;
    // returns done().
    bool wait_for(const std::function<bool()>& done, int timeout_ms);
    bool wait_text(std::string_view text, int timeout_ms);
    bool wait_closed(int timeout_ms);
    // Reads for quiet_ms after the last byte (at most timeout_ms in all).
    void settle(int quiet_ms, int timeout_ms = 5000);

    const std::string& raw() const { return raw_; }    // every byte as it came
    const std::string& data() const { return data_; }  // with telnet commands taken out
    void clear_data() { data_.clear(); }
    bool closed() const { return closed_; }
    // The terminal's answers held back so far (see answers_on_time).
    const std::string& late_answers() const { return late_answers_; }

    // The screen: a row's text (trailing blanks removed; UTF-8 unless raw)
    // and a cell's colours as PC colour numbers (bright foregrounds 8..15).
    std::string row(int y) const;
    int foreground(int x, int y) const;
    int background(int x, int y) const;

private:
    explicit TelnetTestClient(Options options);
    void receive_some(int timeout_ms);
    void show(uint8_t byte);
    void take(uint8_t byte);
    void answer(uint8_t verb, uint8_t option);
    friend void terminal_output(const char* bytes, size_t size, void* user);

    int fd_ = -1;
    bool telnet_ = true;
    Options options_;
    bool closed_ = false;
    std::string raw_, data_;
    int answers_sent_ = 0;
    std::string late_answers_;
    int state_ = 0;  // 0 data, 1 after IAC, 2 option byte, 3 in SB, 4 IAC in SB
    uint8_t verb_ = 0;
    bool answered_[2][256] = {};
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

}  // namespace pexhost::testing
