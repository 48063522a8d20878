// Video files and the poster: what a lossless file gives back, and every
// way writing them can fail (one line, exit code 1 or 2).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/pc_main.h"
#include "pc_io.h"
#include "record/video_file.h"
#include "sound/adlib.h"
#include "video/vga.h"

namespace pc {
namespace {

// The folder is made on the first call only, since the static is filled once per process. The
// process id in the name keeps test processes that run side by side out of each other's files.
std::string temp_dir() {
    static const std::string dir = [] {
        std::string d = testing::TempDir() + "pc_record_" + std::to_string(getpid());
        mkdir(d.c_str(), 0777);
        return d;
    }();
    return dir;
}

// Collects the command's standard output; what it writes to stderr is not captured. The bytes are
// appended by count, so zero bytes in raw video or sound survive. True needs a normal exit with
// status 0: a command ended by a signal counts as failed, whatever it had printed.
bool run_command(const std::string& command, std::string& output) {
    output.clear();
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// FFV1 and FLAC give back every pixel and every sample as they were given.
TEST(VideoFile, LosslessGivesBackWhatWasWritten) {
    const std::string path = temp_dir() + "/lossless.mkv";
    constexpr int kFrames = 3;
    constexpr size_t kPixels = static_cast<size_t>(kScreenWidth) * kScreenHeight;
    std::vector<uint32_t> frames(kPixels * kFrames);
    uint32_t seed = 12345;
    // The shift binds tighter than the mask, so each pixel is bits 8 to 31 of the new seed. The
    // first seed becomes 0xD3DC167E after wrapping at 32 bits, which gives the pixel 0xD3DC16. The
    // top byte stays clear, as the comparison below expects.
    for (uint32_t& p : frames) p = (seed = seed * 1103515245 + 12345) >> 8 & 0xFFFFFF;
    std::vector<int16_t> sound(kSoundRateHz / 10);
    // A jagged ramp from -10000 to at most 9999. The subtraction is unsigned and wraps, and the
    // cast brings the negative value back: i = 0 gives -10000, i = 11 gives 967, and i = 21 starts
    // over at -9063.
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<int16_t>((i * 997) % 20000 - 10000);

    VideoFile video;
    std::string error;
    ASSERT_TRUE(video.open(path, VideoFormat::matroska, kScreenWidth, kScreenHeight, kSoundRateHz, 0, error)) << error;
    for (int f = 0; f < kFrames; ++f) {
        ASSERT_TRUE(video.write_frame(static_cast<uint64_t>(f), &frames[kPixels * static_cast<size_t>(f)], error))
            << error;
        // The sound in uneven pieces, as the AdLib hands it over.
        const size_t from = sound.size() * static_cast<size_t>(f) / kFrames,
                     to = sound.size() * static_cast<size_t>(f + 1) / kFrames;
        ASSERT_TRUE(video.write_sound(&sound[from], to - from, error)) << error;
    }
    // The file has to be closed before ffmpeg reads it back.
    ASSERT_TRUE(video.close(error)) << error;

    std::string pixels, samples;
    // bgr0 is four bytes a pixel: blue, green, red and one unused. Read as a little-endian
    // uint32_t that is 0x00RRGGBB, the layout of frames; the mask in the loop drops the unused
    // byte.
    ASSERT_TRUE(run_command("ffmpeg -v error -i " + path + " -map 0:v -f rawvideo -pix_fmt bgr0 -", pixels));
    // This must hold before the loop, which indexes pixels by the size of frames and would run
    // past the end of a short output.
    ASSERT_EQ(pixels.size(), frames.size() * 4);
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(*reinterpret_cast<const uint32_t*>(&pixels[i * 4]) & 0xFFFFFF, frames[i]) << "pixel " << i;
    ASSERT_TRUE(run_command("ffmpeg -v error -i " + path + " -map 0:a -f s16le -", samples));
    ASSERT_EQ(samples.size(), sound.size() * 2);
    EXPECT_EQ(samples, std::string(reinterpret_cast<const char*>(sound.data()), sound.size() * 2));
    std::remove(path.c_str());
    rmdir(temp_dir().c_str());
}

// ---- failures: "@" in a case stands for the test's own folder ----

int quick_program(int, char**) {
    delay(50);
    return 0;
}
// The read of port 60h is what the poster waits for. The cases about writing the poster need this
// program; under quick_program they would end with the message that the keyboard was never read.
int reads_the_keyboard(int, char**) {
    inportb(0x60);
    delay(50);
    return 0;
}

struct FailureCase {
    const char* name;
    std::vector<std::string> argv;  // after "demo"
    int exit_code;
    std::string message;  // all of stderr
    int (*program)(int, char**) = quick_program;
};
class RecordingFailure : public ::testing::TestWithParam<FailureCase> {};
// GoogleTest finds this overload through the type's namespace and prints the case's name instead
// of its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// Replaces every "@", searching from the front again each time, so the folder's own path must not
// contain one.
std::string with_dir(std::string text) {
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, temp_dir());
    return text;
}

TEST_P(RecordingFailure, OneLineAndAnExitCode) {
    // Files that take nothing, and folders named as outputs.
    for (const char* name : {"full.webm", "full.mp4", "full.mkv", "full.png"}) {
        const std::string link = temp_dir() + "/" + name;
        // symlink() fails if the name already exists, so a link left by an earlier run goes first.
        unlink(link.c_str());
        // /dev/full can be opened, but writes to it fail with "No space left on device". That gets
        // a case past creating the file and into the write error.
        ASSERT_EQ(symlink("/dev/full", link.c_str()), 0) << link;
    }
    for (const char* name : {"folder.webm", "folder.png"}) mkdir((temp_dir() + "/" + name).c_str(), 0777);

    // The messages begin with "demo:", so this path also checks that the folder is cut from the
    // program's name.
    std::vector<std::string> args{"/usr/bin/demo", "--headless"};
    for (const std::string& a : GetParam().argv) args.push_back(with_dir(a));
    std::vector<char*> argv;
    // The pointers go into the strings of args, so they are taken only once args has stopped
    // growing. The closing null is not counted in the argc passed below.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    const int code = pc_main(static_cast<int>(args.size()), argv.data(), GetParam().program);
    // The whole of stderr is compared, so an extra line from a library fails the case too. EXPECT
    // rather than ASSERT lets the cleanup below run after a mismatch.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), with_dir(GetParam().message));
    EXPECT_EQ(code, GetParam().exit_code);
    for (const char* name : {"full.webm", "full.mp4", "full.mkv", "full.png", "p.png"})
        unlink((temp_dir() + "/" + name).c_str());
    // The empty name stands for the test folder itself. It comes last because rmdir removes only
    // empty folders.
    for (const char* name : {"folder.webm", "folder.png", ""}) rmdir((temp_dir() + "/" + name).c_str());
}

const std::string kVideoFormats =
    "FILE.webm (VP9 and Opus), FILE.mp4 (H.264 and AAC), FILE.mkv (FFV1 and FLAC, lossless)";

// Exit code 2 goes with a command line that is refused, including an output that names a folder; 1
// goes with a file that cannot be made or written, or a poster that was never taken. The names
// become part of the test names, so they must be unique and keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Pc, RecordingFailure,
    ::testing::Values(
        FailureCase{"video_unknown_extension",
                    {"--video", "run.avi"},
                    2,
                    "demo: --video takes " + kVideoFormats + ", not 'run.avi'\n"},
        FailureCase{"video_no_extension",
                    {"--video", "@/webm"},
                    2,
                    "demo: --video takes " + kVideoFormats + ", not '@/webm'\n"},
        FailureCase{"video_extension_of_the_folder",
                    {"--video", "@/folder.webm/run"},
                    2,
                    "demo: --video takes " + kVideoFormats + ", not '@/folder.webm/run'\n"},
        FailureCase{"video_names_a_folder",
                    {"--video", "@/folder.webm"},
                    2,
                    "demo: --video @/folder.webm: is a folder, not a file\n"},
        FailureCase{"video_twice", {"--video", "a.webm", "--video", "b.mkv"}, 2, "demo: --video is given twice\n"},
        FailureCase{
            "poster_not_png", {"--poster", "poster.jpg"}, 2, "demo: --poster takes FILE.png, not 'poster.jpg'\n"},
        FailureCase{"poster_names_a_folder",
                    {"--poster", "@/folder.png"},
                    2,
                    "demo: --poster @/folder.png: is a folder, not a file\n"},
        FailureCase{"video_cannot_be_made",
                    {"--video", "@/no-such-folder/run.webm"},
                    1,
                    "demo: @/no-such-folder/run.webm: No such file or directory\n"},
        FailureCase{"webm_cannot_be_written",
                    {"--video", "@/full.webm"},
                    1,
                    "demo: @/full.webm: cannot write the video (No space left on device)\n"},
        FailureCase{"mp4_cannot_be_written",
                    {"--video", "@/full.mp4"},
                    1,
                    "demo: @/full.mp4: cannot write the video (No space left on device)\n"},
        FailureCase{"lossless_cannot_be_written",
                    {"--video", "@/full.mkv"},
                    1,
                    "demo: @/full.mkv: cannot write the video (No space left on device)\n"},
        FailureCase{"poster_cannot_be_written",
                    {"--poster", "@/full.png"},
                    1,
                    "demo: @/full.png: cannot write the PNG file (No space left on device)\n",
                    reads_the_keyboard},
        FailureCase{"poster_cannot_be_made",
                    {"--poster", "@/no-such-folder/p.png"},
                    1,
                    "demo: @/no-such-folder/p.png: No such file or directory\n",
                    reads_the_keyboard},
        FailureCase{"poster_never_taken",
                    {"--poster", "@/p.png"},
                    1,
                    "demo: no poster @/p.png: the program never read the keyboard (port 60h)\n"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace pc
