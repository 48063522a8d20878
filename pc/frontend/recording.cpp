/*
 * Writes a run's trace, pictures, sound and video while the machine produces them. For each frame,
 * begin says whether its picture is needed and end does the writing; sound goes to the files and
 * then on to the next sink. Every failure goes through fail(), which keeps the first and asks the
 * machine to stop. open() has to come before the first frame, and program_ended() before finish(),
 * which closes the files and settles the result. TimeLimit is separate: a machine event that
 * requests the exit at a set virtual time.
 */
#include "frontend/recording.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "files/png_writer.h"
#include "frontend/report.h"
#include "record/poster.h"

namespace pc {

namespace {
constexpr int kRecordingFailedExitCode = 1;
// Counted from the frame number, taking frame n to begin at dot n * kDotsPerFrame, so frame 9 ends
// where dot 10 * kDotsPerFrame begins.
Nanoseconds next_frame_ns(const FrameInfo& f) { return vga::ns_at_dot((f.number + 1) * vga::kDotsPerFrame); }
}  // namespace

Recording::Recording(const PcOptions& options, Pc* pc)
    : trace_path_(options.trace_path),
      frames_dir_(options.frames_dir),
      wav_path_(options.wav_path),
      video_path_(options.video_path),
      poster_path_(options.poster_path),
      progress_(options.headless),
      pc_(pc),
      machine_(pc ? &pc->machine : nullptr) {
    for (const Shot& s : options.shots) shots_.push_back(PendingShot{s.at_ms * kNsPerMs, s.path, false});
    // The sink carries this object's address, so the Recording must outlive its use by the video
    // card.
    sink_ = FrameSink{begin, end, this};
}

Recording::~Recording() {
    // Reached only when finish() did not run; finish() clears trace_, which prevents a second
    // fclose.
    if (trace_) std::fclose(trace_);
}

bool Recording::open() {
    if (!trace_path_.empty()) {
        trace_ = std::fopen(trace_path_.c_str(), "w");
        if (!trace_) {
            fail(trace_path_ + ": " + std::strerror(errno));
            return false;
        }
    }
    if (!frames_dir_.empty() && mkdir(frames_dir_.c_str(), 0777) != 0 && errno != EEXIST) {
        fail(frames_dir_ + ": " + std::strerror(errno));
        return false;
    }
    if (!wav_path_.empty() && !wav_.open(wav_path_.c_str(), kSoundRateHz, kSoundChannels)) {
        fail(wav_path_ + ": " + std::strerror(errno));
        return false;
    }
    VideoFormat format;
    std::string error;
    if (!video_path_.empty() && video_format_of(video_path_, format) &&
        !video_.open(video_path_, format, kScreenWidth, kScreenHeight, kSoundRateHz, machine_ ? machine_->now() : 0,
                     error)) {
        fail(error);
        return false;
    }
    return true;
}

// A WAV file alone needs no frames. The trace and the poster do need the sink, though neither uses
// the pixels.
const FrameSink* Recording::frame_sink() const {
    return trace_path_.empty() && frames_dir_.empty() && shots_.empty() && video_path_.empty() && poster_path_.empty()
               ? nullptr
               : &sink_;
}

SoundSink Recording::sound_sink(SoundSink next) {
    next_sound_ = next;
    return SoundSink{sound, this};
}

void Recording::sound(void* self, const int16_t* samples, size_t frames) {
    auto& r = *static_cast<Recording*>(self);
    if (r.wav_.is_open()) r.wav_.write(samples, frames);
    std::string error;
    if (r.video_.is_open() && !r.video_.write_sound(samples, frames, error)) {
        r.fail(error);
        // Closing makes is_open() false, so later samples skip the video. The text close() may
        // leave in error is not used, as the write's failure is already reported.
        r.video_.close(error);
    }
    if (r.next_sound_.write) r.next_sound_.write(r.next_sound_.context, samples, frames);
}

bool Recording::shots_pending() const {
    for (const PendingShot& s : shots_)
        if (!s.taken) return true;
    return false;
}

// The interval is half open, so neighbouring frames don't both take a shot: a frame from 100 ms up
// to 114 ms takes one at 113 ms, but one at 114 ms falls to the next.
bool Recording::shot_in(const PendingShot& s, const FrameInfo& f) const {
    return !s.taken && s.at >= f.start_ns && s.at < next_frame_ns(f);
}

bool Recording::begin(void* self, const FrameInfo& f) {
    auto& r = *static_cast<Recording*>(self);
    // Frame files and video stop with the program, while shots below may still fall due on the
    // held final screen.
    if (r.program_running_ && (!r.frames_dir_.empty() || r.video_.is_open())) return true;
    for (const PendingShot& s : r.shots_)
        if (r.shot_in(s, f)) return true;
    return false;
}

void Recording::end(void* self, const FrameInfo& f, const uint32_t* pixels) {
    auto& r = *static_cast<Recording*>(self);
    // Time is cut, not rounded, to microseconds: 14268571 ns prints as 14.268.
    if (r.program_running_ && r.trace_ &&
        std::fprintf(r.trace_, "F%" PRIu64 " t=%" PRIu64 ".%03" PRIu64 " start=%u preset=%u split=%u\n", f.number,
                     f.start_ns / kNsPerMs, f.start_ns % kNsPerMs / 1000, f.start_address, f.preset_row_scan,
                     f.line_compare) < 0)
        r.fail(r.trace_path_ + ": cannot write the trace (" + std::strerror(errno) + ")");
    std::string error;
    if (!r.poster_taken_ && !r.poster_path_.empty() && r.pc_ && r.pc_->keyboard.data_read()) {
        // Set before writing, so a failed poster is neither tried again nor called missing by
        // finish().
        r.poster_taken_ = true;
        if (!write_poster(r.pc_->vga, r.poster_path_, error)) r.fail(error);
    }
    // Pixels may be null for a frame nobody wanted drawn; the trace and poster above work without
    // them.
    if (!pixels) return;
    if (r.program_running_ && r.video_.is_open()) r.write_video_frame(f, pixels);
    if (r.program_running_ && !r.frames_dir_.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "/%06" PRIu64 ".png", f.number);
        if (!write_png(r.frames_dir_ + name, pixels, kScreenWidth, kScreenHeight, error)) r.fail(error);
    }
    for (PendingShot& s : r.shots_) {
        if (!r.shot_in(s, f)) continue;
        // Marked even if the write fails, so finish() doesn't also count the shot as never
        // reached.
        s.taken = true;
        if (!write_png(s.path, pixels, kScreenWidth, kScreenHeight, error)) r.fail(error);
    }
}

void Recording::write_video_frame(const FrameInfo& f, const uint32_t* pixels) {
    std::string error;
    if (!video_.write_frame(f.number, pixels, error)) {
        fail(error);
        video_.close(error);  // nothing more goes to a file that failed
        return;
    }
    // Progress is given as the end of the frame just written, one frame length after its start.
    progress_.update(f.start_ns + vga::ns_at_dot(vga::kDotsPerFrame));
}

bool Recording::finish(Nanoseconds end) {
    for (const PendingShot& s : shots_) {
        if (s.taken) continue;
        char line[64];
        std::snprintf(line, sizeof line, ": the run ended at %" PRIu64 " ms, before %" PRIu64 " ms", end / kNsPerMs,
                      s.at / kNsPerMs);
        fail("no shot " + s.path + line);
    }
    if (trace_) {
        // fflush brings out errors still hidden in the buffer, and ferror recalls those of earlier
        // writes. errno is saved next because fclose may change it; the message uses the saved
        // value unless only the close failed.
        const bool written = std::fflush(trace_) == 0 && !std::ferror(trace_);
        const int saved = errno;
        const bool closed = std::fclose(trace_) == 0;
        trace_ = nullptr;
        if (!written || !closed)
            fail(trace_path_ + ": cannot write the trace (" + std::strerror(written ? errno : saved) + ")");
    }
    if (wav_.is_open() && !wav_.close()) fail(wav_path_ + ": cannot write the sound");
    std::string error;
    if (video_.is_open() && !video_.close(error)) fail(error);
    progress_.end();
    if (!poster_path_.empty() && !poster_taken_)
        fail("no poster " + poster_path_ + ": the program never read the keyboard (port 60h)");
    return !failed_;
}

// Later failures are dropped silently. Once the program has ended no exit is requested, and
// callers learn of the failure from failed() or finish().
void Recording::fail(const std::string& message) {
    if (failed_) return;
    report(message);
    failed_ = true;
    if (machine_ && program_running_) machine_->request_exit(kRecordingFailedExitCode);
}

TimeLimit::TimeLimit(Machine& machine, double seconds) : machine_(machine), seconds_(seconds) {
    // With no limit event_ stays -1, which the destructor and before_limit() read as nothing
    // armed. Otherwise 1.5 seconds sets limit_ to 1500000000 ns after the present virtual time.
    if (seconds <= 0) return;
    limit_ = machine.now() + static_cast<Nanoseconds>(seconds * static_cast<double>(kNsPerSecond));
    event_ = machine.add_event(on_limit, this);
    machine.arm_event(event_, limit_);
}

TimeLimit::~TimeLimit() {
    if (event_ >= 0) machine_.cancel_event(event_);
}

bool TimeLimit::before_limit() const { return event_ < 0 || machine_.now() < limit_; }

void TimeLimit::on_limit(void* self, Nanoseconds) {
    auto& t = *static_cast<TimeLimit*>(self);
    t.reached_ = true;
    t.machine_.request_exit(kTimeLimitExitCode);
}

void TimeLimit::report() const {
    if (!reached_) return;
    char line[96];
    std::snprintf(line, sizeof line, "the program was stopped at the time limit of %g virtual seconds", seconds_);
    pc::report(line);
}

}  // namespace pc
