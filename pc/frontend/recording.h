// What a run records for the user, in the window as headless: the frame
// trace, shots, frame files and the WAV file of the options.
//
//   --trace FILE   one line a displayed frame:
//                  F<frame> t=<ms> start=<start address> preset=<preset row scan> split=<line compare>
//                  t is the moment of its first line in virtual milliseconds
//                  with three decimals; the values are those it was shown
//                  with, the line compare as at its first line.
//   --shot MS:FILE.png   the frame on view at virtual time MS: the last one
//                  whose first line began at or before MS (also after the
//                  program has ended, while the run goes on); a shot the run
//                  never reached is an error.
//   --frames DIR   every displayed frame as DIR/<frame, 6 digits>.png.
//   --wav FILE     the sound, as the AdLib renders it.
//   --video FILE   every displayed frame while the program runs, with the
//                  sound (record/video_file.h); headless on a terminal, a
//                  progress line.
//   --poster FILE.png   the whole text screen (record/poster.h) at the end
//                  of the first frame in which port 60h has been read: the
//                  viewer first reads it once its palette has faded in and
//                  the release screen stands at its top row. A program
//                  that never reads it makes no poster, which is an error.
// Every write and close is checked; the first failure is reported in one
// line, ends the program (when a PC is given) and makes the run fail.
#pragma once

#include <string>
#include <vector>

#include "files/wav_writer.h"
#include "frontend/options.h"
#include "pc.h"
#include "record/export_progress.h"
#include "record/video_file.h"

namespace pc {

class Recording {
public:
    // pc, if given, is asked to end the program at the first failure (a run
    // that cannot record what was asked of it is not worth going on); the
    // poster and the video's sound need it.
    explicit Recording(const PcOptions& options, Pc* pc = nullptr);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Opens the files; false (reported) when one cannot be made.
    bool open();
    // Frames for the trace, shots and frame files; nullptr when none is wanted.
    const FrameSink* frame_sink() const;
    // The sound: written to the WAV file (if any), then passed on to next.
    SoundSink sound_sink(SoundSink next);
    bool wants_sound() const { return !wav_path_.empty() || !video_path_.empty(); }

    void program_ended() { program_running_ = false; }
    bool shots_pending() const;
    bool failed() const { return failed_; }
    // Closes everything; reports shots never taken (the run ended at end)
    // and failed writes. False when anything failed.
    bool finish(Nanoseconds end);

private:
    struct PendingShot {
        Nanoseconds at = 0;
        std::string path;
        bool taken = false;
    };
    static bool begin(void* self, const FrameInfo& f);
    static void end(void* self, const FrameInfo& f, const uint32_t* pixels);
    static void sound(void* self, const int16_t* samples, size_t frames);
    bool shot_in(const PendingShot& s, const FrameInfo& f) const;
    void fail(const std::string& message);

    void write_video_frame(const FrameInfo& f, const uint32_t* pixels);

    std::string trace_path_, frames_dir_, wav_path_, video_path_, poster_path_;
    std::vector<PendingShot> shots_;
    FrameSink sink_;
    std::FILE* trace_ = nullptr;
    WavWriter wav_;
    SoundSink next_sound_;
    VideoFile video_;
    ExportProgress progress_;
    bool poster_taken_ = false;
    Pc* pc_;
    Machine* machine_;
    bool program_running_ = true;
    bool failed_ = false;
};

// Ends the program at a virtual time with kTimeLimitExitCode.
class TimeLimit {
public:
    // seconds 0: no limit.
    TimeLimit(Machine& machine, double seconds);
    ~TimeLimit();
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;
    bool reached() const { return reached_; }
    bool before_limit() const;  // virtual time is still inside the limit
    // Reports that the limit ended the run, if it did.
    void report() const;

private:
    static void on_limit(void* self, Nanoseconds);
    Machine& machine_;
    double seconds_;
    Nanoseconds limit_ = 0;
    int event_ = -1;
    bool reached_ = false;
};

constexpr int kTimeLimitExitCode = 124;  // as timeout(1) ends a command

}  // namespace pc
