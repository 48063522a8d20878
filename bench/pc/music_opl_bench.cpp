// The OPL path's CPU per second of sound: the HSC player on the emulated PC
// (INT 1Ch tick, register writes through the AdLib ports, the OPL emulator
// rendering in step with the virtual clock, a WAV written) against adplay
// rendering the same module with the same emulator (Nuked OPL3) in this run.
// Prints figures; asserts nothing. Target: ratio under 1.3.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench_music_machine.h"
#include "sound/adlib.h"

extern char** environ;

namespace {

double cpu_seconds_self() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double rusage_seconds(const rusage& r) {
    return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
}

long file_bytes(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

constexpr long kWavHeaderBytes = 44;

struct Figure {
    double cpu_s = 0;
    double sound_s = 0;
    double per_sound_second() const { return sound_s > 0 ? cpu_s / sound_s : 0; }
};

// adplay once through the song (-o) to a WAV file, Nuked core, our rate.
bool run_adplay(const std::string& module, const std::string& wav, Figure& f) {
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
    if (spawned != 0) return false;
    int status = 0;
    rusage r{};
    if (wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    f.cpu_s = rusage_seconds(r);
    f.sound_s = (file_bytes(wav) - kWavHeaderBytes) / (4.0 * pc::kSoundRateHz);
    return f.sound_s > 0;
}

}  // namespace

int main() {
    char dir_template[] = "/tmp/bench_music_XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (!dir) return 1;
    const std::string module_path = std::string(dir) + "/module.hsc";
    const std::string adplay_wav = std::string(dir) + "/adplay.wav";
    const std::string player_wav = std::string(dir) + "/player.wav";

    const std::vector<uint8_t> module = bench_music::module_bytes();
    if (FILE* f = std::fopen(module_path.c_str(), "wb")) {
        std::fwrite(module.data(), 1, module.size(), f);
        std::fclose(f);
    }
    std::printf(
        "bench_music_opl: module %zu bytes (%s), %u Hz, Nuked OPL3 in both (adplay: stereo, the only form it renders "
        "Nuked in; the PC: mono)\n",
        module.size(), bench_music::module_name(), pc::kSoundRateHz);

    std::fflush(stdout);
    Figure adplay;
    if (!run_adplay(module_path, adplay_wav, adplay)) {
        std::printf("adplay did not run\n");
        return 1;
    }
    Figure player;
    const double before = cpu_seconds_self();
    player.sound_s = bench_music::play_on_pc(module.data(), module.size(), adplay.sound_s, player_wav);
    player.cpu_s = cpu_seconds_self() - before;

    std::printf("  adplay:        %7.2f s of sound in %6.3f s CPU: %6.2f ms CPU per s of sound (%5.1fx real time)\n",
                adplay.sound_s, adplay.cpu_s, 1e3 * adplay.per_sound_second(), adplay.sound_s / adplay.cpu_s);
    std::printf("  player on pc:  %7.2f s of sound in %6.3f s CPU: %6.2f ms CPU per s of sound (%5.1fx real time)\n",
                player.sound_s, player.cpu_s, 1e3 * player.per_sound_second(), player.sound_s / player.cpu_s);
    std::printf("  ratio player/adplay: %.3f (target under 1.3)\n",
                player.per_sound_second() / adplay.per_sound_second());

    std::remove(module_path.c_str());
    std::remove(adplay_wav.c_str());
    std::remove(player_wav.c_str());
    rmdir(dir);
    return 0;
}
