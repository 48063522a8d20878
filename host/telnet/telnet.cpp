#include "telnet/telnet.h"

namespace pexhost::telnet {

namespace {

// What we agree to when the caller asks: we echo, suppress go-ahead and send
// binary; the caller may suppress go-ahead and send binary. The caller's echo
// is refused (it would echo our screen back at us), and so is the rest;
// the caller may report its window size.
bool agree_local(uint8_t option) { return option == BINARY || option == ECHO || option == SGA; }
bool agree_remote(uint8_t option) { return option == BINARY || option == SGA || option == NAWS; }

}  // namespace

Parser::Parser() {
    local_.fill(Q::no);
    remote_.fill(Q::no);
}

void Parser::open() {
    for (uint8_t option : {ECHO, SGA, BINARY}) {
        local_[option] = Q::want_yes;
        reply(WILL, option);
    }
    for (uint8_t option : {SGA, BINARY, NAWS}) {
        remote_[option] = Q::want_yes;
        reply(DO, option);
    }
}

void Parser::reply(uint8_t verb, uint8_t option) {
    if (reply_size_ + 3 > replies_.size()) {
        ++dropped_replies_;
        return;
    }
    replies_[reply_size_++] = IAC;
    replies_[reply_size_++] = verb;
    replies_[reply_size_++] = option;
}

size_t Parser::feed(std::span<const uint8_t> in, std::span<uint8_t> data) {
    size_t count = 0;
    const size_t room = data.size();
    for (uint8_t byte : in) {
        switch (state_) {
        case State::data:
            if (byte == IAC) {
                state_ = State::iac;
                break;
            }
            // CR NUL and CR LF are the network's one CR (RFC 854, "THE NVT
            // PRINTER AND KEYBOARD"); the terminal's Enter must reach the PEX
            // as one key however the caller's program sends it.
            if (after_cr_ && (byte == NUL || byte == LF)) {
                after_cr_ = false;
                break;
            }
            after_cr_ = byte == CR;
            if (count < room) data[count++] = byte;
            break;
        case State::iac:
            command(byte);
            if (state_ == State::data && byte == IAC) {
                after_cr_ = false;
                if (count < room) data[count++] = IAC;
            }
            break;
        case State::verb:
            negotiate(verb_, byte);
            state_ = State::data;
            break;
        case State::sb:
            if (byte == IAC) {
                state_ = State::sb_iac;
            } else {
                subnegotiation_byte(byte);
            }
            break;
        case State::sb_iac:
            // IAC IAC inside is a data byte of the subnegotiation and IAC SE
            // ends it. Any other command means the SE was lost: the
            // subnegotiation ends and the command is taken as it stands.
            if (byte == IAC) {
                state_ = State::sb;
                subnegotiation_byte(IAC);
            } else if (byte == SE) {
                state_ = State::data;
                end_subnegotiation();
            } else {
                command(byte);
            }
            break;
        }
    }
    return count;
}

// The byte after an IAC (outside a subnegotiation).
void Parser::command(uint8_t byte) {
    switch (byte) {
    case IAC:
        state_ = State::data;  // the caller of command() stores the 255
        break;
    case WILL:
    case WONT:
    case DO:
    case DONT:
        verb_ = byte;
        state_ = State::verb;
        break;
    case SB:
        state_ = State::sb;
        sb_has_option_ = false;
        sb_size_ = 0;
        break;
    default:
        // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA, a stray SE, or a byte that
        // is no command at all: none of them means anything to a PEX.
        state_ = State::data;
        break;
    }
}

void Parser::subnegotiation_byte(uint8_t byte) {
    if (!sb_has_option_) {
        sb_has_option_ = true;
        sb_option_ = byte;
    } else if (sb_size_ < kSbCapacity) {
        sb_data_[sb_size_++] = byte;
    } else {
        sb_size_ = kSbCapacity + 1;  // too long for any report we read
    }
}

// RFC 1073: IAC SB NAWS width(16 bits) height(16 bits) IAC SE, big-endian.
void Parser::end_subnegotiation() {
    if (!sb_has_option_ || sb_option_ != NAWS || sb_size_ != kSbCapacity) return;
    window_columns_ = sb_data_[0] << 8 | sb_data_[1];
    window_rows_ = sb_data_[2] << 8 | sb_data_[3];
}

// RFC 1143, section 7, without the queue bits.
void Parser::negotiate(uint8_t verb, uint8_t option) {
    const bool remote = verb == WILL || verb == WONT;
    const bool enable = verb == WILL || verb == DO;
    Q& q = remote ? remote_[option] : local_[option];
    const uint8_t yes_verb = remote ? DO : WILL;
    const uint8_t no_verb = remote ? DONT : WONT;
    if (enable) {
        switch (q) {
        case Q::no:
            if (remote ? agree_remote(option) : agree_local(option)) {
                q = Q::yes;
                reply(yes_verb, option);
            } else {
                reply(no_verb, option);
            }
            break;
        case Q::yes: break;
        case Q::want_no:  // our "no" answered by "yes": take it as no
            q = Q::no;
            break;
        case Q::want_yes: q = Q::yes; break;
        }
    } else {
        switch (q) {
        case Q::no: break;
        case Q::yes:
            q = Q::no;
            reply(no_verb, option);
            break;
        case Q::want_no:
        case Q::want_yes: q = Q::no; break;
        }
    }
}

void escape_output(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    for (uint8_t byte : in) {
        out.push_back(byte);
        if (byte == IAC) out.push_back(IAC);
    }
}

}  // namespace pexhost::telnet
