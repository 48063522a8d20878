#include "libadplug_hsc.h"

#include <adplug/fprovide.h>
#include <binstr.h>

#include <cstdlib>
#include <new>
#include <string>

namespace music_test {

namespace {
// Serves the one module it holds under any name ending in ".hsc".
class ModuleProvider : public CFileProvider {
public:
    ModuleProvider(const uint8_t* module, size_t bytes) : module_(module), bytes_(bytes) {}
    binistream* open(std::string) const override {
        return new binisstream(const_cast<uint8_t*>(module_), bytes_);  // only read through
    }
    void close(binistream* stream) const override { delete stream; }

private:
    const uint8_t* module_;
    size_t bytes_;
};
}  // namespace

// ChscPlayer leaves part of its state (the 0xB0 shadows, the slides) to the
// memory it is given; built in zeroed memory it starts as ours does.
LibadplugHsc::LibadplugHsc(Copl& opl, const uint8_t* module, size_t bytes)
    : storage_(std::calloc(1, sizeof(ChscPlayer))), player_(new (storage_) ChscPlayer(&opl)) {
    loaded_ = player_->load("module.hsc", ModuleProvider(module, bytes));
}

LibadplugHsc::~LibadplugHsc() {
    player_->~ChscPlayer();
    std::free(storage_);
}

}  // namespace music_test
