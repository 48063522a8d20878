// A WAV file of 16-bit PCM, mono or stereo: the RIFF header is written with
// sizes of 0 and completed when the file is closed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "sound/sound_sink.h"

namespace pc {

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter() { close(); }

    bool open(const char* path, uint32_t rate_hz, int channels);  // false: cannot create
    void write(const int16_t* samples, size_t frames);
    bool close();  // completes the header; false: a write failed
    bool is_open() const { return file_ != nullptr; }
    uint64_t frames_written() const { return frames_; }

    SoundSink sink() { return SoundSink{sink_write, this}; }

private:
    static void sink_write(void* self, const int16_t* samples, size_t frames);

    std::FILE* file_ = nullptr;
    int channels_ = 1;
    uint64_t frames_ = 0;
    bool failed_ = false;
};

}  // namespace pc
