// CPU per second of sound: kestraline headless with its WAV written while
// the user reads (no keys, the music playing) against adplay rendering the
// same module once through with the same emulator (Nuked OPL3) at the same
// rate, the outside reference. Interleaved round by round; prints each
// one's milliseconds of CPU per second of sound (min/median/max over the
// rounds) and the ratio of the medians. Asserts nothing. Target: <= 1.0.
//
//   bench_viewer_sound [ROUNDS]   (default 3)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "assets.h"
#include "frontend/headless.h"
#include "frontend/options.h"
#include "pc.h"
#include "pc_io.h"
#include "series.h"
#include "sound/adlib.h"

extern char** environ;

namespace {

constexpr long kWavHeaderBytes = 44;

double cpu_seconds_self() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long file_bytes(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// ms of CPU per second of sound, or a negative number when adplay did not run.
double adplay(const std::string& module, const std::string& wav, double& sound_s) {
    const std::string rate = std::to_string(pc::kSoundRateHz);
    std::vector<std::string> args = {"adplay", "-q", "-o",      "-e",       "nuked", "-O", "disk",
                                     "-d",     wav,  "--16bit", "--stereo", "-f",    rate, module};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // adplay names the song on stdout and stderr; its exit status says enough.
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "adplay", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    rusage r{};
    if (wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const double cpu = static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                       static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    sound_s = static_cast<double>(file_bytes(wav) - kWavHeaderBytes) / (4.0 * pc::kSoundRateHz);  // 16-bit stereo
    return sound_s > 0 ? 1e3 * cpu / sound_s : -1;
}

// The same for kestraline over `seconds` of viewing.
double viewer(const std::string& wav, double seconds) {
    pc::Pc pc;
    pc::PcOptions options;
    options.headless = true;
    options.max_seconds = seconds;
    options.wav_path = wav;
    char name[] = "KESTRALINE";
    char* argv[] = {name, nullptr};
    const double before = cpu_seconds_self();
    pc::run_headless(pc, options, dos_main, 1, argv);
    const double cpu = cpu_seconds_self() - before;
    const double sound_s = static_cast<double>(file_bytes(wav) - kWavHeaderBytes) / (2.0 * pc::kSoundRateHz);  // mono
    return sound_s > 0 ? 1e3 * cpu / sound_s : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    char dir_template[] = "/tmp/bench_sound_XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (!dir || rounds < 1) {
        std::fprintf(stderr, "usage: bench_viewer_sound [ROUNDS]\n");
        return 2;
    }
    const std::string module = std::string(dir) + "/kestraline.hsc", adplay_wav = std::string(dir) + "/adplay.wav",
                      viewer_wav = std::string(dir) + "/viewer.wav";
    if (FILE* f = std::fopen(module.c_str(), "wb")) {
        std::fwrite(hsc_module, 1, HSC_MODULE_BYTES, f);
        std::fclose(f);
    }
    Series ours, reference;
    double sound_s = 0;
    for (int r = 0; r < rounds; ++r) {
        const double a = adplay(module, adplay_wav, sound_s);
        if (a < 0) {
            std::printf("bench_viewer_sound: adplay did not run\n");
            break;
        }
        reference.v.push_back(a);
        ours.v.push_back(viewer(viewer_wav, sound_s));  // as long as adplay's once through
    }
    for (const std::string& f : {module, adplay_wav, viewer_wav}) std::remove(f.c_str());
    rmdir(dir);
    if (reference.v.empty()) return 1;
    std::printf("CPU per second of sound, %.1f s of sound at %u Hz, Nuked OPL3 in both, %d interleaved rounds:\n",
                sound_s, pc::kSoundRateHz, rounds);
    std::printf("  kestraline --headless --wav: %6.2f / %6.2f / %6.2f ms (min / median / max)\n", ours.at(0),
                ours.at(1), ours.at(2));
    std::printf("  adplay -e nuked:             %6.2f / %6.2f / %6.2f ms\n", reference.at(0), reference.at(1),
                reference.at(2));
    std::printf("  ratio of the medians: %.2f (target <= 1.0)\n", ours.at(1) / reference.at(1));
    return 0;
}
