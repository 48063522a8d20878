// A caller line over two file descriptors: the local terminal, or a pipe
// when standard input is not a terminal. End of input ends the call (what
// is shown until then is still written); a closed reader stops the output.
#pragma once

#include <vector>

#include "caller_line.h"

namespace pexhost {

class FdLine : public CallerLine {
public:
    FdLine(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

    int read(std::span<uint8_t> buffer, int timeout_ms) override;
    void write(std::span<const uint8_t> bytes) override;
    void flush() override;
    // A script's input may end while its reader still reads: the call is
    // over once its last keys are used up (read() says so), but what a
    // door or a screen shows until then still reaches the reader.
    bool connected() const override { return !output_broken_; }

private:
    int in_fd_;
    int out_fd_;
    bool input_ended_ = false;
    bool output_broken_ = false;
    std::vector<uint8_t> queued_;
};

}  // namespace pexhost
