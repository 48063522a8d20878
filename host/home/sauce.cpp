// SAUCE layout (the SAUCE 00 standard): "SAUCE" "00", then fields up to the
// comment count at offset 104; a comment block is "COMNT" and 64 bytes per
// comment line, directly before the record.
#include "home/sauce.h"

#include <cstring>

namespace pexhost {
namespace {

constexpr size_t kSauceRecordSize = 128;
constexpr char kSauceId[] = "SAUCE00";
constexpr size_t kSauceCommentCountOffset = 104;
constexpr char kCommentId[] = "COMNT";
constexpr size_t kCommentLineSize = 64;
constexpr uint8_t kEofByte = 0x1A;  // DOS end-of-file mark (^Z)

}  // namespace

size_t screen_length(std::span<const uint8_t> file) {
    size_t end = file.size();
    if (end >= kSauceRecordSize) {
        const uint8_t* record = file.data() + end - kSauceRecordSize;
        if (std::memcmp(record, kSauceId, sizeof(kSauceId) - 1) == 0) {
            end -= kSauceRecordSize;
            const size_t comments = record[kSauceCommentCountOffset];
            const size_t block = sizeof(kCommentId) - 1 + comments * kCommentLineSize;
            if (comments > 0 && end >= block &&
                std::memcmp(file.data() + end - block, kCommentId, sizeof(kCommentId) - 1) == 0)
                end -= block;
        }
    }
    const void* eof = std::memchr(file.data(), kEofByte, end);
    if (eof) end = static_cast<size_t>(static_cast<const uint8_t*>(eof) - file.data());
    return end;
}

}  // namespace pexhost
