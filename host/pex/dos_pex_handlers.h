// A 16-bit key handler as a native PexKeyHandler the host can store: a
// fixed set of native functions, each bound to one (run, handler offset)
// and calling back into that run's Machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pex/dos_pex.h"

namespace pexhost::dos_pex {

constexpr size_t kHandlerSlots = 16;  // native handlers bound to a 16-bit one over all runs; more are refused

// The native function for the handler at offset in owner's code segment
// (nullptr for 0, and, reported, when every slot is taken).
PexKeyHandler native_handler(DosPex::Machine& owner, uint32_t offset);
// Gives back every slot owner holds.
void release_handlers(const DosPex::Machine* owner);

}  // namespace pexhost::dos_pex
