// End to end: pexhost runs the sample board with lumette on its main menu,
// a scripted caller types on standard input, and what pexhost sends (CP437
// turned into UTF-8, as for a terminal of today) is fed
// into libvterm to check what the caller's terminal shows. Every test runs
// with lumette in both forms: the ELF lumette.pex and the 16-bit
// LUMETTE.PEX, which the sample's menu line names in place of "lumette".
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <vterm.h>

namespace {

namespace fs = std::filesystem;

constexpr int ROWS = 25, COLUMNS = 80;
constexpr int WAIT_MS = 8000;  // the longest a step of the script may take

// The caller's terminal.
class Terminal {
public:
    explicit Terminal(int rows = ROWS) : vt_(vterm_new(rows, COLUMNS)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Terminal() { vterm_free(vt_); }
    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    // x, y count from 1 like the cursor sequences.
    std::string text(int x, int y, int length) const {
        std::string out;
        for (int k = 0; k < length; ++k) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1 + k}, &cell);
            const uint32_t c = cell.chars[0];
            out += c == 0 ? ' ' : (c < 128 ? static_cast<char>(c) : '?');
        }
        return out;
    }
    // The PC colour numbers of a cell: foreground 0..15 (bold = bright), background 0..7.
    std::pair<int, int> colours(int x, int y) const {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &cell);
        return {pc_colour(cell.fg, false) + (cell.attrs.bold ? 8 : 0), pc_colour(cell.bg, true)};
    }

private:
    static int pc_colour(const VTermColor& c, bool background) {
        if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return 7;
        if (VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0;
        if (!VTERM_COLOR_IS_INDEXED(&c)) return background ? 0 : 7;
        static const int ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        return ansi_to_pc[c.indexed.idx & 7] + (c.indexed.idx >= 8 ? 8 : 0);
    }
    VTerm* vt_;
    VTermScreen* screen_;
};

// The two forms of lumette by the names a host menu line gives them.
constexpr char kElfName[] = "lumette", kDosName[] = "LUMETTE.PEX";
// The form the board runs.
const char* g_lumette = kElfName;

// The sample board's copy at home with its lightbar in the form under test.
// The 16-bit form is switched on as the sample's menu says: its commented
// LUMETTE.PEX line in place of the lumette line.
void use_lumette_form(const fs::path& home, const char* lumette = g_lumette) {
    const fs::path menu = home / "menus" / "main.mnu";
    std::ifstream in(menu, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    if (std::string_view(lumette) == kDosName) {
        const std::string elf_line = "auto 60 lumette lumette/main.lmn\n", dos_line = "# auto 60 LUMETTE.PEX ";
        const size_t elf_at = text.find(elf_line), dos_at = text.find(dos_line);
        ASSERT_NE(elf_at, std::string::npos);
        ASSERT_NE(dos_at, std::string::npos) << "the sample's menu names no 16-bit form to switch to";
        text.erase(dos_at, 2);
        text.erase(elf_at, elf_line.size());
    }
    std::ofstream(menu, std::ios::binary | std::ios::trunc) << text;
}

// pexhost on pipes, over a copy of the sample board.
class Board {
public:
    // prepare changes the copy of the board before pexhost starts on it.
    explicit Board(const std::string& name, const char* option = nullptr,
                   const std::function<void(const fs::path&)>& prepare = {}) {
        home_ = fs::temp_directory_path() / ("lumette_e2e_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(home_);
        fs::copy(LUMETTE_SAMPLE_DIR, home_, fs::copy_options::recursive);
        use_lumette_form(home_);
        if (prepare) prepare(home_);
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            const char* extra = option ? option : "--utf8";
            execl(LUMETTE_PEXHOST, LUMETTE_PEXHOST, "--pex-dir", LUMETTE_PEX_DIR, "--seed", "7", "--utf8", extra,
                  home_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_host_ = in[1];
        from_host_ = out[0];
        fcntl(from_host_, F_SETFL, O_NONBLOCK);
    }
    ~Board() {
        if (to_host_ >= 0) close(to_host_);
        if (pid_ > 0) {
            // The end of input ends the call; give the host a moment, then make sure.
            for (int k = 0; k < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++k) usleep(20000);
            if (waitpid(pid_, nullptr, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        if (from_host_ >= 0) close(from_host_);
        fs::remove_all(home_);
    }
    void type(const std::string& bytes) { (void)!write(to_host_, bytes.data(), bytes.size()); }

    // Reads what the host sends into the terminal until done() holds or time runs out.
    bool wait_until(Terminal& terminal, const std::function<bool()>& done, int timeout_ms = WAIT_MS) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{from_host_, POLLIN, 0};
            poll(&p, 1, 20);
            char buffer[4096];
            ssize_t n;
            while ((n = read(from_host_, buffer, sizeof buffer)) > 0) {
                terminal.feed(std::string(buffer, static_cast<size_t>(n)));
                received_ += std::string(buffer, static_cast<size_t>(n));
            }
            if (done()) return true;
            if (n == 0) return done();
        }
        return false;
    }
    const std::string& received() const { return received_; }

private:
    fs::path home_;
    pid_t pid_ = -1;
    int to_host_ = -1, from_host_ = -1;
    std::string received_;
};

struct Item {
    int x, y;
    const char* label;  // the letters between the blanks at both ends
};
// The sample's items (sample/lumette/main.lmn).
constexpr int ITEM_COUNT = 8;
const Item ITEMS[ITEM_COUNT] = {{12, 11, "M  Message areas"},   {12, 13, "F  File areas"},
                                {12, 15, "B  Bulletins"},       {12, 17, "W  Who is online"},
                                {48, 11, "D  Door games"},      {48, 13, "U  Your settings"},
                                {48, 15, "C  Chat with sysop"}, {48, 17, "G  Goodbye (log off)"}};
constexpr int SAMPLE_TAGCOLOR = 15, SAMPLE_TAGBACK = 1;

bool highlighted(const Terminal& t, int item) {
    const Item& i = ITEMS[item - 1];
    return t.colours(i.x + 1, i.y) == std::pair{SAMPLE_TAGCOLOR, SAMPLE_TAGBACK};
}

void expect_menu_drawn(const Terminal& t, int selected) {
    for (int n = 1; n <= ITEM_COUNT; ++n) {
        const Item& i = ITEMS[n - 1];
        const std::string label = i.label;
        EXPECT_EQ(t.text(i.x + 1, i.y, static_cast<int>(label.size())), label) << "item " << n;
        const auto [fg, bg] = t.colours(i.x + 1, i.y);
        if (n == selected) {
            EXPECT_EQ(fg, SAMPLE_TAGCOLOR) << "item " << n;
            EXPECT_EQ(bg, SAMPLE_TAGBACK) << "item " << n;
        } else {
            EXPECT_EQ(bg, 0) << "item " << n;  // resting grey, or a colour of the attract cycle, on black
        }
    }
    EXPECT_EQ(t.text(17, 8, 9), "main menu");  // the screen behind the items
}

// The main lightbar's start PEX becomes a second lumette with one item.
template <const char* Lumette>
void run_lumette_inside(const fs::path& home) {
    const fs::path definition = home / "lumette" / "main.lmn";
    std::ifstream in(definition, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string start = "pex=clock 70 4";
    text.replace(text.find(start), start.size(), std::string("pex=") + Lumette + " lumette/inner.lmn");
    std::ofstream(definition, std::ios::binary) << text;
    std::ofstream(home / "lumette" / "inner.lmn", std::ios::binary)
        << "items=1\nx_1=30\ny_1=3\nk_1=Z\nt_1=[inner]\ntagcolor=14\ntagback=4\n";
}

enum class Form { elf, dos };
const char* lumette_name(Form form) { return form == Form::elf ? kElfName : kDosName; }

class EndToEnd : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override { g_lumette = lumette_name(GetParam()); }
};
INSTANTIATE_TEST_SUITE_P(LumetteForm, EndToEnd, ::testing::Values(Form::elf, Form::dos),
                         [](const ::testing::TestParamInfo<Form>& form_info) {
                             return std::string(form_info.param == Form::elf ? "Elf" : "Dos");
                         });

TEST_P(EndToEnd, ArrowsMoveTheBarAndEnterHandsTheHotkeyToTheHost) {
    Terminal t;
    Board board("enter");
    ASSERT_TRUE(board.wait_until(t, [&] { return highlighted(t, 1); })) << "menu never drawn";
    expect_menu_drawn(t, 1);

    board.type("\x1b[B\x1b[B");  // Down twice: Bulletins
    ASSERT_TRUE(board.wait_until(t, [&] { return highlighted(t, 3) && !highlighted(t, 1); }));
    expect_menu_drawn(t, 3);

    board.type("\x1b[C");  // Right along row 15: Chat with sysop
    ASSERT_TRUE(board.wait_until(t, [&] { return highlighted(t, 7); }));

    board.type("\x1b[A8");  // Up, then keypad 8: Door games
    ASSERT_TRUE(board.wait_until(t, [&] { return highlighted(t, 5) && !highlighted(t, 7); }));

    board.type("4\t");  // keypad 4 to Message areas, Tab to File areas
    ASSERT_TRUE(board.wait_until(t, [&] { return highlighted(t, 2) && !highlighted(t, 5); }));

    board.type("w");  // a hotkey moves the bar and does not choose
    ASSERT_TRUE(board.wait_until(t, [&] { return highlighted(t, 4) && !highlighted(t, 2); }));
    board.type("b");
    ASSERT_TRUE(board.wait_until(t, [&] { return highlighted(t, 3) && !highlighted(t, 4); }));

    board.type("\r");  // Enter: the host acts on B
    ASSERT_TRUE(board.wait_until(t, [&] { return t.text(4, 2, 9) == "Bulletins"; }))
        << "the host did not show the bulletins";
    // What the caller saw at the hand-off: the wipe from the top, then the
    // screen cleared in aftercol (7) on black, before the host's bulletins.
    const std::string& all = board.received();
    const std::string wipe_end = "\x1b[24;1H\x1b[K", clear = "\x1b[0;37m\x1b[40m\x1b[2J";
    const size_t wiped = all.rfind(wipe_end);
    ASSERT_NE(wiped, std::string::npos);
    const size_t cleared = all.find(clear, wiped);
    ASSERT_EQ(cleared, wiped + wipe_end.size());
    Terminal at_hand_off;
    at_hand_off.feed(all.substr(0, cleared + clear.size()));
    for (int row = 1; row <= ROWS; ++row) EXPECT_EQ(at_hand_off.text(1, row, COLUMNS), std::string(COLUMNS, ' '));
    EXPECT_EQ(at_hand_off.colours(40, 12), (std::pair{7, 0}));
}

TEST_P(EndToEnd, EscapeAloneRedrawsWithItemOneHighlighted) {
    Terminal t;
    Board board("escape");
    ASSERT_TRUE(board.wait_until(t, [&] { return highlighted(t, 1); }));
    board.type("6");  // keypad Right
    ASSERT_TRUE(board.wait_until(t, [&] { return highlighted(t, 5); }));
    const size_t before = board.received().size();
    board.type("\x1b");
    ASSERT_TRUE(board.wait_until(t, [&] {
        return board.received().find("\x1b[2J", before) != std::string::npos && highlighted(t, 1) && !highlighted(t, 5);
    }));
    expect_menu_drawn(t, 1);
}

TEST_P(EndToEnd, FkeyGoesStraightToTheHostInEitherCase) {
    for (const char* key : {"G", "g"}) {  // in fkeys: Goodbye at once, without Enter
        Terminal t;
        Board board(std::string("fkey_") + key);
        ASSERT_TRUE(board.wait_until(t, [&] { return highlighted(t, 1); })) << key;
        board.type(key);
        bool found = false;
        board.wait_until(t, [&] {
            for (int row = 1; row <= ROWS && !found; ++row)
                found = t.text(1, row, 80).find("Fair winds") != std::string::npos;
            return found;
        });
        EXPECT_TRUE(found) << key << ": the host did not say goodbye";
        EXPECT_EQ(t.text(13, 11, 13), "             ") << key;
    }
}

TEST_P(EndToEnd, ALightbarThatRunsLumetteItselfKeepsItsOwnMenu) {
    // The main lightbar's start PEX is a second lumette with one item; the
    // outer run must come back with its own definition, items and hand-off.
    Terminal t;
    Board board("nested", nullptr,
                GetParam() == Form::elf ? run_lumette_inside<kElfName> : run_lumette_inside<kDosName>);
    ASSERT_TRUE(board.wait_until(t, [&] { return t.text(30, 3, 7) == "[inner]"; })) << "the inner menu never came";
    board.type("\r");  // the inner menu hands back Z, which the main menu has no entry for
    ASSERT_TRUE(board.wait_until(t, [&] { return highlighted(t, 1); })) << "the outer menu drew no items";
    for (const Item& i : ITEMS) EXPECT_EQ(t.text(i.x + 1, i.y, static_cast<int>(strlen(i.label))), i.label);
    board.type("\x1b[B\x1b[B");
    ASSERT_TRUE(board.wait_until(t, [&] { return highlighted(t, 3); }));
    board.type("\r");  // the outer menu hands back B: its bulletins
    EXPECT_TRUE(board.wait_until(t, [&] { return t.text(4, 2, 9) == "Bulletins"; }))
        << "no hand-off from the outer menu";
}

TEST_P(EndToEnd, TheMenuFitsAnEightyByTwentyFourTerminal) {
    Terminal t(24);
    Board board("rows24");
    ASSERT_TRUE(board.wait_until(t, [&] { return highlighted(t, 1); }));
    EXPECT_EQ(t.text(5, 24, 16), "arrows or keypad") << "the help line was overwritten";
    EXPECT_EQ(t.text(17, 8, 9), "main menu");
}

TEST_P(EndToEnd, CallerWithoutAnsiGetsPlainScreensEverywhereAndNothingFromLumette) {
    Terminal t;
    Board board("no_ansi", "--no-ansi");
    ASSERT_TRUE(board.wait_until(t, [&] { return board.received().find("Your choice") != std::string::npos; }));
    // Every entry of the main menu and of the message areas, then log-off.
    board.type("BxFxWxDxUxCxMRxQG");
    ASSERT_TRUE(board.wait_until(t, [&] { return board.received().find("Fair winds") != std::string::npos; }));
    for (const char* title : {"BULLETINS", "FILE AREAS", "You, since", "DOOR GAMES", "YOUR SETTINGS",
                              "CHAT WITH THE SYSOP", "MESSAGE AREAS", "THE WELCOME LETTER"})
        EXPECT_NE(board.received().find(title), std::string::npos) << title;
    EXPECT_EQ(board.received().find("\x1b["), std::string::npos) << "an escape sequence reached a caller without ANSI";
}

// Both forms send the caller the same bytes. Whole calls with all their
// input there from the start (a file on standard input), so that nothing
// depends on time; the clock PEX, which shows the time of day, is taken off.
std::string transcript(Form form, int number, const std::string& input, const std::string& options, bool nested) {
    const fs::path home = fs::temp_directory_path() / ("lumette_transcript_" + std::to_string(getpid()) + "_" +
                                                       std::to_string(number) + "_" + lumette_name(form));
    fs::remove_all(home);
    fs::copy(LUMETTE_SAMPLE_DIR, home, fs::copy_options::recursive);
    use_lumette_form(home, lumette_name(form));
    if (nested) (form == Form::elf ? run_lumette_inside<kElfName> : run_lumette_inside<kDosName>)(home);
    const fs::path definition = home / "lumette" / "main.lmn";
    std::ifstream in(definition, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    for (const std::string clock : {"pex=clock 70 4", "pex_1=clock 70 4"}) {
        const size_t at = text.find(clock);
        if (at != std::string::npos) text.erase(at + clock.find('=') + 1, clock.size() - clock.find('=') - 1);
    }
    std::ofstream(definition, std::ios::binary) << text;
    std::ofstream(home / "input", std::ios::binary) << input;
    const std::string command = std::string(LUMETTE_PEXHOST) + " --pex-dir " + LUMETTE_PEX_DIR + " --seed 7 " +
                                options + " --transcript " + (home / "transcript").string() + " " + home.string() +
                                " < " + (home / "input").string() + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream sent(home / "transcript", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(sent), std::istreambuf_iterator<char>()};
    fs::remove_all(home);
    return bytes;
}

TEST(EndToEndForms, TheSixteenBitFormSendsTheSameBytesAsTheElfForm) {
    const struct {
        const char* what;
        std::string input;
        const char* options;
        bool nested;
        const char* seen;  // something the call must have shown
    } cases[] = {
        {"Enter hands B to the host", "B\rxG", "", false, "Bulletins"},
        {"every way of moving the bar", "\x1b[B\x1b[B\x1b[C\x1b[A84\twb\rxG", "", false, "Bulletins"},
        {"cursor keys through the key handler", "\x1b[B\x1b[B\x1b[D\rxG", "--console-keys", false, "Bulletins"},
        {"Esc redraws, fkey G",
         "6\x1b"
         "G",
         "", false, "Fair winds"},
        {"a caller without ANSI", "BxG", "--no-ansi", false, "BULLETINS"},
        {"lumette run by lumette", "\r\x1b[B\x1b[B\rxG", "", true, "[inner]"},
    };
    // The calls wait for fades and wipes, not for the CPU: all at once.
    std::vector<std::future<std::string>> runs;
    for (const auto& c : cases)
        for (Form form : {Form::elf, Form::dos})
            runs.push_back(std::async(std::launch::async, transcript, form, static_cast<int>(runs.size()), c.input,
                                      c.options, c.nested));
    size_t next = 0;
    for (const auto& c : cases) {
        const std::string elf = runs[next++].get();
        const std::string dos = runs[next++].get();
        EXPECT_NE(elf.find(c.seen), std::string::npos) << c.what;
        EXPECT_EQ(dos.size(), elf.size()) << c.what;
        EXPECT_TRUE(dos == elf) << c.what << ": the transcripts differ first at byte "
                                << std::distance(elf.begin(),
                                                 std::mismatch(elf.begin(), elf.end(), dos.begin(), dos.end()).first);
    }
}

}  // namespace
