// The video files --video makes, chosen by the file's extension. Nothing of
// the encoders here: the command line checks a name with it alone.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

namespace pc {

enum class VideoFormat { webm, mp4, matroska };

struct VideoFormatName {
    const char* extension;  // lower case, with its dot
    VideoFormat format;
    const char* codecs;  // for messages and --help
};

inline constexpr VideoFormatName kVideoFormats[] = {
    {".webm", VideoFormat::webm, "VP9 and Opus"},
    {".mp4", VideoFormat::mp4, "H.264 and AAC"},
    {".mkv", VideoFormat::matroska, "FFV1 and FLAC, lossless"},
};

// The format a file name asks for by its extension (any case); false for
// none of them.
inline bool video_format_of(const std::string& path, VideoFormat& format) {
    const size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return false;
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const VideoFormatName& f : kVideoFormats)
        if (extension == f.extension) {
            format = f.format;
            return true;
        }
    return false;
}

}  // namespace pc
