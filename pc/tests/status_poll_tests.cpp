// A status poll (pc_io.h: inportb_until_set, inportb_until_clear) ends as
// the loop of INs it stands for: the same value read at the same moment,
// the same interrupts taken at the same moments on the way, and a program
// asked to end leaves at the same read. Across the raster's edges, with the
// timer tick's handler reading the port too, with the VGA's frame events
// cutting its holds short, and with an end requested mid-poll.
#include <gtest/gtest.h>

#include <vector>

#include "core/machine.h"
#include "core/timer_tick.h"
#include "dos/dos.h"
#include "video/vga.h"

namespace pc {
namespace {

using namespace vga;

constexpr uint16_t kStatusPort = kPortInputStatus1;
constexpr uint8_t kAnyBlanking = 0x07;  // the viewer's wait_retrace asks for bits 0-2
constexpr int kRounds = 12;             // each round: every poll of kPolls once, about two frames
constexpr int kHandlerReads = 40;       // status reads in each tick handler
constexpr int kEndCode = 7;

struct Poll {
    uint8_t mask;
    bool set;  // until a bit of mask reads set; else until all read clear
};
constexpr Poll kPolls[] = {
    {kAnyBlanking, true},           {kStatusVerticalRetrace, false},
    {kStatusVerticalRetrace, true}, {kStatusDisplayDisabled, false},
    {kStatusDisplayDisabled, true},
};

// What the program and its tick handler saw: after each poll the value it
// ended on and the moment; at each handler run its moment.
struct Seen {
    std::vector<uint8_t> values;
    std::vector<Nanoseconds> moments;
    int exit_code = 0;
    Nanoseconds end = 0;
};

Machine* machine = nullptr;
Seen* seen = nullptr;
bool use_poll = false;
Nanoseconds start_at = 0;

uint8_t literal_loop(const Poll& p) {
    uint8_t value;
    if (p.set) {
        while (!((value = inportb(kStatusPort)) & p.mask)) {
        }
    } else {
        while ((value = inportb(kStatusPort)) & p.mask) {
        }
    }
    return value;
}

uint8_t poll(const Poll& p) {
    if (!use_poll) return literal_loop(p);
    return p.set ? inportb_until_set(kStatusPort, p.mask) : inportb_until_clear(kStatusPort, p.mask);
}

void busy_tick() {
    seen->moments.push_back(machine->now());
    for (int i = 0; i < kHandlerReads; ++i) inportb(kStatusPort);
}

void hook_tick() {
    cpu_regs r{};
    r.ax = 0x251C;  // DOS: set vector 1Ch
    r.vector = busy_tick;
    int86(0x21, &r);
}

int polling_program(int argc, char**) {
    if (argc > 0) hook_tick();
    machine->advance(start_at);
    for (int round = 0; round < kRounds; ++round)
        for (const Poll& p : kPolls) {
            seen->values.push_back(poll(p));
            seen->moments.push_back(machine->now());
        }
    return 0;
}

bool no_pixels(void*, const FrameInfo&) { return false; }
void frame_done(void*, const FrameInfo&, const uint32_t*) {}
const FrameSink kFramesWanted{no_pixels, frame_done, nullptr};

void end_program(void* context, Nanoseconds) { static_cast<Machine*>(context)->request_exit(kEndCode); }

struct Scene {
    const char* name;
    bool tick_handler;      // a hooked INT 1Ch that reads the status port
    bool frames;            // frame events: two a frame, each lets go of a hold
    Nanoseconds end_after;  // an end requested this long after the start; 0: none
};

Seen run(const Scene& s, Nanoseconds start, bool with_poll) {
    Machine m;
    Vga vga{m};
    TimerTick tick{m};
    Dos dos{m};
    if (s.frames) vga.set_frame_sink(&kFramesWanted);
    if (s.end_after) m.arm_event(m.add_event(end_program, &m), start + s.end_after);
    Seen out;
    machine = &m;
    seen = &out;
    use_poll = with_poll;
    start_at = start;
    char name[] = "POLL";
    char* argv[] = {name, nullptr};
    out.exit_code = run_program(m, polling_program, s.tick_handler ? 1 : 0, argv);
    out.end = m.now();
    seen = nullptr;
    return out;
}

// Starts on and around the raster's edges: the horizontal blank of a line,
// the vertical retrace and its end, the end of the displayed lines and of
// the frame, each one nanosecond and one port cycle either side.
std::vector<Nanoseconds> starts() {
    const uint64_t edges[] = {
        kDisplayedDotsPerLine,
        kDotsPerLine,
        uint64_t{kDisplayedLines} * kDotsPerLine,
        uint64_t{kRetraceStartLine} * kDotsPerLine,
        uint64_t{kRetraceEndLine} * kDotsPerLine,
        kDotsPerFrame,
    };
    std::vector<Nanoseconds> out = {0, 1, kPortAccessNs / 2};
    for (uint64_t dot : edges) {
        const Nanoseconds at = ns_at_dot(dot);
        for (Nanoseconds before : {kPortAccessNs, Nanoseconds{1}}) out.push_back(at - before);
        for (Nanoseconds after : {Nanoseconds{0}, Nanoseconds{1}, kPortAccessNs}) out.push_back(at + after);
    }
    return out;
}

TEST(StatusPoll, EndsAsTheLoopOfReadsItStandsFor) {
    const Scene scenes[] = {
        {"alone", false, false, 0},
        {"a tick handler that reads the status", true, false, 0},
        {"frame events", false, true, 0},
        {"both", true, true, 0},
        {"an end requested mid-poll", true, true, 60 * kNsPerMs + 12'345},
        {"an end requested a cycle later", false, false, kPortAccessNs},
    };
    for (const Scene& s : scenes) {
        for (Nanoseconds start : starts()) {
            SCOPED_TRACE(testing::Message() << s.name << ", from " << start << " ns");
            const Seen literal = run(s, start, false);
            const Seen polled = run(s, start, true);
            EXPECT_EQ(polled.values, literal.values);
            EXPECT_EQ(polled.moments, literal.moments);
            EXPECT_EQ(polled.exit_code, literal.exit_code);
            EXPECT_EQ(polled.end, literal.end);
            EXPECT_EQ(literal.exit_code, s.end_after ? kEndCode : 0);
        }
    }
}

}  // namespace
}  // namespace pc
