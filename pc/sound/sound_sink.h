// Where the emulated PC's sound goes: a WAV file, the SDL audio queue, a
// test's recorder. Samples are signed 16-bit, `channels` interleaved.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

struct SoundSink {
    void (*write)(void* context, const int16_t* samples, size_t frames) = nullptr;
    void* context = nullptr;
};

}  // namespace pc
