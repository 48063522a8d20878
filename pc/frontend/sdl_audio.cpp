/*
 * Plays 16-bit sound by queueing it to an SDL device that starts paused. After open, the sink
 * calls sink_write for each rendered block, and the first call queues the lead of silence and
 * starts playback. Every write then measures the queue and pads it or trims the new block, so the
 * delay stays within bounds.
 */
#include "frontend/sdl_audio.h"

#include <SDL2/SDL.h>

#include <iterator>

#include "frontend/quiet_stderr.h"
#include "sound/adlib.h"

namespace pc {

namespace {
// Multiplies before dividing, as whole seconds would round to 0: at 48 kHz, 20 ms gives 960
// frames.
constexpr uint64_t frames_of(Nanoseconds ns) { return ns * kSoundRateHz / kNsPerSecond; }
constexpr double kMsPerFrame = 1000.0 / kSoundRateHz;
constexpr uint32_t kBytesPerFrame = sizeof(int16_t) * kSoundChannels;
}  // namespace

bool SdlAudio::open(std::string& error) {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kSoundRateHz);
    want.format = AUDIO_S16SYS;
    want.channels = kSoundChannels;
    want.samples = kAudioDeviceFrames;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to what the device takes
    if (device_ == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

void SdlAudio::close() {
    // Makes a second close harmless, as when the destructor follows an explicit one, and keeps the
    // subsystem quit paired with open's init.
    if (!device_) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    started_ = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::queue_silence(uint64_t frames) {
    static const int16_t kSilence[1024] = {};
    while (frames > 0) {
        const uint64_t n = frames < std::size(kSilence) ? frames : std::size(kSilence);
        SDL_QueueAudio(device_, kSilence, static_cast<uint32_t>(n * kBytesPerFrame));
        frames -= n;
    }
}

void SdlAudio::sink_write(void* self, const int16_t* samples, size_t frames) {
    auto& a = *static_cast<SdlAudio*>(self);
    if (!a.device_) return;
    const uint64_t lead = frames_of(kAudioLeadNs);
    if (!a.started_) {
        a.queue_silence(lead);
        SDL_PauseAudioDevice(a.device_, 0);
        a.started_ = true;
    }
    uint64_t queued = SDL_GetQueuedAudioSize(a.device_) / kBytesPerFrame;
    const double queued_ms = static_cast<double>(queued) * kMsPerFrame;
    AudioStats& s = a.stats_;
    if (s.writes == 0 || queued_ms < s.queue_ms_min) s.queue_ms_min = queued_ms;
    if (queued_ms > s.queue_ms_max) s.queue_ms_max = queued_ms;
    s.queue_ms_sum += queued_ms;
    ++s.writes;
    // At 48 kHz a queue of 100 frames is below 192, so 860 frames of silence go in ahead of the
    // block.
    if (queued < frames_of(kAudioLowNs)) {
        a.queue_silence(lead - queued);
        s.silence_frames += lead - queued;
    } else if (queued > frames_of(kAudioMaxQueueNs)) {
        // Only the new block can be cut: with 2400 queued the surplus is 1440, so a block of 800
        // is dropped whole and later writes shed the rest.
        const uint64_t surplus = queued - lead;
        const size_t drop = surplus < frames ? static_cast<size_t>(surplus) : frames;
        samples += drop * kSoundChannels;
        frames -= drop;
        s.dropped_frames += drop;
    }
    if (frames == 0) return;
    SDL_QueueAudio(a.device_, samples, static_cast<uint32_t>(frames * kBytesPerFrame));
    s.frames_queued += frames;
}

}  // namespace pc
