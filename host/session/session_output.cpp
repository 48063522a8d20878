// The caller's screen and the transcript: every byte a PEX or the host
// sends goes to the line (as UTF-8 when the terminal wants it) and, raw,
// to the transcript file; both are flushed before every wait for the caller.
#include "session/session_core.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "session/cp437.h"

namespace pexhost {

void Session::send(const void* bytes, size_t count) {
    if (count == 0 || line_lost_) return;
    const auto* data = static_cast<const uint8_t*>(bytes);
    send_to_transcript(data, count);
    if (options_.utf8_output) {
        std::string converted;
        cp437_to_utf8({data, count}, converted);
        line_.write({reinterpret_cast<const uint8_t*>(converted.data()), converted.size()});
    } else {
        line_.write({data, count});
    }
}

void Session::send_to_transcript(const void* bytes, size_t count) {
    if (transcript_ && std::fwrite(bytes, 1, count, transcript_) != count) transcript_failed();
}

void Session::send_text(const char* text) {
    if (text) send(text, std::strlen(text));
}

void Session::flush_output() {
    line_.flush();
    if (transcript_ && std::fflush(transcript_) != 0) transcript_failed();
}

// A full disk does not end the call: it is said once, and the call goes on
// without a transcript.
void Session::transcript_failed() {
    message("cannot write transcript " + options_.transcript_path + ": " + std::strerror(errno) +
            " (the call goes on without it)");
    std::fclose(transcript_);
    transcript_ = nullptr;
}

bool Session::open_transcript() {
    if (options_.transcript_path.empty()) return true;
    const bool appending = !options_.transcript_header.empty();
    transcript_ = std::fopen(options_.transcript_path.c_str(), appending ? "abe" : "wbe");
    if (!transcript_) {
        message("cannot write transcript " + options_.transcript_path + ": " + std::strerror(errno));
        return false;
    }
    if (appending) {
        const std::string header = options_.transcript_header + kCrLf;
        send_to_transcript(header.data(), header.size());
    }
    return true;
}

}  // namespace pexhost
