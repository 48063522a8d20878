// The caller's bytes a line has taken from its socket and the session has
// not read yet, in order. Bytes read are dropped from the front before the
// queue grows, so a line that takes only when the queue is empty, or takes
// up to a capacity, holds no more than that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pexhost {

class InputQueue {
public:
    bool empty() const { return at_ == bytes_.size(); }
    size_t unread() const { return bytes_.size() - at_; }

    // Moves up to out.size() of the oldest bytes to out; returns how many.
    size_t take(std::span<uint8_t> out);

    // Room for up to n more bytes at the end, for a decoder that writes
    // them in place; keep(count) then keeps the first count of them.
    std::span<uint8_t> room(size_t n);
    void keep(size_t count);

    // Appends as many of bytes as leave at most capacity unread; returns
    // how many it took (the rest stay with the sender).
    size_t append(std::span<const uint8_t> bytes, size_t capacity);

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;       // the first unread byte
    size_t room_at_ = 0;  // where the room last given starts
};

}  // namespace pexhost
