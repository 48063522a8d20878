// Which code page a sysop's file was saved in: CP437, the DOS code page the
// caller's screen shows, or by mistake UTF-8 or Latin-1 (Windows-1252).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pexhost {

// A line that is not CP437, and the bytes that show it.
struct CodingSpot {
    int line = 0;       // from 1
    std::string bytes;  // the first suspect sequence of the line
    std::string word;   // Latin-1: the word around it (its bytes)
};

// True when every byte above 127 belongs to a UTF-8 sequence and there is
// one: the file was saved as UTF-8. A byte order mark alone does not count.
bool saved_as_utf8(std::string_view text);

// Each line's first UTF-8 sequence (a leading byte order mark passed over).
std::vector<CodingSpot> utf8_lines(std::string_view text);

// Each line's first byte that reads as a Latin-1 letter beside an ASCII
// letter ("caf\xE9"): in CP437 these bytes are box parts and Greek letters
// and signs, which rarely touch a word (the exceptions: text_coding.cpp).
std::vector<CodingSpot> latin1_lines(std::string_view text);

// "C2 B7"
std::string hex_bytes(std::string_view bytes);
// CP437 bytes as a UTF-8 terminal shows them (what the caller sees).
std::string as_cp437(std::string_view bytes);
// Latin-1 bytes as UTF-8 (what the sysop meant); C1 controls become '?'.
std::string as_latin1(std::string_view bytes);
// The CP437 byte that shows the Latin-1 character byte, 0 when none does.
int cp437_byte_of_latin1(unsigned char byte);

}  // namespace pexhost
