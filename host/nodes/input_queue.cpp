/*
 * Keeps unread bytes in one vector behind a read offset: take only advances the offset, and room
 * reclaims the space once everything has been read.
 */
#include "nodes/input_queue.h"

#include <algorithm>
#include <cstring>

namespace pexhost {

size_t InputQueue::take(std::span<uint8_t> out) {
    const size_t n = std::min(out.size(), unread());
    if (n > 0) std::memcpy(out.data(), bytes_.data() + at_, n);
    at_ += n;
    return n;
}

std::span<uint8_t> InputQueue::room(size_t n) {
    if (empty()) {
        bytes_.clear();
        at_ = 0;
    }
    room_at_ = bytes_.size();
    bytes_.resize(room_at_ + n);
    return {bytes_.data() + room_at_, n};
}

void InputQueue::keep(size_t count) { bytes_.resize(room_at_ + std::min(count, bytes_.size() - room_at_)); }

size_t InputQueue::append(std::span<const uint8_t> bytes, size_t capacity) {
    // The inner min stops the unsigned subtraction from wrapping: with 12 unread and a capacity of
    // 10, it gives 10 - 10 = 0.
    const size_t taken = std::min(bytes.size(), capacity - std::min(unread(), capacity));
    std::span<uint8_t> into = room(taken);
    if (taken > 0) std::memcpy(into.data(), bytes.data(), taken);
    return taken;
}

}  // namespace pexhost
