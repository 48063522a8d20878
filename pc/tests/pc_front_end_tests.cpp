// The assembled PC and its headless front end: the trace of a program that
// scrolls and splits as the viewer does, shots and the time limit, PNG
// files, the DOS prompt before the program and the screen left after it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo/pc_demo.h"
#include "dos/text_console.h"
#include "files/png_writer.h"
#include "frontend/headless.h"
#include "frontend/pc_main.h"
#include "frontend/recording.h"
#include "frontend/report.h"
#include "pc.h"
#include "pc_io.h"

namespace pc {
namespace {

// The process id in the name keeps test processes that run side by side from writing to each
// other's files. Within one process the same name gives the same path.
std::string temp_path(const std::string& name) {
    return testing::TempDir() + "pc_front_end_" + std::to_string(getpid()) + "_" + name;
}

// The time stays text so that a test compares its printed digits exactly, such as "14.268", with
// no rounding through a floating-point value.
struct TraceLine {
    uint64_t frame;
    std::string t;
    unsigned start, preset, split;
};
// Reads one TraceLine from each line of a trace. A line that does not give all five values is
// reported as a failure with its text. A file that cannot be opened gives an empty vector, so
// callers check the size before they index it.
std::vector<TraceLine> read_trace(const std::string& path) {
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        TraceLine l{};
        // Room for the 31 characters that %31s lets through and the terminating zero; the two
        // numbers must change together.
        char t[32];
        unsigned long long frame;
        EXPECT_EQ(std::sscanf(line.c_str(), "F%llu t=%31s start=%u preset=%u split=%u", &frame, t, &l.start, &l.preset,
                              &l.split),
                  5)
            << line;
        l.frame = frame;
        l.t = t;
        lines.push_back(l);
    }
    return lines;
}

// Runs a program on a PC of its own, so no screen or clock state passes from one run to the next.
// The program gets argc 1 and a null-terminated argv, and its exit code comes back through
// run_headless.
int run(const PcOptions& options, int (*program)(int, char**)) {
    Pc pc;
    // An array and not a literal, because argv takes pointers to writable characters.
    char name[] = "TEST";
    char* argv[] = {name, nullptr};
    return run_headless(pc, options, program, 1, argv);
}

// ---- scrolling as the viewer does it ----

// The viewer's row moves: the start address just after a retrace has begun,
// each preset row scan when the display starts again.
constexpr uint16_t kStatus = 0x3DA;
// Counted in character cells, as the CRTC counts it: 80 is the second row of an 80-column screen.
// These three are globals because a DOS program's entry takes no parameters for them; the test
// sets the other two before each run.
uint16_t display_start = 80;
uint8_t line_step = 4;
uint16_t step_count = 3;

// One word write sets the index register and the data register behind it: the low byte goes to
// 0x3D4, the high byte to 0x3D5. crtc(0x08, 4) sends 0x0408, which puts 4 in the preset row scan.
void crtc(uint8_t reg, uint8_t value) { outport(0x3D4, static_cast<uint16_t>(value << 8 | reg)); }
// Bit 3 of the status is set during the vertical retrace. The first loop lets a retrace already
// under way finish, so the return comes at the beginning of a new one and not somewhere inside it.
void wait_retrace_start() {
    while (inportb(kStatus) & 8) {
    }
    while (!(inportb(kStatus) & 8)) {
    }
}
// Bit 0 of the status is set while no pixels are displayed, so after the retrace the second loop
// ends at the first displayed line. Called inside a retrace, the first loop falls through at once;
// called during the display, it waits for the next retrace. Repeated calls thus return once a
// frame.
void wait_display_after_retrace() {
    while (!(inportb(kStatus) & 8)) {
    }
    while (inportb(kStatus) & 1) {
    }
}
// Moves the view up one row of 16 scan lines. The start address goes to the row above first, and
// the preset makes up for it. With line_step 4 and step_count 3 the presets are 12, 8, 4 and at
// last 0: four moves of 4 lines.
void scroll_up() {
    display_start = static_cast<uint16_t>(display_start - 80);
    // The new address must miss the retrace that has just begun, and so take effect in the same
    // frame as the first preset, which is written when the display starts. Taken one frame apart,
    // they would make the view jump by most of a row.
    wait_retrace_start();
    crtc(0x0C, static_cast<uint8_t>(display_start >> 8));
    crtc(0x0D, static_cast<uint8_t>(display_start));
    // The old position seen from the new start address: one row of 16 lines further down. It is
    // never written itself; the first preset sent is 16 - line_step.
    uint8_t p = 16;
    for (int i = 0; i < step_count; ++i) {
        wait_display_after_retrace();
        p = static_cast<uint8_t>(p - line_step);
        crtc(0x08, p);
    }
    wait_display_after_retrace();
    crtc(0x08, 0);
}
// The mirror of scroll_up: the presets climb first, 4, 8 and 12 for line_step 4, and the start
// address moves last. The step from preset 12 to the next row with preset 0 is again 4 lines.
void scroll_down() {
    display_start = static_cast<uint16_t>(display_start + 80);
    uint8_t p = 0;
    for (int i = 0; i < step_count; ++i) {
        wait_display_after_retrace();
        p = static_cast<uint8_t>(p + line_step);
        crtc(0x08, p);
    }
    // This is the retrace that takes over the last preset. Writing the address only after it has
    // begun leaves that preset one frame with the old address; the preset of 0 below then goes
    // with the new one.
    wait_retrace_start();
    crtc(0x0C, static_cast<uint8_t>(display_start >> 8));
    crtc(0x0D, static_cast<uint8_t>(display_start));
    wait_display_after_retrace();
    crtc(0x08, 0);
}
// Rests, sinks three rows, rests, rises two and rests, so the trace has still frames around each
// run of moves. The return value of 7 is there to be recognised as the program's own exit code.
int scrolling_program(int, char**) {
    display_start = 80;
    wait_retrace_start();
    crtc(0x0C, 0);
    crtc(0x0D, 80);
    delay(100);
    for (int i = 0; i < 3; ++i) scroll_down();
    delay(100);
    for (int i = 0; i < 2; ++i) scroll_up();
    delay(100);
    return 7;
}

// The steps must fill one row exactly: line_step * (step_count + 1) = 16, as in 4 * 4 and 8 * 2.
// The last step is the one that sets the preset to 0.
struct ScrollCase {
    uint8_t line_step;
    uint16_t step_count;
};
class ViewerScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ViewerScroll, TopOfViewMovesTheSameEveryFrame) {
    line_step = GetParam().line_step;
    step_count = GetParam().step_count;
    PcOptions options;
    options.trace_path = temp_path("scroll.trace");
    ASSERT_EQ(run(options, scrolling_program), 7);
    const auto trace = read_trace(options.trace_path);
    ASSERT_GT(trace.size(), 30u);
    // The top of the view in scan lines, frame by frame: a run of equal
    // steps of line_step between resting positions, never a jump.
    std::vector<int> moves;
    for (size_t i = 1; i < trace.size(); ++i) {
        EXPECT_EQ(trace[i].frame, trace[i - 1].frame + 1);
        // Row and preset joined in one position: start 80 with preset 12 is 16 * 1 + 12 = 28, and
        // start 160 with preset 0 is 32, one step of 4 further.
        const int top0 = 16 * static_cast<int>(trace[i - 1].start / 80) + static_cast<int>(trace[i - 1].preset);
        const int top1 = 16 * static_cast<int>(trace[i].start / 80) + static_cast<int>(trace[i].preset);
        // Frames that rest add nothing. The move away from start 0 is left out too, since that is
        // the program setting its first position and not a scroll.
        if (top1 != top0 && trace[i - 1].start != 0) moves.push_back(top1 - top0);
    }
    const int step = line_step;
    // For line_step 4 this gives 12 moves of +4 and then 8 of -4; for line_step 8 it gives 6 and
    // 4. Comparing the whole lists catches a missing move, an extra one and one of the wrong size.
    std::vector<int> expect;
    for (int i = 0; i < 3 * 16 / step; ++i) expect.push_back(step);
    for (int i = 0; i < 2 * 16 / step; ++i) expect.push_back(-step);
    EXPECT_EQ(moves, expect);
    std::remove(options.trace_path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Pc, ViewerScroll, ::testing::Values(ScrollCase{4, 3}, ScrollCase{8, 1}),
                         [](const auto& case_info) {
                             // to_string takes the uint8_t as a number, where a stream would print
                             // it as a character. The names come out as line_step4_count3, within
                             // the letters, digits and underscores that GoogleTest allows.
                             return "line_step" + std::to_string(case_info.param.line_step) + "_count" +
                                    std::to_string(case_info.param.step_count);
                         });

// ---- the demo ----

TEST(PcDemo, TraceShowsFadeScrollAndSplit) {
    // One index walks through the trace from phase to phase and is not searched for again after
    // the split's first frame. Each phase must therefore start in the very frame after the one
    // before it.
    PcOptions options;
    options.trace_path = temp_path("demo.trace");
    ASSERT_EQ(run(options, pc_demo_main), 0);
    const auto trace = read_trace(options.trace_path);
    ASSERT_GT(trace.size(), 100u);
    EXPECT_EQ(trace[0].t, "0.000");
    EXPECT_EQ(trace[1].t, "14.268");  // 404,100 dots at 28.322 MHz
    // Seventy frames of 14.26806 ms. Adding up the rounded 14.268 would give 998.760, so this
    // value shows that rounding does not pile up from frame to frame.
    EXPECT_EQ(trace[70].t, "998.764");
    // The split slides from 399 to the status line, one line a frame.
    size_t i = 0;
    while (i < trace.size() && trace[i].split != 399) ++i;
    ASSERT_LT(i, trace.size());
    for (unsigned line = 399; line >= static_cast<unsigned>(kDemoSplitLine); --line, ++i)
        ASSERT_EQ(trace[i].split, line) << "frame " << trace[i].frame;
    // Then the view sinks by 4 scan lines a frame, row after row.
    for (int k = 1; k <= kDemoScrollRows * 16 / kDemoScrollStep; ++k, ++i) {
        // The view rests at 16, the second row, before the first step, so step k must show 16 + k
        // * kDemoScrollStep.
        const unsigned top = 16 * (trace[i].start / 80) + trace[i].preset;
        ASSERT_EQ(top, 16u + kDemoScrollStep * static_cast<unsigned>(k)) << "frame " << trace[i].frame;
    }
    // The frame after the last step: the view has to stay where it arrived.
    EXPECT_EQ(16 * (trace[i].start / 80) + trace[i].preset, 16u + 16u * kDemoScrollRows);
    // The mode set at the end resets start, preset and split.
    EXPECT_EQ(trace.back().start, 0u);
    EXPECT_EQ(trace.back().split, 0x3FFu);
    std::remove(options.trace_path.c_str());
}

// Reads a PNG back as 0xRRGGBB values, the form the frames are compared in. It returns false if
// the file cannot be opened or decoded; tests also use that to find out that a file is not there.
bool read_png(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Must be set between the two read calls: the first fills in the file's own format, the second
    // converts to the one found here. In a little-endian uint32_t the bytes B, G, R, A read as
    // 0xAARRGGBB.
    image.format = PNG_FORMAT_BGRA;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    // Drops the alpha byte, which the frames given to write_png here do not carry.
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return ok;
}

TEST(PcPng, WritesWhatIsGiven) {
    std::vector<uint32_t> frame(static_cast<size_t>(kScreenWidth) * kScreenHeight);
    // Multiplying by an odd number maps different indexes below 2^24 to different 24-bit values.
    // With 288,000 pixels no two are equal, so a shifted row or a swapped pixel cannot go
    // unnoticed.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    const std::string path = temp_path("frame.png");
    std::string error;
    ASSERT_TRUE(write_png(path, frame.data(), kScreenWidth, kScreenHeight, error)) << error;
    std::vector<uint32_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(read_png(path, back, w, h));
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 400);
    EXPECT_EQ(back, frame);
    std::remove(path.c_str());
    EXPECT_FALSE(write_png("/nonexistent-dir/x.png", frame.data(), kScreenWidth, kScreenHeight, error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

TEST(PcHeadless, ShotsDuringAndAfterTheProgram) {
    PcOptions options;
    options.shots.push_back(Shot{1500, temp_path("during.png")});
    // This moment comes after the program has returned, so the run has to go on past the program's
    // end until the last shot is taken.
    options.shots.push_back(Shot{5000, temp_path("after.png")});  // the demo ends near 3 s
    ASSERT_EQ(run(options, pc_demo_main), 0);
    std::vector<uint32_t> during, after;
    int w, h;
    ASSERT_TRUE(read_png(options.shots[0].path, during, w, h));
    ASSERT_TRUE(read_png(options.shots[1].path, after, w, h));
    // During: the status line (white on blue) below the split at 383.
    EXPECT_EQ(during[static_cast<size_t>(390) * 720 + 700], 0x0000AAu);
    // After: "pc demo done" in grey on black in the top row, the rest black.
    bool grey = false;
    for (int x = 0; x < 100; ++x) grey |= after[static_cast<size_t>(8 * 720 + x)] == 0xAAAAAAu;
    EXPECT_TRUE(grey);
    EXPECT_EQ(after[static_cast<size_t>(390) * 720 + 700], 0u);
    for (const Shot& s : options.shots) std::remove(s.path.c_str());
}

int wait_100_ms(int, char**) {
    delay(100);
    return 0;
}

TEST(PcHeadless, FramesDirectoryHasEveryDisplayedFrame) {
    PcOptions options;
    options.frames_dir = temp_path("frames");
    ASSERT_EQ(run(options, wait_100_ms), 0);
    // Frame k has shown its 400 lines at k x 14.268 + 12.710 ms: 0..6 by 100 ms.
    for (int k = 0; k <= 7; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/%06d.png", k);
        const std::string path = options.frames_dir + name;
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        EXPECT_EQ(read_png(path, pixels, w, h), k <= 6) << path;
        std::remove(path.c_str());
    }
    // rmdir removes only an empty folder, which is why the loop deletes each frame first.
    rmdir(options.frames_dir.c_str());
}

int endless(int, char**) {
    // Each port read moves the virtual clock on, and that is what brings this loop to the time
    // limit.
    for (;;) inportb(0x3DA);
}

TEST(PcHeadless, TimeLimitEndsTheProgram) {
    PcOptions options;
    options.max_seconds = 0.5;
    Pc pc;
    EXPECT_EQ(run_headless(pc, options, endless, 0, nullptr), kTimeLimitExitCode);
    // The program has to be stopped within one virtual millisecond after the limit, not merely at
    // some later time.
    EXPECT_GE(pc.machine.now(), 500 * kNsPerMs);
    EXPECT_LT(pc.machine.now(), 501 * kNsPerMs);
}

// ---- pc_main ----

std::vector<std::string> seen_args;
// Copies the arguments while they are valid, for the test to look at after pc_main has returned.
// The 3 shows that the program's exit code is passed on.
int record_args(int argc, char** argv) {
    seen_args.assign(argv, argv + argc);
    return 3;
}

struct MainCase {
    const char* name;
    std::vector<std::string> argv;
    int exit_code;
    std::vector<std::string> program_args;  // as the DOS program sees them
};
class PcMain : public ::testing::TestWithParam<MainCase> {};
// GoogleTest finds this by the parameter's type and uses it in place of a dump of the object's
// bytes.
void PrintTo(const MainCase& c, std::ostream* out) {
    for (const std::string& a : c.argv) *out << a << ' ';
}

TEST_P(PcMain, OptionsToThePcTheRestToTheProgram) {
    // A copy, because argv needs writable strings. The pointers go into these strings, so args
    // must not change or go away before pc_main returns.
    std::vector<std::string> args = GetParam().argv;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Some cases expect that the program is not run at all; arguments left from an earlier case
    // would then be taken for this one's.
    seen_args.clear();
    EXPECT_EQ(pc_main(static_cast<int>(args.size()), argv.data(), record_args), GetParam().exit_code);
    EXPECT_EQ(seen_args, GetParam().program_args);
}

// The first case shows the split: the program's name loses its folder and becomes capitals, the
// PC's options go with their values, and the rest keeps its order. An exit code of 2 with no
// arguments means the program never ran. In the last case it did run, but the failed write
// replaces its 3 with 1.
INSTANTIATE_TEST_SUITE_P(
    Pc, PcMain,
    ::testing::Values(MainCase{"name_in_capitals_and_arguments",
                               {"/usr/bin/kestraline", "--headless", "/#", "--max-seconds", "1", "x"},
                               3,
                               {"KESTRALINE", "/#", "x"}},
                      MainCase{"unknown_option", {"demo", "--headless", "--colour"}, 2, {}},
                      MainCase{"bad_key_script", {"demo", "--headless", "--keys", "down:x"}, 2, {}},
                      MainCase{"text_memory_to_an_unwritable_file",
                               {"demo", "--headless", "--max-seconds", "1", "--save-text", "/nonexistent-dir/t.bin"},
                               1,
                               {"DEMO"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Every problem with the command line or an output file: one line after
// the program's name, a non-zero exit, nothing opened before the check.
int quick_program(int, char**) {
    // Long enough for a shot at 10 ms to fall due and for a limit of 0.01 s to cut the program
    // off, and far below the default limit of 120 s.
    delay(50);
    return 0;
}

struct BadCase {
    const char* name;
    std::vector<std::string> argv;  // after "demo"
    int exit_code;
    std::string message;  // all of stderr
    int (*program)(int, char**) = quick_program;
};
class BadCommandLine : public ::testing::TestWithParam<BadCase> {};
// The command line in the test's listing, not the case's bytes.
void PrintTo(const BadCase& c, std::ostream* out) {
    for (const std::string& a : c.argv) *out << a << ' ';
}

TEST_P(BadCommandLine, OneLineAndAnExitCode) {
    // The folder in front of the name is there to be dropped: the expected messages begin with
    // "demo:" alone.
    std::vector<std::string> args{"/usr/bin/demo"};
    for (const std::string& a : GetParam().argv) args.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    const int code = pc_main(static_cast<int>(args.size()), argv.data(), GetParam().program);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, GetParam().exit_code);
    EXPECT_EQ(err, GetParam().message);
}

// Exit code 2 stands for a command line that is refused, 1 for an output that fails. /dev/full can
// be opened but refuses each write for lack of space, so it reaches the write errors, while a
// missing folder fails on opening. Some numbers sit at an edge: 120001 is one millisecond past the
// default limit, and 1.8447e10 seconds is about 2^64 nanoseconds.
INSTANTIATE_TEST_SUITE_P(
    Pc, BadCommandLine,
    ::testing::Values(
        BadCase{"max_seconds_inf",
                {"--headless", "--max-seconds", "inf"},
                2,
                "demo: --max-seconds takes a number of seconds from 0.001 to 10000000, not 'inf'\n"},
        BadCase{"max_seconds_nan",
                {"--headless", "--max-seconds", "nan"},
                2,
                "demo: --max-seconds takes a number of seconds from 0.001 to 10000000, not 'nan'\n"},
        BadCase{"max_seconds_past_the_clock",
                {"--headless", "--max-seconds", "1.8447e10"},
                2,
                "demo: --max-seconds takes a number of seconds from 0.001 to 10000000, not '1.8447e10'\n"},
        BadCase{"max_seconds_zero",
                {"--max-seconds", "0"},
                2,
                "demo: --max-seconds takes a number of seconds from 0.001 to 10000000, not '0'\n"},
        BadCase{"max_seconds_trailing",
                {"--max-seconds", "3s"},
                2,
                "demo: --max-seconds takes a number of seconds from 0.001 to 10000000, not '3s'\n"},
        BadCase{"max_seconds_hexadecimal",
                {"--headless", "--max-seconds", "0x10"},
                2,
                "demo: --max-seconds takes a number of seconds from 0.001 to 10000000, not '0x10'\n"},
        BadCase{"max_seconds_under_a_millisecond",
                {"--headless", "--max-seconds", "1e-300"},
                2,
                "demo: --max-seconds takes a number of seconds from 0.001 to 10000000, not '1e-300'\n"},
        BadCase{"max_seconds_negative",
                {"--headless", "--max-seconds", "-1"},
                2,
                "demo: --max-seconds takes a number of seconds from 0.001 to 10000000, not '-1'\n"},
        BadCase{"shot_time_overflows",
                {"--headless", "--shot", "99999999999999999999:x.png"},
                2,
                "demo: --shot takes MS:FILE.png with MS a whole number of milliseconds up to 10000000000, not "
                "'99999999999999999999:x.png'\n"},
        BadCase{"shot_time_negative",
                {"--headless", "--shot", "-5:x.png"},
                2,
                "demo: --shot takes MS:FILE.png with MS a whole number of milliseconds up to 10000000000, not "
                "'-5:x.png'\n"},
        BadCase{"shot_without_file",
                {"--shot", "100:"},
                2,
                "demo: --shot takes MS:FILE.png with MS a whole number of milliseconds up to 10000000000, not "
                "'100:'\n"},
        BadCase{"shot_past_the_time_limit",
                {"--headless", "--max-seconds", "1", "--shot", "1500:x.png"},
                2,
                "demo: --shot 1500:x.png lies past the time limit of 1000 ms (--max-seconds)\n"},
        BadCase{"shot_past_the_default_limit",
                {"--headless", "--shot", "120001:x.png"},
                2,
                "demo: --shot 120001:x.png lies past the time limit of 120000 ms (--max-seconds)\n"},
        BadCase{"frames_names_a_file",
                {"--headless", "--frames", "/dev/null"},
                2,
                "demo: --frames /dev/null: is a file, not a folder\n"},
        BadCase{"trace_names_a_folder",
                {"--headless", "--trace", "/tmp"},
                2,
                "demo: --trace /tmp: is a folder, not a file\n"},
        BadCase{
            "wav_names_a_folder", {"--headless", "--wav", "/tmp/"}, 2, "demo: --wav /tmp/: is a folder, not a file\n"},
        BadCase{"save_text_names_a_folder",
                {"--headless", "--save-text", "."},
                2,
                "demo: --save-text .: is a folder, not a file\n"},
        BadCase{"shot_names_a_folder",
                {"--headless", "--shot", "10:/tmp", "--shot", "20:x.png"},
                2,
                "demo: --shot /tmp: is a folder, not a file\n"},
        BadCase{"pixel_exact_headless",
                {"--headless", "--pixel-exact"},
                2,
                "demo: --pixel-exact sizes the window; --headless opens none\n"},
        BadCase{
            "trace_twice", {"--headless", "--trace", "a.txt", "--trace", "b.txt"}, 2, "demo: --trace is given twice\n"},
        BadCase{"max_seconds_twice",
                {"--max-seconds", "5", "--headless", "--max-seconds", "6"},
                2,
                "demo: --max-seconds is given twice\n"},
        BadCase{"two_shots_in_one_file",
                {"--headless", "--shot", "10:x.png", "--shot", "20:x.png"},
                2,
                "demo: --shot x.png is given twice: one file holds one frame\n"},
        BadCase{"value_missing", {"--headless", "--trace"}, 2, "demo: --trace needs a value\n"},
        BadCase{"value_empty", {"--headless", "--wav", ""}, 2, "demo: --wav needs a value, not an empty one\n"},
        BadCase{"unknown_option", {"--headless", "--colour"}, 2, "demo: unknown option --colour (--help lists them)\n"},
        BadCase{"pace_without_a_cpu",
                {"--headless", "--ips", "5000000"},
                2,
                "demo: --ips sets the emulated CPU's pace, which only pcrun has\n"},
        // Checked before any window is opened, with or without a display.
        BadCase{"bad_keys_in_the_window",
                {"--keys", "down:x"},
                2,
                "demo: --keys: 'down:x' needs a whole number of milliseconds after ':'\n"},
        BadCase{"trace_cannot_be_written",
                {"--headless", "--trace", "/dev/full"},
                1,
                "demo: /dev/full: cannot write the trace (No space left on device)\n"},
        BadCase{"trace_cannot_be_made",
                {"--headless", "--trace", "/nonexistent-dir/t.txt"},
                1,
                "demo: /nonexistent-dir/t.txt: No such file or directory\n"},
        BadCase{"shot_cannot_be_written",
                {"--headless", "--shot", "10:/dev/full"},
                1,
                "demo: /dev/full: cannot write the PNG file (Write Error)\n"},
        BadCase{"wav_cannot_be_written",
                {"--headless", "--wav", "/dev/full"},
                1,
                "demo: /dev/full: cannot write the sound\n"},
        BadCase{"text_memory_cannot_be_written",
                {"--headless", "--save-text", "/dev/full"},
                1,
                "demo: /dev/full: cannot write the text memory (No space left on device)\n"},
        // The first failed write ends the program there: no time limit reached.
        BadCase{"a_failed_write_ends_the_run",
                {"--headless", "--shot", "10:/dev/full"},
                1,
                "demo: /dev/full: cannot write the PNG file (Write Error)\n",
                endless},
        BadCase{"time_limit",
                {"--headless", "--max-seconds", "0.01"},
                kTimeLimitExitCode,
                "demo: the program was stopped at the time limit of 0.01 virtual seconds\n"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A window closed before a shot's moment: the run fails and says so.
TEST(PcRecording, AShotNeverTakenIsAFailure) {
    PcOptions options;
    options.shots.push_back(Shot{5000, "late.png"});
    Recording recording(options);
    ASSERT_TRUE(recording.open());
    // pc_main is not called here, so the name that begins the message has to be set by hand.
    set_report_name("pc");
    testing::internal::CaptureStderr();
    // No program runs: the end of the run is simply given as 1200 ms, with the shot for 5000 ms
    // still waiting. The file is never made, so there is nothing to remove.
    EXPECT_FALSE(recording.finish(1200 * kNsPerMs));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pc: no shot late.png: the run ended at 1200 ms, before 5000 ms\n");
}

TEST(PcMainAnswers, HelpAndVersion) {
    const ProgramInfo info{.version = "demo 9.9", .usage = "  /x   the program's own\n"};
    for (const char* option : {"--help", "--version"}) {
        char name[] = "demo";
        std::string arg = option;
        char* argv[] = {name, arg.data(), nullptr};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(pc_main(2, argv, quick_program, info), 0) << option;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        if (arg == "--version") {
            EXPECT_EQ(out, "demo 9.9\n");
        } else {
            // Only parts of the usage are looked for, among them the program's own line from
            // ProgramInfo, so the rest of the wording is free to change.
            for (const char* part :
                 {"Usage: demo", "/x   the program's own", "--headless", "--max-seconds N", "--help"})
                EXPECT_NE(out.find(part), std::string::npos) << part;
        }
    }
}

// stdout on a full disk: the answer is not taken for given.
TEST(PcMainAnswers, AnAnswerThatCannotBeWrittenIsAFailure) {
    for (const char* option : {"--help", "--version"}) {
        char name[] = "demo";
        std::string arg = option;
        char* argv[] = {name, arg.data(), nullptr};
        // Text still in the buffer would otherwise be written out after the switch, to the full
        // device, and be lost.
        std::fflush(stdout);
        // Keeps the real stdout open under another number. The exchange is made on the descriptor
        // because the answer must meet a device that refuses writes, which GoogleTest's own
        // capture does not offer.
        const int saved = dup(STDOUT_FILENO);
        const int full = open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        dup2(full, STDOUT_FILENO);
        close(full);
        testing::internal::CaptureStderr();
        const int code = pc_main(2, argv, quick_program, ProgramInfo{.version = "demo 9.9", .usage = nullptr});
        const std::string err = testing::internal::GetCapturedStderr();
        // Comes before the checks, so that a failure among them is reported on the real stdout.
        dup2(saved, STDOUT_FILENO);
        close(saved);
        // A failed write leaves the error mark set on the stream. Without this, a later check of
        // stdout, as in the next pass of the loop, could see the old error.
        std::clearerr(stdout);
        EXPECT_EQ(code, 1) << option;
        EXPECT_EQ(err, std::string("demo: cannot write the ") + (arg == "--help" ? "usage" : "version") +
                           " (No space left on device)\n");
    }
}

TEST(PcMainSaveText, WritesTheWholeTextMemoryAtTheEnd) {
    const std::string path = ::testing::TempDir() + "pc_save_text_" + std::to_string(getpid()) + ".bin";
    std::vector<std::string> args{"demo", "--headless", "--max-seconds", "1", "--save-text", path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ASSERT_EQ(pc_main(static_cast<int>(args.size()), argv.data(), record_args), 3);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // One byte more than expected, so that a file that is too long gives a different size and does
    // not pass as a whole one.
    std::vector<uint8_t> bytes(TEXT_MEMORY_BYTES + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    ASSERT_EQ(bytes.size(), TEXT_MEMORY_BYTES);
    std::string screen;  // with the prompt the program was started from
    // Each cell is a character byte and then an attribute byte, so the even offsets hold the text.
    // The rows follow each other without line ends.
    for (int cell = 0; cell < 80 * 25; ++cell) screen += static_cast<char>(bytes[static_cast<size_t>(2 * cell)]);
    EXPECT_NE(screen.find("C:\\RELEASE>DEMO"), std::string::npos) << screen;
}

// ---- the DOS console ----

std::string row_text(Pc& pc, int row) {
    std::string s;
    // Reads from the beginning of text memory, whatever the start address. Spaces at the end are
    // then cut, so a blank row gives an empty string.
    for (int c = 0; c < 80; ++c) s += static_cast<char>(pc.vga.text()[(row * 80 + c) * 2]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(PcConsole, PromptBeforeTheProgram) {
    Pc pc;
    pc.show_prompt("KESTRALINE /#");
    EXPECT_EQ(row_text(pc, 0), "C:\\>cd RELEASE");
    EXPECT_EQ(row_text(pc, 1), "");
    EXPECT_EQ(row_text(pc, 2), "C:\\RELEASE>KESTRALINE /#");
    EXPECT_EQ(row_text(pc, 3), "");
    // The program's first output goes where the cursor stands, so it has to be at the start of the
    // row below the command.
    EXPECT_EQ(pc.video_bios.cursor_row(), 3);
    EXPECT_EQ(pc.video_bios.cursor_column(), 0);
}

struct AnsiCase {
    const char* name;
    void (*fill)(uint8_t* text);
    // Counted in cells, not bytes: the last case passes 80 to begin at byte 160.
    uint16_t start;
    int cursor_row, cursor_column;
    bool blink;
    const char* expect;
};

// Fills all of text memory, not just the 25 rows shown, with spaces in grey on black. The cases
// then set only the cells they are about.
void blank_screen(uint8_t* text) {
    for (size_t i = 0; i < TEXT_MEMORY_BYTES; i += 2) {
        text[i] = ' ';
        text[i + 1] = 0x07;
    }
}

class ScreenAsAnsi : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(ScreenAsAnsi, ColoursAndCharacters) {
    static uint8_t text[TEXT_MEMORY_BYTES];
    // The array is static and keeps the cells of an earlier case in the same process, so it has to
    // be blanked before fill.
    blank_screen(text);
    GetParam().fill(text);
    const AnsiCase& c = GetParam();
    EXPECT_EQ(screen_as_ansi(text, c.start, c.cursor_row, c.cursor_column, c.blink), c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    Pc, ScreenAsAnsi,
    ::testing::Values(
        AnsiCase{"empty_screen_cursor_home", [](uint8_t*) {}, 0, 0, 0, true, "\x1b[0m\r"},
        AnsiCase{"grey_text_and_cursor_below",
                 [](uint8_t* cells) {
                     // The cursor is one row below the text, so the output must go on to that row
                     // though it is empty.
                     cells[0] = 'H';
                     cells[2] = 'i';
                 },
                 0, 1, 0, true, "\x1b[0;37;40mHi\x1b[0m\r\n\x1b[0m\r"},
        AnsiCase{"colours_cp437_and_cursor_up",
                 [](uint8_t* cells) {
                     // The first two cells share attribute 0x1E, so one colour sequence covers
                     // both; 0xC4 needs a new one. PC and ANSI number red and blue the other way
                     // round: background 1 is blue and becomes 44, while 4 is red and becomes 31
                     // or 41. The characters 0xDB and 0xB0 turn into the UTF-8 for a full block
                     // and a light shade.
                     cells[0] = 0xDB;
                     cells[1] = 0x1E;  // yellow on blue
                     cells[2] = 0xB0;
                     cells[3] = 0x1E;
                     cells[4] = 'x';
                     cells[5] = 0xC4;  // blinking red on red
                     // A character in row 3 with the cursor in row 1: the output has to reach row
                     // 3 first and then go back, up 2, to the left edge and right 5.
                     cells[3 * 160] = '.';
                 },
                 0, 1, 5, true,
                 "\x1b[0;93;44m\xE2\x96\x88\xE2\x96\x91\x1b[0;31;41;5mx\x1b[0m\r\n\x1b[0m\r\n\x1b[0m\r\n\x1b[0;37;40m."
                 "\x1b[0m\x1b[2A\r\x1b[5C"},
        AnsiCase{"bright_background_without_blink",
                 [](uint8_t* cells) {
                     cells[0] = 'b';
                     // With blinking off, bit 7 belongs to the background: 0xF0 is black on bright
                     // white, 30 and 107. With blinking on, the same bit gives the 5 in the case
                     // above.
                     cells[1] = 0xF0;
                 },
                 0, 0, 1, false, "\x1b[0;30;107mb\x1b[0m\r\x1b[1C"},
        AnsiCase{"rows_from_the_start_address",
                 [](uint8_t* cells) {
                     // This row lies above the start address and must not appear in the output.
                     cells[0] = 'a';
                     cells[160] = 'b';
                 },
                 80, 0, 0, true, "\x1b[0;37;40mb\x1b[0m\r"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace pc
