/*
 * Checks key lookup in INI text at two levels: ini_find searches a string in memory, and ini_get
 * reads a file and stores the value in a char buffer of a given size. The lookup rules run from
 * one table of texts. The file tests use a fixture that writes a small file before a test and
 * removes it after, and they look at two separate results: what lands in the buffer, and the
 * return value, which tells whether the file could be read, not whether the key was there.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "home/ini_reader.h"

namespace pexhost {
namespace {

struct FindCase {
    const char* what;
    // A std::string, so that ini_find gets a text with a length; the expected value is a plain C
    // string and can hold no zero byte.
    std::string text;
    const char* key;
    bool found;
    const char* value;
};

TEST(IniReader, FindsKeysAsSysopsWriteThem) {
    const FindCase cases[] = {
        {"plain", "ansi=main\n", "ansi", true, "main"},
        {"CR LF lines", "a=1\r\nb=2\r\n", "b", true, "2"},
        {"blanks around key and value", "  items \t=  12  \r\n", "items", true, "12"},
        {"blanks inside the value kept", "t_1 = Read  mail \n", "t_1", true, "Read  mail"},
        {"semicolon inside the value kept", "rolline=Hello; welcome\n", "rolline", true, "Hello; welcome"},
        {"comment lines", "; items=3\n# items=4\nitems=5\n", "items", true, "5"},
        {"indented comment", "   ; items=3\n", "items", false, ""},
        {"section header ignored", "[menu]\nitems=2\n", "items", true, "2"},
        {"UTF-8 BOM", "\xEF\xBB\xBFitems=7\n", "items", true, "7"},
        {"key case ignored", "TagColor=14\n", "tagcolor", true, "14"},
        {"first of repeated keys", "x_1=3\nx_1=9\n", "x_1", true, "3"},
        {"empty value", "pex=\n", "pex", true, ""},
        {"no final newline", "fade=4", "fade", true, "4"},
        {"prefix of a longer key is no match", "inf_10=3\n", "inf_1", false, ""},
        {"longer key is no match", "inf=3\n", "inf_1", false, ""},
        {"line without equals", "items\nitems=1\n", "items", true, "1"},
        {"equals inside the value", "pex=show a=b\n", "pex", true, "show a=b"},
        {"bytes above 127 kept", "t_1=\xB0\xB1\xB2\n", "t_1", true, "\xB0\xB1\xB2"},
        {"absent", "a=1\n", "b", false, ""},
        {"empty file", "", "a", false, ""},
        {"empty key asked", "=1\n", "", false, ""},
        {"quotes keep blanks", "t_1=\"  Mail  \"\n", "t_1", true, "  Mail  "},
        {"quotes after trimming", "t_1 =  \" M \"  \r\n", "t_1", true, " M "},
        {"quotes inside kept", "t_1=\"say \"hi\"\"\n", "t_1", true, "say \"hi\""},
        {"empty quotes", "pex=\"\"\n", "pex", true, ""},
        {"no closing quote: as it stands", "t_1=\"  Mail\n", "t_1", true, "\"  Mail"},
        {"one quote alone", "t_1=\"\n", "t_1", true, "\""},
        {"quote only at the end", "t_1=Mail\"\n", "t_1", true, "Mail\""},
    };
    for (const FindCase& c : cases) {
        // Starts non-empty so that a key with an empty value, as in "pex=", passes only if
        // ini_find really overwrites it.
        std::string value = "unchanged";
        EXPECT_EQ(ini_find(c.text, c.key, value), c.found) << c.what;
        // After a miss the value is not looked at, so these cases promise nothing about its
        // content then.
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.what;
        }
    }
}

class IniFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time from sharing a file.
        path_ = std::filesystem::temp_directory_path() / ("pexhost_ini_" + std::to_string(getpid()) + ".ini");
        // Binary mode keeps the CR LF ends as written. The temporary stream closes at the end of
        // this statement, so the test reads a complete file.
        std::ofstream(path_, std::ios::binary) << "name = Harbour\r\nempty=\r\n";
    }
    void TearDown() override { std::filesystem::remove(path_); }
    std::filesystem::path path_;
};

struct StoreCase {
    const char* key;
    // The size told to ini_get, which may be more than the real 16 bytes: with 80, "Harbour" still
    // takes 8 bytes and nothing may pad the rest.
    int size;
    const char* stored;  // nullptr: nothing written at all
};

TEST_F(IniFile, StoresAtMostSizeMinusOneCharactersAndNeverPastSize) {
    const StoreCase cases[] = {
        {"name", 80, "Harbour"}, {"name", 8, "Harbour"},  // exactly fits: 7 characters and the zero
        {"name", 7, "Harbou"},                            // one more than fits
        {"name", 2, "H"},        {"name", 1, ""},        {"name", 0, nullptr},
        {"name", -5, nullptr},   {"empty", 10, ""},      {"absent", 10, ""},
    };
    for (const StoreCase& c : cases) {
        char buffer[16];
        // The filler tells bytes that were written from bytes left alone.
        std::memset(buffer, '#', sizeof buffer);
        ini_get(path_.c_str(), c.key, buffer, static_cast<int>(c.size));
        // With size 0 or less there is no room even for the closing zero, so the first byte must
        // still be filler.
        if (!c.stored) {
            EXPECT_EQ(buffer[0], '#') << c.key << " size " << c.size;
            continue;
        }
        EXPECT_STREQ(buffer, c.stored) << c.key << " size " << c.size;
        // For "name" with size 7, "Harbou" and its zero use 7 bytes, so bytes 7 to 15 must still
        // be '#'.
        const size_t used = std::strlen(c.stored) + 1;
        for (size_t i = used; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << c.key << " size " << c.size;
    }
}

TEST(IniReader, AbsentOrUnreadableFileGivesEmptyTextAndSaysSo) {
    const char* unreadable[] = {"/no/such/folder/menu.ini", "/", nullptr};
    for (const char* path : unreadable) {
        // Old content shows that a failed read still stores an empty string.
        char buffer[8] = "junk";
        EXPECT_FALSE(ini_get(path, "items", buffer, sizeof buffer)) << (path ? path : "null");
        EXPECT_STREQ(buffer, "") << (path ? path : "null");
    }
}

TEST_F(IniFile, AReadableFileIsNoFailureEvenWithoutTheKey) {
    char buffer[8];
    EXPECT_TRUE(ini_get(path_.c_str(), "absent", buffer, sizeof buffer));
    EXPECT_TRUE(ini_get(path_.c_str(), "name", buffer, 0));
}

}  // namespace
}  // namespace pexhost
