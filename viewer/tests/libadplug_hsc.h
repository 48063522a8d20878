// libadplug's HSC player (ChscPlayer) on a module in memory, as the
// reference our player is compared and timed against.
#pragma once

#include <adplug/hsc.h>

#include <cstddef>
#include <cstdint>

class Copl;

namespace music_test {

class LibadplugHsc {
public:
    // Loads the module of `bytes` bytes (copied by libadplug) onto `opl`.
    LibadplugHsc(Copl& opl, const uint8_t* module, size_t bytes);
    ~LibadplugHsc();
    LibadplugHsc(const LibadplugHsc&) = delete;
    LibadplugHsc& operator=(const LibadplugHsc&) = delete;

    bool loaded() const { return loaded_; }
    void update() { player_->update(); }

private:
    void* storage_;
    ChscPlayer* player_;
    bool loaded_;
};

}  // namespace music_test
