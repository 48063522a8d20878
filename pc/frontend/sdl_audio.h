// The PC's sound out through an SDL audio device, fed by SDL_QueueAudio as
// the machine renders it (no audio thread of our own).
//
// The machine runs up to a frame ahead of the wall clock, so the queue
// holds kAudioLeadNs of sound plus what the machine has rendered ahead.
// Should the queue ever run low (the host fell behind), it is topped up
// with silence before it runs dry; should it grow past kAudioMaxQueueNs
// (the sound card's clock is slower than the wall clock), the surplus is
// dropped. Either keeps the delay under kAudioMaxQueueNs + the device buffer.
#pragma once

#include <SDL2/SDL_audio.h>

#include <cstdint>
#include <string>

#include "core/machine.h"
#include "sound/sound_sink.h"

namespace pc {

constexpr Nanoseconds kAudioLeadNs = 20 * kNsPerMs;      // silence queued before the first sound
constexpr Nanoseconds kAudioLowNs = 4 * kNsPerMs;        // below this, top up to the lead
constexpr Nanoseconds kAudioMaxQueueNs = 45 * kNsPerMs;  // above this, drop down to the lead
constexpr uint16_t kAudioDeviceFrames = 240;             // the device's own buffer: 5 ms at 48 kHz

struct AudioStats {
    uint64_t frames_queued = 0;
    uint64_t silence_frames = 0;  // topped up after the start (the host fell behind)
    uint64_t dropped_frames = 0;
    uint64_t writes = 0;
    double queue_ms_min = 0, queue_ms_max = 0, queue_ms_sum = 0;  // queued sound seen at each write
};

class SdlAudio {
public:
    SdlAudio() = default;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;
    ~SdlAudio() { close(); }

    // Opens the default device for kSoundRateHz mono 16-bit. false: no
    // audio device, error says why in a few words.
    bool open(std::string& error);
    void close();
    SoundSink sink() { return SoundSink{sink_write, this}; }
    const AudioStats& stats() const { return stats_; }

private:
    static void sink_write(void* self, const int16_t* samples, size_t frames);
    void queue_silence(uint64_t frames);

    SDL_AudioDeviceID device_ = 0;
    bool started_ = false;
    AudioStats stats_;
};

}  // namespace pc
