// The home check: small homes with one mistake each and the line the check
// prints for it, the sample home clean, the exit codes and the preview.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "check/home_check.h"
#include "check/lightbar_check.h"
#include "check/text_coding.h"
#include "pex.h"
#include "pex/pex_file.h"

namespace pexhost {
namespace {

namespace fs = std::filesystem;

// A clean home: a lightbar of two items over a menu that has their keys.
const std::map<std::string, std::string> kCleanHome = {
    {"menus/main.mnu",
     "auto 60 lumette lumette/main.lmn\n"  // 1
     "A 5 hello\n"                         // 2
     "A 4\n"                               // 3
     "Q 2\n"},                             // 4
    {"text/hello.ans", "\x1b[1mHello\x1b[0m\r\n"},
    {"text/hello.asc", "Hello\r\n"},
    {"lumette/main.lmn",
     "; a small lightbar\n"  // 1
     "tagcolor=15\n"         // 2
     "items=2\n"             // 3
     "tagback=1\n"           // 4
     "normcolor=7\n"         // 5
     "fade=2\n"              // 6
     "fade_1=8\n"            // 7
     "fade_2=15\n"           // 8
     "l_delay=100\n"         // 9
     "x_1=1\n"               // 10
     "y_1=1\n"               // 11
     "k_1=A\n"               // 12
     "t_1=Hello\n"           // 13
     "x_2=1\n"               // 14
     "y_2=2\n"               // 15
     "k_2=Q\n"               // 16
     "t_2=Quit\n"},          // 17
};

// A home in a fresh folder, removed again at the end.
class Home {
public:
    // Writes each text to its path below the home, the map's keys being relative names such as
    // menus/main.mnu. The object owns the folder and its destructor removes it, so it must outlive
    // every check that reads the home, and it is not to be copied: the copy's end would take the
    // folder away from the original.
    explicit Home(const std::map<std::string, std::string>& files) {
        // Counts the homes of this process. Together with the process id it keeps folders apart,
        // both within a test that makes several homes and between test programs running at once:
        // process 4242 gets pexhost_check_4242_1, then pexhost_check_4242_2.
        static int serial = 0;
        path_ =
            fs::temp_directory_path() / ("pexhost_check_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
        for (const auto& [name, text] : files) {
            // Makes the home itself as well on the first file, and does nothing when the folder is
            // there already. A home made from an empty map would therefore have no folder at all.
            fs::create_directories((path_ / name).parent_path());
            // The stream is a temporary, closed at the end of this statement, so the text is on
            // disk before anything reads the home.
            std::ofstream(path_ / name, std::ios::binary) << text;
        }
    }
    ~Home() { fs::remove_all(path_); }
    std::string path() const { return path_.string(); }

private:
    // The folder that the expected lines of the mistake table call H.
    fs::path path_;
};

// Runs the check inside the test process and returns its findings as printed lines, in the order
// of the report. Callers compare the whole list, so an extra finding, a missing one or a changed
// order fails a test just as a changed wording does.
std::vector<std::string> check_lines(const std::string& home, const std::string& start_menu = "main") {
    CheckOptions options;
    options.home = home;
    // The order counts: the message for a PEX that is not found names the home's own pex folder
    // first and then these two as listed, and the expected lines spell out that sequence.
    options.pex_dirs = {LUMETTE_DIR, PEX_TEST_DIR};
    options.start_menu = start_menu;
    const CheckReport report = check_home(options);
    std::vector<std::string> lines;
    for (const Finding& f : report.findings.list()) lines.push_back(format_finding(f));
    return lines;
}

// Changes the first place where from stands and leaves later ones alone, so from has to be long
// enough to hit the intended line: "x_2=1" finds item 2's column, while "=1" would find
// tagcolor=15.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    // A from that is not in the text fails the test here, since the row would otherwise check an
    // unchanged home. It is an EXPECT because the ASSERT forms of GoogleTest return without a
    // value and cannot stand in a function that returns a string.
    EXPECT_NE(at, std::string::npos) << from;
    // Guarded because replace throws std::out_of_range when its position is past the end, as npos
    // is.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The ground the mistake tests stand on: as this home gives no finding, whatever a changed copy
// gives comes from the change. When this test fails, the rows of the mistake table are likely to
// fail with it, so look here first.
TEST(HomeCheck, CleanHomeHasNoFinding) {
    const Home home(kCleanHome);
    EXPECT_EQ(check_lines(home.path()), std::vector<std::string>{});
}

// A file that cannot be opened gives an empty string and no error. A caller that builds further
// cases from the bytes has to check for that itself.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PEX files of both forms as the check sees them without running them: the
// built ones pass, and each broken one is named with what is wrong.
TEST(PexFileCheck, BothFormsPassAndEachBrokenFileIsNamed) {
    // The two names differ in case alone and are different files, the ELF form and the 16-bit form
    // of the same PEX, so the build folder must be on a file system that tells cases apart.
    const std::string elf = file_bytes(LUMETTE_DIR "/lumette.pex");
    const std::string dos = file_bytes(LUMETTE_DIR "/LUMETTE.PEX");
    ASSERT_FALSE(elf.empty());
    ASSERT_FALSE(dos.empty());
    // Where the PEX header starts inside the 16-bit file. The rows that damage the header count
    // from here, for example header + 8 for the interface version, so they hold when a rebuilt
    // lumette puts its header elsewhere.
    const size_t header = dos.find(PEX_DOS_MAGIC);
    ASSERT_NE(header, std::string::npos);
    // Overwrites as many bytes as with holds, in a copy, so the file keeps its size and just the
    // chosen field is wrong. Values with zero bytes are passed as std::string with a length, as a
    // plain literal would end at the first zero. At 16 an ELF file has its type, low byte first: 2
    // makes it a program instead of a shared object. At 8 an MZ file has its header size in
    // 16-byte units: 0x1000 claims 65536 bytes.
    const auto changed = [](std::string bytes, size_t at, std::string_view with) {
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    // An MZ executable of 48 bytes (a 32-byte header, 16 bytes of NOPs) whose entry names no PEX header.
    std::string mz_only(48, '\x90');
    // The fields agree with the 48 bytes, so the file passes as an MZ executable and fails for its
    // entry alone: 0x30 is the 48 bytes used in the last page, then 1 page, no relocations, and a
    // header of 2 units of 16 bytes, that is 32. The bytes from 16 on stay 0x90, among them the
    // entry's segment and offset, which so point far outside the file.
    mz_only.replace(0, 16, std::string("MZ\x30\0\x01\0\0\0\x02\0\0\0\0\0\0\0", 16));
    const struct {
        const char* what;
        std::string bytes;
        std::string reason;  // "": the check passes it
    } cases[] = {
        {"lumette, ELF form", elf, ""},
        {"lumette, 16-bit form", dos, ""},
        {"the probe, 16-bit form", file_bytes(PEX_TEST_DIR "/PROBE.PEX"), ""},
        {"text", "not a program\n", "it is no PEX file (neither an ELF shared object nor an MZ executable)"},
        {"an ELF program", changed(elf, 16, std::string("\x02\0", 2)),
         "it is an ELF file but no shared object (a PEX of the ELF form is one)"},
        {"an MZ executable only", mz_only,
         "it is an MZ executable without a PEX header (its entry does not point at one)"},
        {"MZ cut short", dos.substr(0, dos.size() / 2), "it is cut short (its MZ header counts "},
        {"MZ past 1 MiB", dos + std::string(1u << 20, '\0'),
         "it is an MZ executable larger than 1 MiB, more than a 16-bit PEX can be"},
        {"MZ header past its pages", changed(dos, 8, std::string("\0\x10", 2)),
         "its MZ header does not describe the file"},
        {"16-bit header with the ELF magic", changed(dos, header, PEX_MAGIC), "its header has no PEX magic"},
        {"16-bit header for interface 3.00", changed(dos, header + 8, std::string("\0\x03", 2)),
         "it is made for PEX interface 3.00, not 2.xx"},
        {"16-bit header cut down", changed(dos, header + 10, std::string("\x0c\0", 2)), "its header is too short"},
        {"16-bit header without its entry", changed(dos, header + 12, std::string(4, '\0')),
         "its header lacks the entry or a table place"},
        {"16-bit header naming a place past its segment", changed(dos, header + 16, std::string("\xfe\xff", 2)),
         "its PEX header names places outside its segments"},
    };
    // The empty file is there to have the pex folder made; each case below writes its own bytes
    // over it.
    const Home home(std::map<std::string, std::string>{{"pex/x.pex", ""}});
    for (const auto& c : cases) {
        const std::string path = home.path() + "/pex/x.pex";
        // Opening the stream cuts the file to nothing first, so a short case keeps no tail of a
        // longer one before it, and the stream is closed again before the file is inspected.
        std::ofstream(path, std::ios::binary) << c.bytes;
        const std::string why = inspect_pex_file(path);
        // A reason is compared as a beginning, which lets a row stop before numbers that depend on
        // the built file, as "it is cut short (its MZ header counts " does. The empty reason needs
        // its own branch: as a beginning it would match every answer, and a refused file would
        // count as passed.
        if (c.reason.empty())
            EXPECT_EQ(why, "") << c.what;
        else
            EXPECT_EQ(why.substr(0, c.reason.size()), c.reason) << c.what << ": " << why;
    }
}

// The home check on a lightbar run by lumette's 16-bit form.
TEST(HomeCheck, CleanHomeWithTheSixteenBitLumetteHasNoFinding) {
    std::map<std::string, std::string> files = kCleanHome;
    // The name is written exactly as the file is. lumette.pex lies in the same folder and differs
    // in case alone, so a mixed spelling would pick neither of the two.
    files["menus/main.mnu"] = replaced(files["menus/main.mnu"], "60 lumette ", "60 LUMETTE.PEX ");
    const Home home(files);
    EXPECT_EQ(check_lines(home.path()), std::vector<std::string>{});
}

TEST(HomeCheck, EachMistakeGivesItsLine) {
    struct Change {
        std::string file;
        std::string from;  // "": append to, or create, the file
        std::string to;    // with from given and to "<gone>": the file is removed
    };
    std::ifstream lumette(LUMETTE_DIR "/lumette.pex", std::ios::binary);
    // The first 1000 bytes keep the ELF header, so the file is still taken for ELF, but lose
    // tables that the header points to.
    const std::string cut_pex = std::string(std::istreambuf_iterator<char>(lumette), {}).substr(0, 1000);
    // Six characters more than the 79 that lumette keeps of an item's text.
    const std::string long_text(85, 'x');
    std::string rows_25, rows_30;
    for (int row = 1; row <= 30; ++row) (row <= 25 ? rows_25 : rows_30) += "row " + std::to_string(row) + "\r\n";
    rows_30 = rows_25 + rows_30;
    // Two characters more than the 78 that lumette keeps of a roller line.
    const std::string long_roller(80, 'r');
    const struct {
        const char* what;
        std::vector<Change> changes;
        std::vector<std::string> expected;  // with H for the home's path
    } cases[] = {
        // Host menus.
        {"unreadable line",
         {{"menus/main.mnu", "", "xyz 5 hello\n"}},
         {"H/menus/main.mnu:5: error: the key 'xyz' is neither one character nor \"auto\"; the line is skipped "
          "(an entry is KEY FUNCTION [DATA])"}},
        {"unknown function",
         {{"menus/main.mnu", "", "B 7\n"}},
         {"H/menus/main.mnu:5: error: unknown menu function 7; the functions are 1 go to menu, 2 log off, "
          "3 external program, 4 pause, 5 show screen, 60 run PEX"}},
        {"goto to no menu",
         {{"menus/main.mnu", "", "B 1 nowhere\n"}},
         {"H/menus/main.mnu:5: error: go to menu nowhere: there is no H/menus/nowhere.mnu; create it or fix the name"}},
        {"goto to a menu named with its extension",
         {{"menus/main.mnu", "", "B 1 main.mnu\n"}},
         {"H/menus/main.mnu:5: error: go to menu main.mnu: there is no H/menus/main.mnu.mnu; create it or fix the "
          "name; a menu is named without its .mnu: main"}},
        {"screen missing",
         {{"menus/main.mnu", "", "B 5 nosuch\n"}},
         {"H/menus/main.mnu:5: error: screen nosuch not found: there is no H/text/nosuch.ans nor nosuch.asc"}},
        {".ans without .asc",
         {{"text/hello.asc", "Hello\r\n", "<gone>"}},
         {"H/menus/main.mnu:2: warning: screen hello has no .asc form: a caller without ANSI gets the escape codes "
          "of H/text/hello.ans; add a plain-text hello.asc"}},
        {"PEX missing",
         {{"menus/main.mnu", "", "B 60 nosuch\n"}},
         {"H/menus/main.mnu:5: error: PEX nosuch not found in H/pex, " LUMETTE_DIR ", " PEX_TEST_DIR
          "; put nosuch.pex there or name its folder with --pex-dir"}},
        {"PEX that is text",
         {{"pex/fake.pex", "", "not a program\n"}, {"menus/main.mnu", "", "B 60 fake\n"}},
         {"H/menus/main.mnu:5: error: PEX H/pex/fake.pex cannot be run: it is no PEX file (neither an ELF shared "
          "object nor an MZ executable)"}},
        {"PEX cut short",
         {{"pex/cut.pex", "", cut_pex}, {"menus/main.mnu", "", "B 60 cut\n"}},
         {"H/menus/main.mnu:5: error: PEX H/pex/cut.pex cannot be run: it is cut short (its ELF tables run past its "
          "end)"}},
        {"shared object without a header",
         {{"menus/main.mnu", "", "B 60 nohead\n"}},
         {"H/menus/main.mnu:5: error: PEX " PEX_TEST_DIR "/nohead.pex cannot be run: it has no pex_header"}},
        {"header without the magic",
         {{"menus/main.mnu", "", "B 60 badmagic\n"}},
         {"H/menus/main.mnu:5: error: PEX " PEX_TEST_DIR "/badmagic.pex cannot be run: its header has no PEX magic"}},
        {"entry after a log-off of the same key",
         {{"menus/main.mnu", "", "Q 5 hello\n"}},
         {"H/menus/main.mnu:5: error: this entry never runs: the entry for Q on line 4 logs off first; put this "
          "one above it"}},
        {"entry after an auto goto",
         {{"menus/main.mnu", "", "B 1 other\n"}, {"menus/other.mnu", "", "auto 1 main\nX 5 hello\n"}},
         {"H/menus/other.mnu:2: error: this entry never runs: the auto entry on line 1 always goes to menu main "
          "first; move it above that entry or remove it"}},
        {"auto entries in a circle",
         {{"menus/main.mnu", "", "B 1 other\n"},
          {"menus/other.mnu", "", "auto 1 third\n"},
          {"menus/third.mnu", "", "auto 1 other\n"}},
         {"H/menus/other.mnu:1: error: the auto entries go round other -> third -> other without waiting for a "
          "key: the call ends after 100 menus; let one of these menus wait for a key"}},
        {"menu no path reaches",
         {{"menus/old.mnu", "", "Q 2\n"}},
         {"H/menus/old.mnu: warning: no menu goes to this one from main: callers never see it; add a `KEY 1 old` "
          "entry to a menu, or remove the file"}},
        {"definition missing",
         {{"menus/main.mnu", "lumette/main.lmn", "lumette/mian.lmn"}},
         {"H/menus/main.mnu:1: error: lightbar definition H/lumette/mian.lmn not found (or larger than 1 MiB); "
          "lumette would show a blank screen"}},
        {"lumette on a key instead of auto",
         {{"menus/main.mnu", "auto 60 lumette", "L 60 lumette"}},
         {"H/menus/main.mnu:1: error: lumette runs only after the caller presses L, so the menu shows no items until "
          "then; make it the auto entry `auto 60 lumette lumette/main.lmn`"}},
        {"definition named in another case",
         {{"menus/main.mnu", "lumette/main.lmn", "Lumette/Main.LMN"}},
         {"H/menus/main.mnu:1: error: lightbar definition H/Lumette/Main.LMN not found (or larger than 1 MiB); "
          "lumette would show a blank screen; did you mean lumette/main.lmn? (a path is taken with the case as "
          "written)"}},
        {"PEX name matching two files but for case",
         {{"pex/twin.pex", "", "x"}, {"pex/TWIN.PEX", "", "x"}, {"menus/main.mnu", "", "B 60 Twin\n"}},
         {"H/menus/main.mnu:5: error: PEX Twin: H/pex holds TWIN.PEX and twin.pex, which differ in case alone, so "
          "the name picks neither; write one of them as it is"}},
        {"byte order mark before the first entry",
         {{"menus/main.mnu", "auto 60",
           "\xEF\xBB\xBF"
           "auto 60"}},
         {}},
        {"screens named with their extension",
         {{"menus/main.mnu", "A 5 hello", "A 5 hello.ans"}, {"lumette/main.lmn", "", "ansi=HELLO.ANS\n"}},
         {}},
        {"screen saved as UTF-8",
         {{"text/hello.ans", "Hello", "\xE2\x95\x91Hello"}},
         {"H/text/hello.ans:1: error: the screen is UTF-8: '\xE2\x95\x91' is the bytes E2 95 91, which a caller sees "
          "as '\xCE\x93\xC3\xB2\xC3\xA6'; save it in CP437, the DOS code page"}},
        {"screen of 25 rows ending in CR LF",
         {{"text/hello.ans", "\x1b[1mHello\x1b[0m\r\n", rows_25}},
         {"H/text/hello.ans:25: error: the line feed that ends the screen's last row scrolls the caller's 80x25 "
          "screen: the top row is lost and every item drawn over it lands a row off; end the last line without CR "
          "LF"}},
        {"lightbar screen longer than 25 rows",
         {{"text/hello.ans", "\x1b[1mHello\x1b[0m\r\n", rows_30}, {"lumette/main.lmn", "", "ansi=hello\n"}},
         {"H/lumette/main.lmn:18: error: the screen H/text/hello.ans scrolls the caller's 80x25 screen at its line "
          "25: its top rows move off and every item lands off its place; keep the screen to 25 rows"}},
        {"lumette without its file",
         {{"menus/main.mnu", "lumette lumette/main.lmn", "lumette"}},
         {"H/menus/main.mnu:1: error: lumette without its definition file; write `auto 60 lumette lumette/NAME.lmn`"}},
        // Lightbar definitions.
        {"key typo",
         {{"lumette/main.lmn", "tagback=1", "tagbak=1"}},
         {"H/lumette/main.lmn:4: error: unknown key tagbak, lumette never reads it; did you mean tagback?"}},
        {"key with a leading zero",
         {{"lumette/main.lmn", "", "x_01=3\n"}},
         {"H/lumette/main.lmn:18: error: x_01 is never read: numbers count from 1 without leading zeros; lumette "
          "reads x_1"}},
        {"a sixth cycle PEX",
         {{"lumette/main.lmn", "", "pex_6=clock\n"}},
         {"H/lumette/main.lmn:18: error: pex_6 is never read: lumette runs pex_1 to pex_5 only"}},
        {"line without =",
         {{"lumette/main.lmn", "", "fadeout 1\n"}},
         {"H/lumette/main.lmn:18: error: this line has no '=' and is skipped; a line is key=value, comments start "
          "with ; or #"}},
        {"key given twice",
         {{"lumette/main.lmn", "", "items=5\n"}},
         {"H/lumette/main.lmn:18: error: items is given again; only the first, on line 3, counts: remove one"}},
        {"not a number",
         {{"lumette/main.lmn", "fade_1=8", "fade_1=eight"}},
         {"H/lumette/main.lmn:7: error: fade_1=eight is not a number; lumette reads 0: write digits only"}},
        {"tagcolor as text",
         {{"lumette/main.lmn", "tagcolor=15", "tagcolor=yellow"}},
         {"H/lumette/main.lmn:2: error: tagcolor=yellow is not a number; lumette reads 0 (fade-highlight mode): "
          "write digits only"}},
        {"number cut by its limit",
         {{"lumette/main.lmn", "l_delay=100", "l_delay=12345"}},
         {"H/lumette/main.lmn:9: error: l_delay=12345: only the first 4 characters of a number count, so lumette "
          "reads 1234"}},
        {"foreground out of range",
         {{"lumette/main.lmn", "fade_2=15", "fade_2=16"}},
         {"H/lumette/main.lmn:8: error: fade_2=16 is out of range (foreground 0-15): lumette sends no colour change "
          "for it, so the previous colour stays"}},
        {"background out of range",
         {{"lumette/main.lmn", "tagback=1", "tagback=9"}},
         {"H/lumette/main.lmn:4: error: tagback=9 is out of range (background 0-7): lumette sends no colour change "
          "for it, so the previous colour stays"}},
        {"count above 99",
         {{"lumette/main.lmn", "fade=2", "fade=120"}},
         {"H/lumette/main.lmn:6: error: fade=120 is above 99; lumette takes 99"}},
        {"items in their background's colour",
         {{"lumette/main.lmn", "normcolor=7", "normcolor=0"}},
         {"H/lumette/main.lmn:5: error: the items rest in colour 0 (normcolor) on background 0 (normback): they "
          "cannot be seen; give them another colour"}},
        {"last fade-in colour not given",
         {{"lumette/main.lmn", "", "inf=2\ninf_1=8\n"}},
         {"H/lumette/main.lmn:18: error: the items rest in colour 0 (inf_2) on background 0 (normback): they cannot "
          "be seen; give them another colour"}},
        {"bar in its background's colour",
         {{"lumette/main.lmn", "tagcolor=15", "tagcolor=1"}},
         {"H/lumette/main.lmn:2: error: the bar's text is colour 1 on background 1 (tagcolor, tagback): it cannot be "
          "seen; give it another colour"}},
        {"many items not defined",
         {{"lumette/main.lmn", "items=2", "items=9"}},
         {"H/lumette/main.lmn:3: error: items=9 but items 3-9 are not defined (no x_N, y_N, k_N, t_N): the bar can "
          "move onto nothing; lower items or define them"}},
        {"key number past any count",
         {{"lumette/main.lmn", "", "x_00012345=1\ny_1000=3\n"}},
         {"H/lumette/main.lmn:18: error: x_00012345 is never read: numbers count from 1 without leading zeros",
          "H/lumette/main.lmn:19: error: y_1000 is never read: items is at most 99"}},
        {"key line without a key",
         {{"lumette/main.lmn", "", "=5\n"}},
         {"H/lumette/main.lmn:18: error: this line has no key before its '=' and is skipped"}},
        {"count below 0",
         {{"lumette/main.lmn", "", "inf=-1\n"}},
         {"H/lumette/main.lmn:18: error: inf=-1 is below 0; a negative inf draws no item at all; 0 draws them at "
          "once"}},
        {"items larger than defined",
         {{"lumette/main.lmn", "items=2", "items=3"}},
         {"H/lumette/main.lmn:3: error: items=3 but item 3 is not defined (no x_3, y_3, k_3, t_3): the bar can move "
          "onto nothing; lower items or define it"}},
        {"item defined past items",
         {{"lumette/main.lmn", "", "x_3=1\ny_3=3\nk_3=B\nt_3=Bye\n"}},
         {"H/lumette/main.lmn:18: error: item 3 (x_3, y_3, k_3, t_3) is past items=2: lumette never reads it; raise "
          "items to 3 or remove it"}},
        {"colour key past its count",
         {{"lumette/main.lmn", "", "inf_1=8\n"}},
         {"H/lumette/main.lmn:18: error: inf_1 is past inf=0: lumette never reads it; raise inf or remove it"}},
        {"item without text",
         {{"lumette/main.lmn", "t_2=Quit\n", ""}},
         {"H/lumette/main.lmn:14: error: item 2 has no t_2 (text); give every item x_N, y_N, k_N and t_N"}},
        {"column past 79",
         {{"lumette/main.lmn", "x_2=1", "x_2=85"}},
         {"H/lumette/main.lmn:14: error: x_2=85 is past column 79: lumette sends no cursor move, so it is drawn where "
          "the previous output ended; use 1-79"}},
        {"row past 24",
         {{"lumette/main.lmn", "y_2=2", "y_2=25"}},
         {"H/lumette/main.lmn:15: error: y_2=25 is past row 24: lumette sends no cursor move, so it is drawn where the "
          "previous output ended; use 1-24"}},
        {"text past column 80",
         {{"lumette/main.lmn", "x_2=1", "x_2=78"}},
         {"H/lumette/main.lmn:17: error: t_2 runs to column 81, past column 80: the terminal wraps it; shorten it or "
          "move x_2 to 77 or less"}},
        {"items that overlap",
         {{"lumette/main.lmn", "y_2=2", "y_2=1"}},
         {"H/lumette/main.lmn:14: error: item 2 overlaps item 1 on row 1 (columns 1-4 and 1-5): move one of them"}},
        {"duplicate hotkey",
         {{"lumette/main.lmn", "k_2=Q", "k_2=a"}},
         {"H/lumette/main.lmn:16: error: k_2=A is item 1's hotkey too: the key moves the bar to item 2, and item 1 "
          "is reached only with the cursor keys; give each item its own hotkey"}},
        {"hotkey longer than one character",
         {{"lumette/main.lmn", "k_1=A", "k_1=ax"}},
         {"H/lumette/main.lmn:12: error: k_1=ax: a hotkey is one character; lumette takes a"}},
        {"hotkey without a host entry",
         {{"lumette/main.lmn", "k_2=Q", "k_2=Z"}},
         {"H/lumette/main.lmn:16: error: k_2=Z: H/menus/main.mnu has no entry for Z, so choosing item 2 only redraws "
          "the menu; add one or change k_2"}},
        {"fkeys without a host entry",
         {{"lumette/main.lmn", "", "fkeys=Qx\n"}},
         {"H/lumette/main.lmn:18: error: fkeys holds x, but H/menus/main.mnu has no entry for it: the key only "
          "redraws the menu; add one or remove it from fkeys"}},
        {"text cut by its limit",
         {{"lumette/main.lmn", "t_2=Quit", "t_2=" + long_text}},
         {"H/lumette/main.lmn:17: error: t_2 is 85 characters long; lumette keeps the first 79 (up to 'xxxxxxxxxx'): "
          "shorten it"}},
        {"roller cut by its limit",
         {{"lumette/main.lmn", "", "rolly=20\nrolline=" + long_roller + "\n"}},
         {"H/lumette/main.lmn:19: error: rolline is 80 characters long; lumette keeps the first 78 (up to "
          "'rrrrrrrrrr'): shorten it"}},
        {"tagback without tagcolor",
         {{"lumette/main.lmn", "tagcolor=15\n", ""}},
         {"H/lumette/main.lmn:3: warning: tagback is set but tagcolor is not, so the menu is in fade-highlight mode "
          "(tagcolor 0) and tagback is never used; set tagcolor (1-15) for a bar, or remove tagback"}},
        {"highlight never shown",
         {{"lumette/main.lmn", "tagcolor=15", "tagcolor=0"},
          {"lumette/main.lmn", "fade=2", "fade=0"},
          {"lumette/main.lmn", "fade_1=8\nfade_2=15\n", ""}},
         {"H/lumette/main.lmn:2: error: the highlight is never shown: with tagcolor 0 only the fade colours show it, "
          "and fade is 0; set tagcolor (1-15) or fade and fade_1.."}},
        {"roller with the attract cycle off",
         {{"lumette/main.lmn", "fade=2", "fade=0"},
          {"lumette/main.lmn", "fade_1=8\nfade_2=15\n", ""},
          {"lumette/main.lmn", "", "rolly=20\nrolline=news\n"}},
         {"H/lumette/main.lmn:17: warning: rolline never runs: fade is 0, which switches the attract cycle off; set "
          "fade and fade_1.. or remove rolline"}},
        {"dead mode takes a hotkey",
         {{"lumette/main.lmn", "", "dead=1\n"}},
         {"H/lumette/main.lmn:12: warning: with dead=1 a capital A moves the bar like a cursor key; item 1 is chosen "
          "with the lower-case key only"}},
        {"switch that is neither 0 nor 1",
         {{"lumette/main.lmn", "", "fadeout=2\n"}},
         {"H/lumette/main.lmn:18: warning: fadeout=2: only 1 switches fadeout on; 2 counts as off"}},
        {"no such exit effect",
         {{"lumette/main.lmn", "", "away=5\n"}},
         {"H/lumette/main.lmn:18: warning: away=5 shows no exit effect; away is 1, 2 or 3 (0: none)"}},
        {"screen of the lightbar missing",
         {{"lumette/main.lmn", "", "ansi=nosuch\n"}},
         {"H/lumette/main.lmn:18: error: screen nosuch not found: there is no H/text/nosuch.ans nor nosuch.asc"}},
        {"start PEX missing",
         {{"lumette/main.lmn", "", "pex=nosuch 1 2\n"}},
         {"H/lumette/main.lmn:18: error: PEX nosuch not found in H/pex, " LUMETTE_DIR ", " PEX_TEST_DIR
          "; put nosuch.pex there or name its folder with --pex-dir"}},
        {"tab in an item's text",
         {{"lumette/main.lmn", "t_2=Quit", "t_2=Qu\tit"}},
         {"H/lumette/main.lmn:17: error: t_2 holds a tab: the terminal moves on to its next tab stop, over what the "
          "screen has there (a box's border); write blanks instead"}},
        {"empty item text",
         {{"lumette/main.lmn", "t_2=Quit", "t_2="}},
         {"H/lumette/main.lmn:17: error: t_2 is empty: item 2 is drawn as nothing, yet the bar stops on it; give it "
          "a text or lower items"}},
        {"empty hotkey",
         {{"lumette/main.lmn", "k_2=Q", "k_2="}},
         {"H/lumette/main.lmn:16: error: k_2 is empty: Enter on item 2 hands the host the byte 0, which no menu entry "
          "has, so it only redraws the menu; give it a hotkey"}},
        {"comment after a number",
         {{"lumette/main.lmn", "tagcolor=15", "tagcolor=15 ; bright white"}},
         {"H/lumette/main.lmn:2: error: tagcolor=15 ; bright white: a comment cannot follow a value, it becomes part "
          "of it (lumette reads 15); put the comment on a line of its own, starting with ; or #"}},
        {"comment after a screen name",
         {{"lumette/main.lmn", "", "ansi=hello   ; the main screen\n"}},
         {"H/lumette/main.lmn:18: error: ansi=hello   ; the main screen: a comment cannot follow a value, it becomes "
          "part of it (lumette reads all of 'hello   ; the main screen'); put the comment on a line of its own, "
          "starting with ; or #"}},
        {"fkeys with a comma",
         {{"lumette/main.lmn", "", "fkeys=Q,q\n"}},
         {"H/lumette/main.lmn:18: error: fkeys=Q,q: every character of fkeys is a key, the comma too; write the keys "
          "one after another: fkeys=Qq"}},
        {"roller across the screen's art",
         {{"lumette/main.lmn", "", "ansi=hello\nrolly=1\nrolline=\"  Hi there\"\n"}},
         {"H/lumette/main.lmn:20: warning: rolline crosses the art of H/text/hello.ans on row 1 (columns 2-5): the "
          "roller draws rolline's character c+1 at column c, from column 1 to 8; move rolly to a row without art, or "
          "repeat the art's characters at those places in rolline"}},
        {"roller repeating the art it crosses",
         {{"lumette/main.lmn", "", "ansi=hello\nrolly=1\nrolline=\"  Hello there\"\n"}},
         {}},
        {"Latin-1 definition",
         {{"lumette/main.lmn", "t_1=Hello", "t_1=Caf\xE9"}},
         {"H/lumette/main.lmn:13: warning: this line looks like Latin-1 or Windows-1252: a caller sees "
          "'Caf\xCE\x98' for 'Caf\xC3\xA9' (the byte E9); save the file in CP437, the DOS code page, where "
          "\xC3\xA9 is the byte 82"}},
        {"UTF-8 definition",
         {{"lumette/main.lmn", "t_1=Hello", "t_1=Hi \xC2\xB7 you"}},
         {"H/lumette/main.lmn:13: error: this line is UTF-8: '\xC2\xB7' is the bytes C2 B7, which a caller sees as "
          "'\xE2\x94\xAC\xE2\x95\x96'; save the file in CP437, the DOS code page"}},
    };
    // A row starts from the untouched clean home, so rows do not affect each other and can be
    // added, moved or removed freely.
    for (const auto& c : cases) {
        std::map<std::string, std::string> files = kCleanHome;
        // The changes apply in the order given, and a later one sees the text the earlier ones
        // left. That is how one row can set fade to 0, take out the fade colours and then append a
        // roller to the same file.
        for (const Change& change : c.changes) {
            // Tested before the other two cases because such a change also has a from, which would
            // otherwise be searched for and replaced with the marker as text. The from is not
            // looked at here. In the appending case, a file that is not in the map yet starts out
            // empty, which is how rows create new menus and PEX files.
            if (change.to == "<gone>")
                files.erase(change.file);
            else if (change.from.empty())
                files[change.file] += change.to;
            else
                files[change.file] = replaced(files[change.file], change.from, change.to);
        }
        // Made after the changes, since the constructor writes the files at once. It lives to the
        // end of the row and takes its folder with it.
        const Home home(files);
        std::vector<std::string> expected;
        for (std::string line : c.expected) {
            // Replaces the H alone and leaves the slash, as often as it occurs: a missing menu's
            // line names both H/menus/main.mnu and H/menus/nowhere.mnu. The search starts over
            // after each replacement, so it ends only when the path put in has no "H/" of its own;
            // with /tmp/pexhost_check_4242_7 the character before the slash is a digit.
            for (size_t at; (at = line.find("H/")) != std::string::npos;) line.replace(at, 1, home.path());
            expected.push_back(line);
        }
        // Compares whole lists, so a row also shows that its mistake sets off no second finding.
        // The row's name tells which of the many cases failed.
        EXPECT_EQ(check_lines(home.path()), expected) << c.what;
    }
}

// A start menu that does not exist gives two lines: the missing file, and main.mnu, which nothing
// leads to any more because the search for reachable menus begins at the missing one.
TEST(HomeCheck, StartMenuMissing) {
    const Home home(kCleanHome);
    const std::vector<std::string> lines = check_lines(home.path(), "nosuch");
    // An ASSERT, as the lines are read by index below and a shorter list would be read past its
    // end.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              home.path() + "/menus/nosuch.mnu: error: the start menu nosuch is missing: every call begins there");
    // Found at position 0 means the line begins with this text. The advice after it is left open
    // here; the mistake table has it in full for old.mnu.
    EXPECT_EQ(lines[1].find(home.path() + "/menus/main.mnu: warning: no menu goes to this one from nosuch"), 0u);
}

// Latin-1 letters are told from CP437's box parts and signs by the word
// they stand in; CP437's own letters and signs that touch words are not.
TEST(TextCoding, Latin1IsSeenInWordsOnly) {
    // The same byte is a different letter in the two code pages, so the word around it decides: E1
    // is the sharp s in CP437 and an a with acute in Latin-1, and F8 is the degree sign in one and
    // a letter in the other. Some texts are split into two literals because a hex escape takes in
    // every hex digit that follows: "\xC7AIS" would read the A as part of the number.
    const struct {
        const char* what;
        const char* text;
        std::vector<int> lines;  // the lines found
    } cases[] = {
        {"e acute ends a word", "caf\xE9\n", {1}},
        {"i diaeresis inside", "ok\nna\xEFve\nfine\n", {2}},
        {"capital C cedilla inside a word",
         "FRAN\xC7"
         "AIS\n",
         {1}},
        {"one per line", "\xE9t\xE9 caf\xE9\n", {1}},
        {"CP437 sharp s",
         "Stra\xE1"
         "e\n",
         {}},
        {"CP437 degree before a letter",
         "20\xF8"
         "C\n",
         {}},
        {"CP437 squared after a letter", "5 m\xFD\n", {}},
        {"box parts before a word",
         "\xCD\xCD"
         "Mail\xCD\n",
         {}},
        {"box part alone", "\xC9\xCD\xBB\n", {}},
    };
    for (const auto& c : cases) {
        std::vector<int> lines;
        // Only the line numbers are compared. A line with several such letters counts once, as the
        // row with three of them and the result {1} shows.
        for (const CodingSpot& spot : latin1_lines(c.text)) lines.push_back(spot.line);
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

// The rows with an answer are one small slip away from a key: two letters swapped in itmes, one
// letter too many in tagcolour, one too few in roline, an underscore missing in fade1. The empty
// ones show where guessing has to stop: colour is four changes from tagcolor (t, a and g added, u
// taken out), so no key is proposed.
TEST(HomeCheck, NearestKeyForTypos) {
    const struct {
        const char* typo;
        const char* nearest;  // "" = none near enough
    } cases[] = {
        {"itmes", "items"}, {"tagcolour", "tagcolor"}, {"norm_color", "normcolor"}, {"fade1", "fade_1"}, {"t3", "t_3"},
        {"k_12x", ""},      {"ansii", "ansi"},         {"roline", "rolline"},       {"xpos", ""},        {"colour", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(nearest_definition_key(c.typo), c.nearest) << c.typo;
}

// What one run of the built program left behind. The text is standard output or standard error,
// depending on the redirection the run was started with, and not both.
struct PexhostRun {
    // Stays -1 when the program could not be started, and is -1 as well when it did not end by
    // itself. No test expects -1, so either case shows up as a wrong code.
    int code = -1;
    std::string out;
};

// redirect: where standard error goes ("2>&1 >/dev/null": only it is read).
PexhostRun pexhost(const std::string& arguments, const char* redirect = "2>/dev/null") {
    PexhostRun run;
    // The line goes through the shell, so arguments may hold redirections such as </dev/null, and
    // a path with blanks would need quotes. The order inside "2>&1 >/dev/null" matters: standard
    // error is first joined to the pipe, then standard output is sent away. The other way round
    // both would end in /dev/null and nothing would be read.
    FILE* pipe = popen((std::string(PEXHOST_PATH) + " " + arguments + " " + redirect).c_str(), "r");
    if (!pipe) return run;
    char chunk[4096];
    // Appends by count, so zero bytes and escape codes arrive as they were sent. The loop reads up
    // to the end of the output before the pipe is closed; closing it earlier would hit a program
    // that is still writing with SIGPIPE and spoil its exit code.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.out.append(chunk, n);
    const int status = pclose(pipe);
    // pclose gives a wait status and not the exit code itself: a program that returns 1 comes back
    // as 256 on Linux. The code can be taken out only after a normal exit, so other endings become
    // -1.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A shell command line of its own (one that runs pexhost after a cd), its
// standard error read.
PexhostRun pexhost_shell(const std::string& command) {
    PexhostRun run;
    // The parentheses make the redirection hold for the whole command. Without them it would
    // belong to the last program after the &&, and a message from a failing cd would go to the
    // test's own standard error instead of into the result.
    FILE* pipe = popen(("(" + command + ") 2>&1 >/dev/null").c_str(), "r");
    if (!pipe) return run;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.out.append(chunk, n);
    const int status = pclose(pipe);
    // With "cd X && program" this is the program's code when the cd worked, and the cd's own code
    // when it did not, as the program is then not started.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Guards the home that comes with the program: a mistake in one of its files shows up here. The
// counts are compared too, so adding a menu, screen, definition or PEX to the sample means
// changing the expected line.
TEST(HomeCheck, SampleHomeIsClean) {
    const PexhostRun run = pexhost("check --pex-dir " LUMETTE_DIR " " SAMPLE_HOME);
    EXPECT_EQ(run.code, 0);
    // The summary begins with the home's path just as it was passed on the command line.
    EXPECT_EQ(run.out, SAMPLE_HOME ": 0 errors, 0 warnings (2 menus, 1 lightbar definition, 9 screens, 2 PEXes)\n");
}

// The codes a script can rely on: 0 for a home without errors, 1 for a home with errors or one
// that is not there, 2 for a command line that makes no sense, such as no home at all, an unknown
// option or --listen together with check. The word check works with and without its dashes.
TEST(HomeCheck, ExitCodes) {
    const Home clean(kCleanHome);
    std::map<std::string, std::string> files = kCleanHome;
    // Menu function 7 does not exist, so this one entry gives one error and no warning, which the
    // last check of this test counts on.
    files["menus/main.mnu"] += "B 7\n";
    const Home broken(files);
    const struct {
        std::string arguments;
        int code;
    } cases[] = {
        {"check --pex-dir " LUMETTE_DIR " " + clean.path(), 0},
        {"--check --pex-dir " LUMETTE_DIR " " + clean.path(), 0},
        {"check --pex-dir " LUMETTE_DIR " " + broken.path(), 1},
        {"check " + clean.path() + "/nowhere", 1},
        {"check", 2},
        {"check --listen 2323 " + clean.path(), 2},
        {"check --no-such-option " + clean.path(), 2},
    };
    for (const auto& c : cases) EXPECT_EQ(pexhost(c.arguments).code, c.code) << c.arguments;
    // The singular "1 error" beside the plural "0 warnings" is part of what is tested. The text
    // ends at the parenthesis, so the numbers of menus and screens after it do not matter here.
    EXPECT_NE(pexhost("check --pex-dir " LUMETTE_DIR " " + broken.path()).out.find(": 1 error, 0 warnings ("),
              std::string::npos);
}

// The start menu given with --menu takes the place of main. Input comes from /dev/null, so the
// call meets the end of its input instead of waiting for a key and is over by itself, with code 0.
TEST(HomeCheck, MenuOptionStartsTheCallElsewhere) {
    std::string screen;
    // Read as raw bytes because the run is made with --cp437 and its output is compared with the
    // file byte for byte.
    std::ifstream file(SAMPLE_HOME "/text/messages.ans", std::ios::binary);
    screen.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    const PexhostRun run = pexhost("--cp437 --menu messages " SAMPLE_HOME " </dev/null");
    EXPECT_EQ(run.code, 0);
    // The first 64 bytes are enough to tell which screen came first, and leave open what the menu
    // sends after it.
    EXPECT_EQ(run.out.substr(0, 64), screen.substr(0, 64)) << "the messages menu's screen first";
    // A start menu that does not exist ends the program with 1 before any call, not with 2: the
    // command line itself is well formed.
    EXPECT_EQ(pexhost("--menu nosuch " SAMPLE_HOME " </dev/null").code, 1);
}

// The preview: the screen, every item, and the highlight on item 1 last.
TEST(HomeCheck, ShowDrawsTheLightbarAndStops) {
    const PexhostRun run =
        pexhost("check --cp437 --pex-dir " LUMETTE_DIR " --show " SAMPLE_HOME "/lumette/main.lmn " SAMPLE_HOME);
    EXPECT_EQ(run.code, 0);
    // rfind with position 0 looks at the very beginning and nowhere else, so this is a test for
    // how the output starts: black background, then clear.
    EXPECT_EQ(run.out.rfind("\x1b[40m\x1b[2J", 0), 0u) << "starts with a cleared screen";
    // Item 1 of the sample's main.lmn as it looks under the bar: the cursor goes to row 11, column
    // 12, then bright white on blue (1;37 and 44), then the text with its padding blanks. Moving,
    // renaming or recolouring that item in the sample means changing this string.
    const std::string last_item = "\x1b[11;12H\x1b[1;37m\x1b[44m M  Message areas      ";
    // After the item the colours are reset and the cursor is parked at row 25, column 1, so that
    // the shell's prompt does not land inside the picture.
    const std::string tail = last_item + "\x1b[0m\x1b[25;1H";  // no line feed to scroll an 80x25 terminal
    // An ASSERT because of the subtraction below: with output shorter than the tail the unsigned
    // difference would wrap to a huge number and substr would throw.
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << "item 1 highlighted, then nothing";
    // These items are looked for anywhere in the output and without their colours; item 1 alone is
    // tested for its exact place and look.
    for (const char* text : {"G  Goodbye (log off)", "D  Door games", "W  Who is online"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;

    EXPECT_EQ(pexhost("check --show " SAMPLE_HOME "/lumette/nosuch.lmn " SAMPLE_HOME).code, 1);
    // The definition is there this time, so the code 1 comes from the PEX: no --pex-dir is given,
    // and the preview has to run lumette to draw anything.
    EXPECT_EQ(pexhost("check --show " SAMPLE_HOME "/lumette/main.lmn " SAMPLE_HOME).code, 1) << "no lumette.pex";
}

// What --show says besides the picture: the definition's findings, the
// places it looked for the file, a file that is no definition refused.
TEST(HomeCheck, ShowReportsTheDefinitionAndRefusesOtherFiles) {
    std::map<std::string, std::string> files = kCleanHome;
    files["lumette/broken.lmn"] = replaced(files["lumette/main.lmn"], "tagback=1", "tagback=9");
    const Home home(files);
    const std::string h = home.path();
    // Ends in a blank, as each row puts the definition and the home straight after it.
    const std::string show = "check --cp437 --pex-dir " LUMETTE_DIR " --show ";
    // The rows go from a clean definition, which leaves standard error empty, over a finding and a
    // menu passed as a definition, to names that match no file. The last two change to / first, so
    // that the folder named in the message is known wherever the tests are started. That folder is
    // "/" and another slash joins the name to it, which gives the double slash in
    // //lumette/nosuch.lmn.
    const struct {
        std::string arguments;
        int code;
        std::string error;  // all of standard error
    } cases[] = {
        {show + "lumette/main.lmn " + h, 0, ""},  // taken from HOME
        {show + h + "/lumette/broken.lmn " + h, 1,
         h + "/lumette/broken.lmn:4: error: tagback=9 is out of range (background 0-7): lumette sends no colour "
             "change for it, so the previous colour stays\n"},
        {show + h + "/menus/main.mnu " + h, 1,
         "pexhost: " + h +
             "/menus/main.mnu is no lightbar definition: it has none of lumette's keys (items, t_1, "
             "...)\n"},
        {"cd / && " PEXHOST_PATH " " + show + "lumette/nosuch.lmn " + h, 1,
         "pexhost: no lightbar definition lumette/nosuch.lmn: there is no " + h +
             "/lumette/nosuch.lmn (from HOME, as a menu entry takes it) nor //lumette/nosuch.lmn (from this "
             "folder)\n"},
        {"cd / && " PEXHOST_PATH " " + show + "Lumette/Main.lmn " + h, 1,
         "pexhost: no lightbar definition Lumette/Main.lmn: there is no " + h +
             "/Lumette/Main.lmn (from HOME, as a menu entry takes it) nor //Lumette/Main.lmn (from this folder); "
             "did you mean " +
             h + "/lumette/main.lmn? (a path is taken with the case as written)\n"},
    };
    // The two kinds of row need different helpers because pexhost() puts the program's path in
    // front of its arguments, and a row that starts with cd would then pass "cd" to the program as
    // a word. Both ways read standard error and drop the picture.
    for (const auto& c : cases) {
        // A command that changes folder first runs pexhost itself.
        const PexhostRun run =
            c.arguments.starts_with("cd ") ? pexhost_shell(c.arguments) : pexhost(c.arguments, "2>&1 >/dev/null");
        EXPECT_EQ(run.code, c.code) << c.arguments;
        // Compared in full, so a row also fails when the program says more than it should; the
        // good definition must be shown without a word on standard error.
        EXPECT_EQ(run.out, c.error) << c.arguments;
    }
}

// A menu's name gets .mnu added, so main.mnu is looked for as main.mnu.mnu. The check and the real
// start each say so in their own words, and both have to point to the plain name main.
TEST(HomeCheck, MenuNamedWithItsExtensionGetsAHint) {
    const Home home(kCleanHome);
    const std::vector<std::string> lines = check_lines(home.path(), "main.mnu");
    // Guards the index below. Only the first line is compared: main.mnu is not reached from the
    // missing start menu either, and that finding belongs to another test.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              home.path() +
                  "/menus/main.mnu.mnu: error: the start menu main.mnu is missing: every call begins there; a "
                  "menu is named without its .mnu: main");
    // Reads standard error, where the message goes, and gives the program an empty input, so that
    // a run which did find the menu would end rather than wait for a key.
    const PexhostRun run = pexhost("--menu main.mnu " + home.path() + " </dev/null", "2>&1 >/dev/null");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "pexhost: menu 'main.mnu' not found in " + home.path() +
                           "/menus; a menu is named without its .mnu: main\n");
}

}  // namespace
}  // namespace pexhost
