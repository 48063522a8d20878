/*
 * Input is polled and read straight into the given buffer, while output gathers in a queue that
 * only flush() writes out; each direction has its own flag that, once set, stays set.
 */
#include "console/fd_line.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace pexhost {

int FdLine::read(std::span<uint8_t> buffer, int timeout_ms) {
    if (input_ended_) return -1;
    if (buffer.empty()) return 0;
    pollfd p{in_fd_, POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
    if (ready < 0 && errno == EINTR) return 0;
    if (ready == 0) return 0;
    // On a hangup poll() also reports ready, and read() then returns 0, which ends the input
    // below.
    const ssize_t n = ready < 0 ? -1 : ::read(in_fd_, buffer.data(), buffer.size());
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    input_ended_ = true;  // end of input: the caller has hung up
    return -1;
}

void FdLine::write(std::span<const uint8_t> bytes) {
    if (!output_broken_) queued_.insert(queued_.end(), bytes.begin(), bytes.end());
}

void FdLine::flush() {
    size_t done = 0;
    while (!output_broken_ && done < queued_.size()) {
        const ssize_t n = ::write(out_fd_, queued_.data() + done, queued_.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // Full non-blocking output: wait up to 100 ms for room, then retry the same bytes.
            pollfd p{out_fd_, POLLOUT, 0};
            poll(&p, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            output_broken_ = true;  // the reader has gone (EPIPE)
        }
    }
    // Once output is broken, this drops the unsent rest too.
    queued_.clear();
}

}  // namespace pexhost
