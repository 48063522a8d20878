// The row moves of scroll.h on the assembled PC's VGA, which latches the
// start address at the start of the vertical retrace and the preset row scan
// at the first displayed line: what each frame shows while an interrupt
// handler (the music player's timer tick on a slow PC) takes the CPU right
// as a retrace begins and keeps it past the retrace's end.
#include <gtest/gtest.h>

#include <vector>

#include "pc.h"
#include "pc_io.h"
#include "scroll.h"
#include "video/vga_timing.h"

namespace {

using pc::Nanoseconds;
namespace vga = pc::vga;

constexpr Nanoseconds kLineNs = vga::ns_at_dot(vga::kDotsPerLine);
constexpr Nanoseconds kRetraceNs = kLineNs * (vga::kRetraceEndLine - vga::kRetraceStartLine);
// Longer than the retrace (63.6 us), shorter than the blank after it.
constexpr int kBusyPortReads = 150;  // one microsecond each (kPortAccessNs)
static_assert(kBusyPortReads * pc::kPortAccessNs > 2 * kRetraceNs);
constexpr int kSampleLine = 200;  // a frame's registers are read in the middle of its display
constexpr uint8_t kSpareIrq = 7;  // nothing else of the PC raises it
constexpr uint16_t kStart = 800;  // text row 10 on top
constexpr uint16_t kStatusPort = 0x3DA;

Nanoseconds frame_time(uint64_t frame, uint32_t line) {
    return vga::ns_at_dot(frame * vga::kDotsPerFrame + uint64_t{line} * vga::kDotsPerLine);
}

struct MoveRun {
    pc::Pc pc;
    std::vector<int> tops;  // scan line of the text buffer on top, frame by frame
    uint64_t retrace_frame = 0, sample_frame = 0;
    int retrace_slot = -1, sample_slot = -1;
    bool busy_at_retrace = false;

    static void busy() {
        for (int i = 0; i < kBusyPortReads; ++i) inportb(kStatusPort);
    }
    // Just after each retrace begins.
    static void at_retrace(void* self, Nanoseconds) {
        auto& r = *static_cast<MoveRun*>(self);
        if (r.busy_at_retrace) r.pc.machine.raise_irq(kSpareIrq);
        r.pc.machine.arm_event(r.retrace_slot, frame_time(++r.retrace_frame, vga::kRetraceStartLine) + 1);
    }
    static void at_sample(void* self, Nanoseconds) {
        auto& r = *static_cast<MoveRun*>(self);
        r.tops.push_back(16 * (r.pc.vga.shown_start_address() / 80) + r.pc.vga.shown_preset_row_scan());
        r.pc.machine.arm_event(r.sample_slot, frame_time(++r.sample_frame, kSampleLine));
    }

    MoveRun() {
        pc.machine.set_vector(static_cast<uint8_t>(8 + kSpareIrq), busy);
        retrace_slot = pc.machine.add_event(at_retrace, this);
        sample_slot = pc.machine.add_event(at_sample, this);
        pc.machine.arm_event(retrace_slot, frame_time(0, vga::kRetraceStartLine) + 1);
        pc.machine.arm_event(sample_slot, frame_time(0, kSampleLine));
    }
};

struct Move {
    bool down;
    uint8_t line_step;
    uint16_t step_count;
    int rows;
};
Move move;

int run_moves(int, char**) {
    set_scroll_defaults();
    display_start = kStart;
    apply_display_start();
    delay(50);
    line_step = move.line_step;
    step_count = move.step_count;
    for (int r = 0; r < move.rows; ++r) move.down ? scroll_view_down() : scroll_view_up();
    delay(50);
    return 0;
}

// With and without the busy handler, the top moves by line_step every frame
// from the first row to the last and never back.
TEST(ScrollOnPc, AnInterruptAsTheRetraceBeginsNeverSendsTheViewBack) {
    const Move moves[] = {{true, 4, 3, 3}, {false, 4, 3, 3}, {true, 8, 1, 5}, {false, 8, 1, 5}};
    for (const Move& m : moves)
        for (bool busy : {false, true}) {
            SCOPED_TRACE(testing::Message() << (m.down ? "down" : "up") << " step " << int(m.line_step)
                                            << (busy ? ", busy at each retrace" : ""));
            move = m;
            MoveRun run;
            run.busy_at_retrace = busy;
            ASSERT_EQ(pc::run_program(run.pc.machine, run_moves, 0, nullptr), 0);
            const int direction = m.down ? 1 : -1, first = 16 * kStart / 80, last = first + direction * 16 * m.rows;
            const std::vector<int>& tops = run.tops;
            size_t i = 0;
            while (i < tops.size() && tops[i] != first) ++i;  // before the first start address shows
            while (i < tops.size() && tops[i] == first) ++i;
            ASSERT_LT(i, tops.size());
            const size_t moving = static_cast<size_t>(16 / m.line_step * m.rows);
            for (size_t k = 0; k < moving; ++k)
                ASSERT_EQ(tops[i + k], first + direction * m.line_step * static_cast<int>(k + 1)) << "frame " << k;
            for (size_t k = i + moving; k < tops.size(); ++k) ASSERT_EQ(tops[k], last) << "frame " << k;
        }
}

}  // namespace
