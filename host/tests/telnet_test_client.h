// A caller for tests: a telnet client on a loopback socket with a terminal
// emulator (libvterm) behind it, so a test can look at what the caller's
// screen shows. The terminal answers the cursor-position request itself,
// as a caller's terminal program does, unless told to stay mute.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace pexhost::testing {

class TelnetTestClient {
public:
    struct Options {
        bool answer_cursor_request = true;
        bool negotiate = true;   // answer the server's offers as a terminal program does
        int rows = 25;
        int columns = 80;
    };

    explicit TelnetTestClient(uint16_t port) : TelnetTestClient(port, Options{}) {}
    TelnetTestClient(uint16_t port, Options options);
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

    // The screen: a row's text (trailing blanks removed) and a cell's
    // colours as PC colour numbers (bright foregrounds 8..15).
    std::string row(int y) const;
    int foreground(int x, int y) const;
    int background(int x, int y) const;

private:
    void receive_some(int timeout_ms);
    void take(uint8_t byte);
    void answer(uint8_t verb, uint8_t option);

    int fd_ = -1;
    Options options_;
    bool closed_ = false;
    std::string raw_, data_;
    int state_ = 0;  // 0 data, 1 after IAC, 2 option byte, 3 in SB, 4 IAC in SB
    uint8_t verb_ = 0;
    bool answered_[2][256] = {};
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

}  // namespace pexhost::testing
