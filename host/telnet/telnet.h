// The telnet protocol as a caller's terminal program speaks it, without the
// socket: raw bytes from the caller go in, the caller's own bytes and the
// server's negotiation answers come out. Pure and fixed-size, so it can be
// tested row by row and fuzzed.
//
// Option negotiation follows the "Q method" (RFC 1143, without its queue
// bits), so no pair of ends can talk itself into a negotiation loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pexhost::telnet {

// Command bytes, RFC 854 ("TELNET COMMAND STRUCTURE").
enum Command : uint8_t {
    SE = 240,  // end of subnegotiation
    NOP = 241,
    DM = 242,  // data mark
    BRK = 243,
    IP = 244,   // interrupt process
    AO = 245,   // abort output
    AYT = 246,  // are you there
    EC = 247,   // erase character
    EL = 248,   // erase line
    GA = 249,   // go ahead
    SB = 250,   // start of subnegotiation
    WILL = 251,
    WONT = 252,
    DO = 253,
    DONT = 254,
    IAC = 255,  // "interpret as command"; IAC IAC is one data byte 255
};

// The options this server takes part in; every other one is refused.
enum Option : uint8_t {
    BINARY = 0,  // RFC 856: 8-bit data, so CP437 passes unchanged
    ECHO = 1,    // RFC 857: the server echoes (the PEX draws everything)
    SGA = 3,     // RFC 858: no go-ahead, character at a time
    NAWS = 31,   // RFC 1073: the caller tells its window size
};

inline constexpr uint8_t CR = 13;
inline constexpr uint8_t LF = 10;
inline constexpr uint8_t NUL = 0;

class Parser {
public:
    // Room for the opening offers and the answers to one feed() of up to
    // kMaxFeedBytes: a command is three bytes and gets at most one
    // three-byte answer, and a command split over two feeds adds one more.
    static constexpr size_t kMaxFeedBytes = 1024;
    static constexpr size_t kOpeningBytes = 18;
    static constexpr size_t kReplyCapacity = kOpeningBytes + kMaxFeedBytes + 3;

    Parser();

    // Queues the server's opening offers (WILL ECHO, WILL SGA, WILL BINARY,
    // DO SGA, DO BINARY, DO NAWS) as replies.
    void open();

    // Takes raw bytes from the caller. Writes the caller's data bytes to
    // data (which must hold in.size() bytes; a data byte never takes more
    // than one raw byte) and returns their count. Negotiation answers go to
    // replies(). Answers beyond kReplyCapacity (only a feed larger than
    // kMaxFeedBytes can cause them) are dropped and counted.
    size_t feed(std::span<const uint8_t> in, std::span<uint8_t> data);

    // Answers queued by open() and feed(), in order; take them with
    // take_replies() before the next feed.
    std::span<const uint8_t> replies() const { return {replies_.data(), reply_size_}; }
    void take_replies() { reply_size_ = 0; }
    size_t dropped_replies() const { return dropped_replies_; }

    // Whether an option is in force on our side (we WILL) or the caller's.
    bool local_enabled(uint8_t option) const { return local_[option] == Q::yes; }
    bool remote_enabled(uint8_t option) const { return remote_[option] == Q::yes; }

    // The caller's window from its last NAWS report; 0 x 0 until one came.
    int window_columns() const { return window_columns_; }
    int window_rows() const { return window_rows_; }

private:
    enum class State : uint8_t { data, iac, verb, sb, sb_iac };
    enum class Q : uint8_t { no, yes, want_no, want_yes };

    void command(uint8_t byte);
    void negotiate(uint8_t verb, uint8_t option);
    void reply(uint8_t verb, uint8_t option);
    void subnegotiation_byte(uint8_t byte);
    void end_subnegotiation();

    State state_ = State::data;
    uint8_t verb_ = 0;       // WILL/WONT/DO/DONT waiting for its option byte
    bool after_cr_ = false;  // a CR was the last data byte: drop a NUL or LF after it
    // The subnegotiation being read: its option and the first bytes after it
    // (a NAWS report is four; longer ones are read to their end and dropped).
    static constexpr size_t kSbCapacity = 4;
    bool sb_has_option_ = false;
    uint8_t sb_option_ = 0;
    std::array<uint8_t, kSbCapacity> sb_data_{};
    size_t sb_size_ = 0;
    int window_columns_ = 0;
    int window_rows_ = 0;
    std::array<Q, 256> local_{};
    std::array<Q, 256> remote_{};
    std::array<uint8_t, kReplyCapacity> replies_{};
    size_t reply_size_ = 0;
    size_t dropped_replies_ = 0;
};

// Appends bytes for the caller's screen to out with every 255 doubled.
void escape_output(std::span<const uint8_t> in, std::vector<uint8_t>& out);

}  // namespace pexhost::telnet
