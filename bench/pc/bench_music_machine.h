// The PC that bench_music_opl plays the module on, and the module itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench_music {

std::vector<uint8_t> module_bytes();
const char* module_name();

// Runs music_start, then `seconds` of virtual time, then music_stop, with the
// sound written to wav_path. Returns the seconds of sound written.
double play_on_pc(const uint8_t* module, size_t module_bytes, double seconds, const std::string& wav_path);

}  // namespace bench_music
