/*
 * Turns a 16-bit handler's offset into a plain function pointer the host can call. Each native
 * function is compiled for one entry of a table shared by all Machines; native_handler binds a
 * Machine and an offset to an entry, and key codes pass through it to call_handler until
 * release_handlers empties it.
 */
#include "pex/dos_pex_handlers.h"

#include <array>
#include <string>
#include <utility>

#include "pex/dos_pex_machine.h"

namespace pexhost::dos_pex {
namespace {

struct HandlerSlot {
    DosPex::Machine* owner = nullptr;
    uint32_t offset = 0;
};
HandlerSlot g_handler_slots[kHandlerSlots];

template <size_t N>
int16_t handler_in_slot(int16_t code) {
    const HandlerSlot& slot = g_handler_slots[N];
    // A pointer the host still holds after the release finds no owner and answers 0.
    return slot.owner ? slot.owner->call_handler(slot.offset, code) : 0;
}
template <size_t... N>
constexpr std::array<PexKeyHandler, sizeof...(N)> handler_functions(std::index_sequence<N...>) {
    return {handler_in_slot<N>...};
}
constexpr std::array<PexKeyHandler, kHandlerSlots> kHandlerFunctions =
    handler_functions(std::make_index_sequence<kHandlerSlots>());

}  // namespace

PexKeyHandler native_handler(DosPex::Machine& owner, uint32_t offset) {
    if (offset == 0) return nullptr;
    size_t free_slot = kHandlerSlots;
    // The search goes on past a free slot, as another Machine's release can leave a gap before the
    // slot that already holds this pair.
    for (size_t k = 0; k < kHandlerSlots; ++k) {
        if (g_handler_slots[k].owner == &owner && g_handler_slots[k].offset == offset) return kHandlerFunctions[k];
        if (!g_handler_slots[k].owner && free_slot == kHandlerSlots) free_slot = k;
    }
    if (free_slot == kHandlerSlots) {
        owner.report("installed more key handlers than pexhost keeps (" + std::to_string(kHandlerSlots) + "): ignored");
        return nullptr;
    }
    g_handler_slots[free_slot] = {&owner, offset};
    return kHandlerFunctions[free_slot];
}

void release_handlers(const DosPex::Machine* owner) {
    for (HandlerSlot& slot : g_handler_slots)
        if (slot.owner == owner) slot = HandlerSlot{};
}

}  // namespace pexhost::dos_pex
