// The telnet parser and the ANSI probe's scanner, row by row: raw bytes in,
// the caller's bytes and the server's answers out. Every row is also fed one
// byte at a time, since a real line splits anywhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/cursor_report.h"
#include "telnet/telnet.h"

namespace pexhost::telnet {
namespace {

using Bytes = std::string;  // raw bytes, written with \xff escapes

// One line of the table run() plays through a Parser. The data and replies columns hold the totals
// over the whole input, so the same row serves for whatever chunk size the input is fed in.
struct ParserRow {
    const char* name;
    // Decides whether a caller's DO or WILL is an answer or a request. After open(), DO ECHO (ff
    // fd 01) accepts an offer and gets no reply; on a parser that offered nothing, the same three
    // bytes are answered WILL ECHO (ff fb 01).
    bool opened;  // the server's offers went out first (as on a real line)
    Bytes in;
    Bytes data;     // what the PEX may read
    Bytes replies;  // what the server answers
};

// Byte strings with embedded NULs need an explicit length.
#define B(s) Bytes(s, sizeof(s) - 1)

// Some literals are split in two because a hex escape swallows all hex digits after it: "\xffb"
// would be one oversized escape, not 255 and 'b'. In the lost-SE row, IAC inside the
// subnegotiation is followed by DO instead of SE. That ends the subnegotiation, the DO 24 is
// handled as a command and refused with WONT 24 (ff fc 18), and 'q' is data again.
const ParserRow parser_rows[] = {
    {"plain text passes", true, B("abc"), B("abc"), B("")},
    {"IAC IAC is one 255", true,
     B("a\xff\xff"
       "b"),
     B("a\xff"
       "b"),
     B("")},
    {"CP437 bytes pass", true, B("\xb0\xb1\xdb\xfe"), B("\xb0\xb1\xdb\xfe"), B("")},
    {"CR NUL is one CR", true, B("\r\0x"), B("\rx"), B("")},
    {"CR LF is one CR", true, B("\r\nx"), B("\rx"), B("")},
    {"CR CR LF is two CRs", true, B("\r\r\n"), B("\r\r"), B("")},
    {"lone LF passes", true, B("\nx"), B("\nx"), B("")},
    {"NUL not after CR passes", true, B("a\0"), B("a\0"), B("")},
    {"CR then a command then LF", true, B("\r\xff\xf1\n"), B("\r"), B("")},
    {"IAC IAC after CR keeps the LF", true, B("\r\xff\xff\n"), B("\r\xff\n"), B("")},
    {"NOP AYT GA BRK IP stripped", true,
     B("a\xff\xf1\xff\xf6\xff\xf9\xff\xf3\xff\xf4"
       "b"),
     B("ab"), B("")},
    {"stray SE stripped", true, B("\xff\xf0x"), B("x"), B("")},
    {"IAC before a non-command drops both", true,
     B("\xff"
       "ab"),
     B("b"), B("")},
    {"subnegotiation stripped", true, B("\xff\xfa\x18\x00VT100\xff\xf0z"), B("z"), B("")},
    {"IAC IAC inside subnegotiation", true, B("\xff\xfa\x1f\x00\xff\xff\x00\x19\xff\xf0z"), B("z"), B("")},
    {"subnegotiation whose SE was lost", true, B("\xff\xfa\x1f\x00P\xff\xfd\x18q"), B("q"), B("\xff\xfc\x18")},
    {"caller accepts our offers: no answers", true, B("\xff\xfd\x01\xff\xfd\x03\xff\xfd\x00\xff\xfb\x03\xff\xfb\x00"),
     B(""), B("")},
    {"caller refuses our offers: no answers", true, B("\xff\xfe\x01\xff\xfc\x00"), B(""), B("")},
    {"DO ECHO asked first: WILL ECHO", false, B("\xff\xfd\x01"), B(""), B("\xff\xfb\x01")},
    {"DO BINARY asked first: WILL BINARY", false, B("\xff\xfd\x00"), B(""), B("\xff\xfb\x00")},
    {"WILL SGA offered first: DO SGA", false, B("\xff\xfb\x03"), B(""), B("\xff\xfd\x03")},
    {"DO TTYPE refused", true, B("\xff\xfd\x18"), B(""), B("\xff\xfc\x18")},
    {"WILL NAWS after our DO: agreed silently", true, B("\xff\xfb\x1f"), B(""), B("")},
    {"WILL NAWS asked first: DO NAWS", false, B("\xff\xfb\x1f"), B(""), B("\xff\xfd\x1f")},
    {"DO NAWS refused (we have no window)", true, B("\xff\xfd\x1f"), B(""), B("\xff\xfc\x1f")},
    {"caller's echo refused", true, B("\xff\xfb\x01"), B(""), B("\xff\xfe\x01")},
    {"already on: no answer", true, B("\xff\xfd\x01\xff\xfd\x01"), B(""), B("")},
    {"switched off after on: acknowledged", true, B("\xff\xfd\x03\xff\xfe\x03"), B(""), B("\xff\xfc\x03")},
    {"DONT for an option never on: silence", false, B("\xff\xfe\x05\xff\xfc\x05"), B(""), B("")},
    {"option byte 255", false,
     B("\xff\xfd\xff"
       "a"),
     B("a"), B("\xff\xfc\xff")},
    {"negotiation between keys", true,
     B("\x1b[\xff\xfb\x18"
       "A"),
     B("\x1b[A"), B("\xff\xfe\x18")},
};

// Sums over all feeds of one row, to compare with the row's two columns.
struct ParserResult {
    Bytes data;
    Bytes replies;
};

// Feeds one row to a fresh parser, chunk bytes at a time, so that state carried from one feed to
// the next (a CR just seen, half a command) is put to the test. chunk must be at least 1, as the
// loop advances by it.
ParserResult run(const ParserRow& row, size_t chunk) {
    Parser parser;
    if (row.opened) {
        parser.open();
        // Discards the opening offers; otherwise they would stand in front of the answers in
        // result.replies and no opened row would match.
        parser.take_replies();
    }
    ParserResult result;
    for (size_t at = 0; at < row.in.size(); at += chunk) {
        // The last piece may be shorter: 4 bytes in chunks of 3 are fed as 3 and 1.
        const size_t n = std::min(chunk, row.in.size() - at);
        // Output room equals the input of this feed, so the parser may not give back more bytes
        // than it was just handed. It has to pass a CR on at once and drop the LF or NUL that
        // follows, rather than hold the CR back.
        std::vector<uint8_t> data(n);
        const auto* raw = reinterpret_cast<const uint8_t*>(row.in.data()) + at;
        const size_t got = parser.feed({raw, n}, data);
        result.data.append(reinterpret_cast<const char*>(data.data()), got);
        // Copied before take_replies() empties them, and emptied after each feed so that an answer
        // is not counted again with the next chunk.
        auto replies = parser.replies();
        result.replies.append(reinterpret_cast<const char*>(replies.data()), replies.size());
        parser.take_replies();
    }
    return result;
}

TEST(TelnetParser, Rows) {
    for (const auto& row : parser_rows) {
        // One more than the size feeds the row whole. One byte splits at each possible place, and
        // two cuts the three-byte commands inside: ff fd 18 arrives as ff fd, then 18.
        for (size_t chunk : {row.in.size() + 1, size_t{1}, size_t{2}}) {
            const ParserResult got = run(row, chunk);
            EXPECT_EQ(got.data, row.data) << row.name << " (chunk " << chunk << ")";
            EXPECT_EQ(got.replies, row.replies) << row.name << " (chunk " << chunk << ")";
        }
    }
}

TEST(TelnetParser, OpeningOffersAndAgreedState) {
    Parser parser;
    parser.open();
    auto offers = parser.replies();
    // Six commands of three bytes, 18 in all: WILL ECHO, WILL SGA, WILL BINARY, DO SGA, DO BINARY,
    // DO NAWS. kOpeningBytes has to change along with this list.
    EXPECT_EQ(Bytes(offers.begin(), offers.end()),
              B("\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x03\xff\xfd\x00\xff\xfd\x1f"));
    EXPECT_EQ(offers.size(), Parser::kOpeningBytes);
    parser.take_replies();
    EXPECT_FALSE(parser.local_enabled(BINARY));  // offered, not yet agreed

    // DO BINARY, DO ECHO, WILL BINARY, DONT SGA. A caller's DO switches on the server's side
    // (local), a WILL switches on the caller's side (remote). SGA gets neither, so both of its
    // sides stay off.
    const Bytes agree = B("\xff\xfd\x00\xff\xfd\x01\xff\xfb\x00\xff\xfe\x03");
    std::vector<uint8_t> data(agree.size());
    parser.feed({reinterpret_cast<const uint8_t*>(agree.data()), agree.size()}, data);
    EXPECT_TRUE(parser.local_enabled(BINARY));
    EXPECT_TRUE(parser.local_enabled(ECHO));
    EXPECT_FALSE(parser.local_enabled(SGA));  // DO SGA never came
    EXPECT_TRUE(parser.remote_enabled(BINARY));
    EXPECT_FALSE(parser.remote_enabled(SGA));  // the caller said DONT SGA
    // Answers to our own offers are not answered again, or two ends could go on acknowledging each
    // other without end.
    EXPECT_TRUE(parser.replies().empty());
}

// The caller's window size as NAWS reports it, whole and split anywhere.
TEST(TelnetParser, WindowSizeReports) {
    struct Row {
        const char* name;
        Bytes in;
        // What the parser should report after the last byte; 0 and 0 mean no report was accepted.
        // Each size is two bytes, high byte first: 01 2c is 1 * 256 + 44 = 300. A report counts
        // only with exactly four payload bytes, after undoubling 255, and a closing IAC SE.
        int columns, rows;
        Bytes data;
    } rows[] = {
        {"none yet", B("a"), 0, 0, B("a")},
        {"80 x 24", B("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"), 80, 24, B("")},
        {"a 255 doubled inside", B("\xff\xfa\x1f\x00\xff\xff\x00\x30\xff\xf0x"), 255, 48, B("x")},
        {"wide: 300 x 100", B("\xff\xfa\x1f\x01\x2c\x00\x64\xff\xf0"), 300, 100, B("")},
        {"the later report wins", B("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0\xff\xfa\x1f\x00\x84\x00\x2b\xff\xf0"), 132,
         43, B("")},
        {"too short: ignored", B("\xff\xfa\x1f\x00\x50\x00\xff\xf0"), 0, 0, B("")},
        {"too long: ignored", B("\xff\xfa\x1f\x00\x50\x00\x18\x00\xff\xf0"), 0, 0, B("")},
        {"SE lost: ignored", B("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf1k"), 0, 0, B("k")},
        {"another option's subnegotiation", B("\xff\xfa\x18\x00\x50\x00\x18\xff\xf0"), 0, 0, B("")},
    };
    for (const auto& row : rows) {
        // Chunks of 3 cut the nine bytes of the 80 x 24 report into ff fa 1f, 00 50 00 and 18 ff
        // f0, so the row count is itself split between two feeds.
        for (size_t chunk : {row.in.size() + 1, size_t{1}, size_t{3}}) {
            Parser parser;
            parser.open();
            Bytes data;
            for (size_t at = 0; at < row.in.size(); at += chunk) {
                const size_t n = std::min(chunk, row.in.size() - at);
                std::vector<uint8_t> out(n);
                const size_t got = parser.feed({reinterpret_cast<const uint8_t*>(row.in.data()) + at, n}, out);
                data.append(reinterpret_cast<const char*>(out.data()), got);
            }
            EXPECT_EQ(parser.window_columns(), row.columns) << row.name << " (chunk " << chunk << ")";
            EXPECT_EQ(parser.window_rows(), row.rows) << row.name << " (chunk " << chunk << ")";
            EXPECT_EQ(data, row.data) << row.name << " (chunk " << chunk << ")";
        }
    }
}

// A refused option asked again and again is answered each time; answers to
// one feed of kMaxFeedBytes always fit, and past that they are dropped.
TEST(TelnetParser, ReplyRoomForOneFeed) {
    // Each command is DO 24, which is refused with a reply of the same length, so the reply bytes
    // equal the command bytes until the room runs out.
    auto flood = [](size_t commands) {
        Bytes in;
        for (size_t i = 0; i < commands; ++i) in += B("\xff\xfd\x18");
        return in;
    };
    struct Row {
        // Replies are counted in bytes but drops in whole answers. Dividing by 3 and multiplying
        // again rounds down to complete answers: with room for 100 bytes, 33 answers would take 99
        // and the 34th would be dropped whole, not cut.
        size_t commands;
        size_t replies;
        size_t dropped;
    } rows[] = {
        {Parser::kMaxFeedBytes / 3, Parser::kMaxFeedBytes / 3 * 3, 0},
        {Parser::kReplyCapacity / 3, Parser::kReplyCapacity / 3 * 3, 0},
        {Parser::kReplyCapacity / 3 + 1, Parser::kReplyCapacity / 3 * 3, 1},
    };
    for (const auto& row : rows) {
        // open() is not called here, since its offers would take up part of the reply room being
        // measured.
        Parser parser;
        const Bytes in = flood(row.commands);
        std::vector<uint8_t> data(in.size());
        EXPECT_EQ(parser.feed({reinterpret_cast<const uint8_t*>(in.data()), in.size()}, data), 0u);
        EXPECT_EQ(parser.replies().size(), row.replies) << row.commands;
        EXPECT_EQ(parser.dropped_replies(), row.dropped) << row.commands;
    }
}

// Only 255 changes on the way out. CR LF and NUL pass as they are, though the parser folds them on
// the way in.
TEST(TelnetParser, EscapeOutputDoublesEvery255) {
    struct Row {
        Bytes in, out;
    } rows[] = {
        {B(""), B("")},
        {B("abc"), B("abc")},
        {B("\xff"), B("\xff\xff")},
        {B("a\xff\xff"
           "b"),
         B("a\xff\xff\xff\xff"
           "b")},
        {B("\r\n\0\xfe"), B("\r\n\0\xfe")},
    };
    for (const auto& row : rows) {
        std::vector<uint8_t> out;
        escape_output({reinterpret_cast<const uint8_t*>(row.in.data()), row.in.size()}, out);
        EXPECT_EQ(Bytes(out.begin(), out.end()), row.out);
    }
}

// What the server sends, read back by a parser, is what was written.
TEST(TelnetParser, EscapedOutputReadsBackUnchanged) {
    Bytes all;
    for (int i = 0; i < 256; ++i) {
        // CR is left out because the parser drops an LF or NUL after it. The other 255 values
        // remain, and the doubled 255 makes 256 bytes on the wire.
        if (i != CR) all += static_cast<char>(i);
    }
    std::vector<uint8_t> wire;
    escape_output({reinterpret_cast<const uint8_t*>(all.data()), all.size()}, wire);
    Parser parser;
    std::vector<uint8_t> data(wire.size());
    const size_t n = parser.feed(wire, data);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n)), all);
}

// Expected result of one input through the scanner. row and column are compared only when answered
// is true.
struct ProbeRow {
    const char* name;
    Bytes in;
    Bytes out;  // bytes kept for the session, the held rest released at the end
    bool answered;
    int row = 0, column = 0;  // the reported position, when answered
};

// A report is ESC [ row ; column R with one to four digits in each number. In the last row, ESC [
// 2 is broken off by a second ESC, so those three bytes go to the session, the new ESC starts a
// match that succeeds as 2;3, and '!' passes through.
const ProbeRow probe_rows[] = {
    {"report alone", B("\x1b[24;80R"), B(""), true, 24, 80},
    {"one-digit report", B("\x1b[1;1R"), B(""), true, 1, 1},
    {"four digits each", B("\x1b[1000;9999R"), B(""), true, 1000, 9999},
    {"keys around the report", B("ab\x1b[5;10Rcd"), B("abcd"), true, 5, 10},
    {"only the first report is taken", B("\x1b[1;1R\x1b[2;2R"), B("\x1b[2;2R"), true, 1, 1},
    {"a cursor key is no report", B("\x1b[A"), B("\x1b[A"), false},
    {"a lone ESC", B("\x1b"), B("\x1b"), false},
    {"ESC then a report", B("\x1b\x1b[3;4R"), B("\x1b"), true, 3, 4},
    {"five digits is no report", B("\x1b[12345;1R"), B("\x1b[12345;1R"), false},
    {"five-digit column", B("\x1b[1;12345R"), B("\x1b[1;12345R"), false},
    {"no column", B("\x1b[12;R"), B("\x1b[12;R"), false},
    {"no row", B("\x1b[;5R"), B("\x1b[;5R"), false},
    {"unfinished report is released", B("x\x1b[24;8"), B("x\x1b[24;8"), false},
    {"broken report then a real one", B("\x1b[2\x1b[2;3R!"), B("\x1b[2!"), true, 2, 3},
};

TEST(CursorReportScanner, Rows) {
    for (const auto& row : probe_rows) {
        for (size_t chunk : {row.in.size() + 1, size_t{1}, size_t{3}}) {
            CursorReportScanner scanner;
            Bytes out;
            for (size_t at = 0; at < row.in.size(); at += chunk) {
                const size_t n = std::min(chunk, row.in.size() - at);
                // A feed can give back more than it took, because bytes held from earlier feeds
                // come out once they prove to be no report. Fed singly, ESC [ 1 2 3 4 is still a
                // possible report; the fifth digit ends that, and seven bytes may come out for one
                // put in.
                std::vector<uint8_t> buffer(n + CursorReportScanner::kHoldCapacity);
                const size_t got = scanner.feed({reinterpret_cast<const uint8_t*>(row.in.data()) + at, n}, buffer);
                out.append(reinterpret_cast<const char*>(buffer.data()), got);
            }
            // At the end of input, a partial match such as ESC [ 24;8 is still held. release()
            // hands it over, so the caller's keys are not lost.
            std::vector<uint8_t> rest(CursorReportScanner::kHoldCapacity);
            out.append(reinterpret_cast<const char*>(rest.data()), scanner.release(rest));
            EXPECT_EQ(out, row.out) << row.name << " (chunk " << chunk << ")";
            EXPECT_EQ(scanner.answered(), row.answered) << row.name;
            if (row.answered) {
                EXPECT_EQ(scanner.row(), row.row) << row.name;
                EXPECT_EQ(scanner.column(), row.column) << row.name;
            }
        }
    }
}

}  // namespace
}  // namespace pexhost::telnet
