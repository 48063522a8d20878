#include "frontend/headless.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/key_script.h"
#include "files/png_writer.h"
#include "files/wav_writer.h"

namespace pc {

namespace {

struct PendingShot {
    Nanoseconds at = 0;
    std::string path;
    bool taken = false;
};

class HeadlessOutputs {
public:
    HeadlessOutputs(const PcOptions& options) : frames_dir_(options.frames_dir) {
        for (const Shot& s : options.shots) shots_.push_back(PendingShot{s.at_ms * kNsPerMs, s.path, false});
        sink_ = FrameSink{begin, end, this};
    }
    ~HeadlessOutputs() {
        if (trace_) std::fclose(trace_);
    }

    bool open_trace(const std::string& path) {
        trace_ = std::fopen(path.c_str(), "w");
        if (!trace_) fail(path + ": " + std::strerror(errno));
        return trace_ != nullptr;
    }
    const FrameSink* sink() const { return &sink_; }
    void program_ended() { program_running_ = false; }
    bool shots_pending() const {
        for (const PendingShot& s : shots_)
            if (!s.taken) return true;
        return false;
    }
    bool failed() const { return failed_; }
    void report_missed_shots(Nanoseconds end) const {
        for (const PendingShot& s : shots_)
            if (!s.taken)
                std::fprintf(stderr, "pc: no shot %s: the run ended at %" PRIu64 " ms, before %" PRIu64 " ms\n",
                             s.path.c_str(), end / kNsPerMs, s.at / kNsPerMs);
    }

private:
    static Nanoseconds next_frame_ns(const FrameInfo& f) {
        return vga::ns_at_dot((f.number + 1) * vga::kDotsPerFrame);
    }
    bool shot_in(const PendingShot& s, const FrameInfo& f) const {
        return !s.taken && s.at >= f.start_ns && s.at < next_frame_ns(f);
    }

    static bool begin(void* self, const FrameInfo& f) {
        auto& o = *static_cast<HeadlessOutputs*>(self);
        if (o.program_running_ && !o.frames_dir_.empty()) return true;
        for (const PendingShot& s : o.shots_)
            if (o.shot_in(s, f)) return true;
        return false;
    }

    static void end(void* self, const FrameInfo& f, const uint32_t* pixels) {
        auto& o = *static_cast<HeadlessOutputs*>(self);
        if (o.program_running_ && o.trace_) {
            std::fprintf(o.trace_, "F%" PRIu64 " t=%" PRIu64 ".%03" PRIu64 " start=%u preset=%u split=%u\n", f.number,
                         f.start_ns / kNsPerMs, f.start_ns % kNsPerMs / 1000, f.start_address, f.preset_row_scan,
                         f.line_compare);
        }
        if (!pixels) return;
        std::string error;
        if (o.program_running_ && !o.frames_dir_.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "/%06" PRIu64 ".png", f.number);
            if (!write_png(o.frames_dir_ + name, pixels, kScreenWidth, kScreenHeight, error)) o.fail(error);
        }
        for (PendingShot& s : o.shots_) {
            if (!o.shot_in(s, f)) continue;
            s.taken = true;
            if (!write_png(s.path, pixels, kScreenWidth, kScreenHeight, error)) o.fail(error);
        }
    }

    void fail(const std::string& message) {
        if (!failed_) std::fprintf(stderr, "pc: %s\n", message.c_str());
        failed_ = true;
    }

    FrameSink sink_;
    std::string frames_dir_;
    std::vector<PendingShot> shots_;
    std::FILE* trace_ = nullptr;
    bool program_running_ = true;
    bool failed_ = false;
};

struct TimeLimit {
    Machine* machine = nullptr;
    bool reached = false;
    static void on_limit(void* self, Nanoseconds) {
        auto& t = *static_cast<TimeLimit*>(self);
        t.reached = true;
        t.machine->request_exit(kTimeLimitExitCode);
    }
};

}  // namespace

int run_headless(Pc& pc, const PcOptions& options, int (*program)(int, char**), int argc, char** argv) {
    HeadlessOutputs outputs(options);
    if (!options.trace_path.empty() && !outputs.open_trace(options.trace_path)) return 1;
    if (!options.frames_dir.empty() && mkdir(options.frames_dir.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "pc: %s: %s\n", options.frames_dir.c_str(), std::strerror(errno));
        return 1;
    }
    if (!options.trace_path.empty() || !options.frames_dir.empty() || !options.shots.empty())
        pc.vga.set_frame_sink(outputs.sink());

    KeyScript keys;
    if (!options.keys.empty()) {
        std::string error;
        if (!keys.parse(options.keys.c_str(), error)) {
            std::fprintf(stderr, "pc: --keys: %s\n", error.c_str());
            return 2;
        }
        keys.play(pc.machine, pc.keyboard);
    }
    WavWriter wav;
    if (!options.wav_path.empty()) {
        if (!wav.open(options.wav_path.c_str(), kSoundRateHz, kSoundChannels)) {
            std::fprintf(stderr, "pc: %s: %s\n", options.wav_path.c_str(), std::strerror(errno));
            return 1;
        }
        pc.adlib.set_sink(wav.sink());
    }

    const Nanoseconds limit = static_cast<Nanoseconds>(options.max_seconds * static_cast<double>(kNsPerSecond));
    TimeLimit time_limit{&pc.machine, false};
    const int limit_event = pc.machine.add_event(TimeLimit::on_limit, &time_limit);
    pc.machine.arm_event(limit_event, limit);

    int code = run_program(pc.machine, program, argc, argv);
    outputs.program_ended();
    if (time_limit.reached)
        std::fprintf(stderr, "pc: the program was stopped at the time limit of %g virtual seconds\n", options.max_seconds);
    // The last screen stays on view for shots taken after the program.
    while (outputs.shots_pending() && pc.machine.now() < limit) pc.machine.advance(kNsPerMs);
    outputs.report_missed_shots(pc.machine.now());
    pc.vga.set_frame_sink(nullptr);
    pc.machine.cancel_event(limit_event);

    if (wav.is_open()) {
        pc.adlib.update();
        pc.adlib.set_sink(SoundSink{});
        if (!wav.close()) {
            std::fprintf(stderr, "pc: %s: cannot write the sound\n", options.wav_path.c_str());
            code = 1;
        }
    }
    if (outputs.failed()) code = 1;
    return code;
}

}  // namespace pc
