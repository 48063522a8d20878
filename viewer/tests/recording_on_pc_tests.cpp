// What the viewer's run gives to share: --video read back with ffprobe and
// ffmpeg (frames, rate, the sound against --wav), and --poster against
// shots of the view, for the native program and KESTRAL.EXE on pcrun's CPU.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cpu/dos_cpu.h"
#include "frontend/headless.h"
#include "frontend/options.h"
#include "pc.h"
#include "pc_io.h"
#include "viewer.h"

namespace {

std::string temp_path(const std::string& name) {
    return testing::TempDir() + "kestraline_recording_" + std::to_string(getpid()) + "_" + name;
}

// Runs a shell command; its standard output, and false unless it exited 0.
bool run_command(const std::string& command, std::string& output) {
    output.clear();
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ffprobe's "streams.stream.N.key=value" lines, as "N.key" -> value without quotes.
std::map<std::string, std::string> probe(const std::string& path) {
    std::string out;
    std::map<std::string, std::string> fields;
    EXPECT_TRUE(
        run_command("ffprobe -v error -count_frames -show_entries "
                    "stream=codec_type,codec_name,r_frame_rate,nb_read_frames,time_base,sample_rate,channels "
                    "-of flat " +
                        path,
                    out))
        << out;
    size_t at = 0;
    const std::string prefix = "streams.stream.";
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        at = end + 1;
        const size_t eq = line.find('=');
        if (line.rfind(prefix, 0) != 0 || eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        fields[line.substr(prefix.size(), eq - prefix.size())] = value;
    }
    return fields;
}

// Mean loudness of every 100 ms of 48 kHz mono 16-bit samples.
constexpr size_t kEnvelopeWindow = 4800;
std::vector<double> envelope(const std::string& samples) {
    std::vector<double> out;
    const auto* s = reinterpret_cast<const int16_t*>(samples.data());
    const size_t count = samples.size() / 2;
    for (size_t i = 0; i + kEnvelopeWindow <= count; i += kEnvelopeWindow) {
        double sum = 0;
        for (size_t j = i; j < i + kEnvelopeWindow; ++j) sum += static_cast<double>(s[j]) * s[j];
        out.push_back(std::sqrt(sum / kEnvelopeWindow));
    }
    return out;
}

// The viewer, native or (exe given) KESTRAL.EXE on the emulated CPU.
std::vector<uint8_t> exe_bytes;
int run_exe(int argc, char** argv) {
    // Fast enough that no glide loses a frame (as in on_pc_tests.cpp).
    pc::DosCpu dos(*pc::bound_machine(), 1'000'000'000);
    dos.set_polling_skips(true);
    std::string tail, error;
    for (int i = 1; i < argc; ++i) tail += std::string(" ") + argv[i];
    if (!dos.load(exe_bytes.data(), exe_bytes.size(), "C:\\RELEASE\\KESTRAL.EXE", tail, error)) {
        ADD_FAILURE() << error;
        return -1;
    }
    return dos.run();
}
int run_viewer(const pc::PcOptions& options, const std::string& exe = "") {
    pc::Pc pc;
    char name[] = "KESTRALINE";
    char* argv[] = {name, nullptr};
    if (exe.empty()) return pc::run_headless(pc, options, dos_main, 1, argv);
    std::ifstream file(exe, std::ios::binary);
    exe_bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    EXPECT_FALSE(exe_bytes.empty()) << exe;
    return pc::run_headless(pc, options, run_exe, 1, argv);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- the video of a 10 s run ----

struct VideoCase {
    const char* name;
    const char* extension;
    const char* video_codec;
    const char* sound_codec;
    const char* exact_rate;  // ffprobe's r_frame_rate where the container keeps the frame's own time base
};
class ViewerVideo : public ::testing::TestWithParam<VideoCase> {};
void PrintTo(const VideoCase& c, std::ostream* out) { *out << c.name; }

constexpr double kSeconds = 10;
constexpr double kModeRateHz = 28'322'000.0 / (900 * 449);  // the dot clock over dots a frame
constexpr int kFramesIn10s = 701;                           // frames 0 to 700 begin inside 10 s

TEST_P(ViewerVideo, EveryFrameAtTheModesRateWithTheSound) {
    const VideoCase& c = GetParam();
    pc::PcOptions options;
    options.headless = true;
    options.max_seconds = kSeconds;
    options.video_path = temp_path(std::string("run") + c.extension);
    options.wav_path = temp_path("run.wav");
    EXPECT_EQ(run_viewer(options), pc::kTimeLimitExitCode);

    auto streams = probe(options.video_path);
    EXPECT_EQ(streams["0.codec_type"], "video");
    EXPECT_EQ(streams["0.codec_name"], c.video_codec);
    EXPECT_NEAR(std::stoi(streams["0.nb_read_frames"]), kFramesIn10s, 1);
    const std::string rate = streams["0.r_frame_rate"];
    const size_t slash = rate.find('/');
    ASSERT_NE(slash, std::string::npos) << rate;
    EXPECT_NEAR(std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1)), kModeRateHz, 1e-4) << rate;
    if (*c.exact_rate) {
        EXPECT_EQ(rate, c.exact_rate);
    }
    EXPECT_EQ(streams["1.codec_type"], "audio");
    EXPECT_EQ(streams["1.codec_name"], c.sound_codec);
    EXPECT_EQ(streams["1.sample_rate"], "48000");

    // The sound as decoded against the WAV file of the same run, 100 ms at a time.
    std::string decoded;
    ASSERT_TRUE(run_command("ffmpeg -v error -i " + options.video_path + " -f s16le -ac 1 -ar 48000 -", decoded));
    const std::vector<double> video = envelope(decoded);
    const std::vector<double> wav = envelope(read_file(options.wav_path).substr(44));
    ASSERT_EQ(wav.size(), static_cast<size_t>(kSeconds * 10));
    ASSERT_GE(video.size(), wav.size());
    double peak = 0;
    for (double w : wav) peak = std::max(peak, w);
    EXPECT_GT(peak, 500) << "the music is playing";
    for (size_t i = 0; i < wav.size(); ++i) EXPECT_NEAR(video[i], wav[i], 0.05 * peak) << "at " << i * 100 << " ms";
    std::remove(options.video_path.c_str());
    std::remove(options.wav_path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Kestraline, ViewerVideo,
                         ::testing::Values(VideoCase{"webm", ".webm", "vp9", "opus", ""},
                                           VideoCase{"mp4", ".mp4", "h264", "aac", "283220/4041"},
                                           VideoCase{"lossless", ".mkv", "ffv1", "flac", ""}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- the poster ----

struct Picture {
    int width = 0, height = 0;
    std::string rgb;  // 3 bytes a pixel, row by row
    std::string lines(int first, int count) const {
        return rgb.substr(static_cast<size_t>(first) * static_cast<size_t>(width) * 3,
                          static_cast<size_t>(count) * static_cast<size_t>(width) * 3);
    }
};
Picture read_png(const std::string& path) {
    Picture p;
    std::string out;
    EXPECT_TRUE(run_command("ffprobe -v error -show_entries stream=width,height -of csv=p=0 " + path, out)) << out;
    EXPECT_EQ(std::sscanf(out.c_str(), "%d,%d", &p.width, &p.height), 2) << out;
    EXPECT_TRUE(run_command("ffmpeg -v error -i " + path + " -f rawvideo -pix_fmt rgb24 -", p.rgb));
    EXPECT_EQ(p.rgb.size(), static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3);
    return p;
}

constexpr int kRowLines = 16;
constexpr int kViewRows = 24;  // release rows above the status bar

// The poster is every release row as the view shows it: at the top (3.5 s,
// the palette up) and at the bottom (End at 4 s glides 2 frames a row, 109
// rows: done by 7.2 s).
TEST(ViewerPoster, EveryRowAsTheViewShowsIt) {
    for (const std::string& exe : {std::string(), std::string(KESTRAL_EXE)}) {
        SCOPED_TRACE(exe.empty() ? "native" : exe);
        pc::PcOptions options;
        options.headless = true;
        options.max_seconds = 8;
        options.keys = "wait:4000 end";
        options.poster_path = temp_path("poster.png");
        options.shots = {pc::Shot{3500, temp_path("top.png")}, pc::Shot{7500, temp_path("bottom.png")}};
        EXPECT_EQ(run_viewer(options, exe), pc::kTimeLimitExitCode);
        const int rows = last_row + 1;  // as the viewer measured the release screen
        const Picture poster = read_png(options.poster_path);
        const Picture top = read_png(options.shots[0].path);
        const Picture bottom = read_png(options.shots[1].path);
        EXPECT_EQ(poster.width, 720);
        EXPECT_EQ(poster.height, rows * kRowLines);
        const int view_lines = kViewRows * kRowLines;
        EXPECT_TRUE(poster.lines(0, view_lines) == top.lines(0, view_lines));
        EXPECT_TRUE(poster.lines((rows - kViewRows) * kRowLines, view_lines) == bottom.lines(0, view_lines));
        EXPECT_FALSE(top.lines(view_lines, kRowLines) == poster.lines(view_lines, kRowLines)) << "no status bar";
        for (const std::string& path : {options.poster_path, options.shots[0].path, options.shots[1].path})
            std::remove(path.c_str());
    }
}

}  // namespace
