/*
 * Checks one lightbar definition, a text of key=value lines, against lumette's own key table,
 * limits and number parsing, and adds a finding for each mistake. check_lightbar loads the text
 * and hands it to a DefinitionCheck, whose run indexes the key lines, tests the values one at a
 * time, and then tests rules that span several keys, the items, the menus using the definition and
 * the screen behind it. The passes share lines_, known_, items_ and screen_, so their order
 * matters: a pass may only use what an earlier one has filled. Values are cut to the key's limit
 * before they are parsed, so findings speak of what lumette reads and not just of what is written.
 */
#include "check/lightbar_check.h"

#include <algorithm>
#include <map>

#include "check/screen_art.h"
#include "check/text_coding.h"
#include "cp437_table.h"
#include "home/file_lookup.h"
#include "home/ini_reader.h"
#include "menu_keys.h"
#include "pex/host_atoi.h"
#include "terminal.h"

namespace pexhost {
namespace {

// Used only in the message about overlong numbers; the cut itself goes by the limit in the key's
// own table row. A limit is one more than the number of characters kept, hence the - 1, and a sign
// uses up one of them.
constexpr int kNumberDigits = LIMIT_NUMBER - 1;

// What a key's value means to lumette, for the range it must keep to.
enum class Role { text, screen, pex, count, foreground, background, flag, away, delay, row, column, hotkey, keys };

// There is no default label, so a compiler that warns about unhandled enumerators points at a key
// added to the table but not here. The return after the switch serves DEFINITION_KEY_COUNT, which
// is no key.
Role role_of(DefinitionKey key) {
    switch (key) {
    case DEF_ANSI: return Role::screen;
    case DEF_PEX:
    case DEF_PEX_N: return Role::pex;
    case DEF_INF:
    case DEF_FADE:
    case DEF_ITEMS: return Role::count;
    case DEF_INF_N:
    case DEF_FADE_N:
    case DEF_AFTERCOL:
    case DEF_TAGCOLOR:
    case DEF_NORMCOLOR: return Role::foreground;
    case DEF_TAGBACK:
    case DEF_NORMBACK: return Role::background;
    case DEF_FADEOUT:
    case DEF_DEAD: return Role::flag;
    case DEF_AWAY: return Role::away;
    case DEF_INFDELAY:
    case DEF_L_DELAY:
    case DEF_O_DELAY: return Role::delay;
    case DEF_ROLLY:
    case DEF_Y_N: return Role::row;
    case DEF_X_N: return Role::column;
    case DEF_K_N: return Role::hotkey;
    case DEF_FKEYS: return Role::keys;
    case DEF_ROLLINE:
    case DEF_T_N: return Role::text;
    case DEFINITION_KEY_COUNT: break;
    }
    return Role::text;
}

// Stands in for the real number, so that std::stoi never sees more than three digits and cannot
// overflow, while the result still compares as above MAX_COUNT.
constexpr int kBeyondAnyCount = MAX_COUNT + 1;  // a key number of more than three digits

// Whether, with dead=1, key moves the bar as a cursor key does.
bool moves_like_cursor_key(int key) {
    // key arrives upper-cased from Item::hotkey, so this asks about the capital letter only, which
    // is what the dead=1 warning in check_items speaks of.
    for (const DeadLetters letters : {DEAD_UP, DEAD_DOWN, DEAD_RIGHT, DEAD_LEFT})
        if (is_dead_letter(letters, static_cast<int16_t>(key))) return true;
    return false;
}

constexpr char kNoInlineComment[] = "a comment cannot follow a value, it becomes part of it";
constexpr char kCommentOwnLine[] = "put the comment on a line of its own, starting with ; or #";

// A blank, then ';' or '#': what a sysop means as a comment after the value.
bool has_comment(std::string_view value) {
    // Starts at 1 because each mark is judged by the character before it. "7 ; grey" has a blank
    // at 1 and ';' at 2 and counts as a comment; "7;grey" and a value that begins with '#' do not.
    for (size_t i = 1; i < value.size(); ++i)
        if ((value[i] == ';' || value[i] == '#') && (value[i - 1] == ' ' || value[i - 1] == '\t')) return true;
    return false;
}

bool numbered(const DefinitionKeyFormat& format) { return format.numbering != NOT_NUMBERED; }

// "x_" of "x_%d".
std::string_view prefix_of(const DefinitionKeyFormat& format) {
    // For a name without "%d" find gives npos and substr then returns the whole name.
    const std::string_view name = format.name;
    return name.substr(0, name.find("%d"));
}

// The reverse of match_key: key_name(DEF_X_N, 3) is "x_3", and n is ignored for a key without a
// number. The result is looked up in lines_, whose keys are lower-cased, so the names in the table
// must be lower case as well.
std::string key_name(DefinitionKey key, int n) {
    const DefinitionKeyFormat& format = DEFINITION_KEYS[key];
    return numbered(format) ? std::string(prefix_of(format)) + std::to_string(n) : std::string(format.name);
}

// Empty text is no number, which keeps a bare "x_" from matching a numbered key. Comparing with
// '0' and '9' also avoids passing negative chars to isdigit.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Takes one leading sign, then digits only: "+5" and "-1" pass, while "-" alone, "5 " and "5a" do
// not.
bool is_number(std::string_view s) {
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    return all_digits(s);
}

// Edit distance with transpositions (optimal string alignment).
size_t distance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b; row and
    // column 0 stand for the empty text, so they hold plain insertions and deletions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbours swapped cost 1 instead of 2. For "ietms" and "items" at i = j = 3,
            // 't' and 'e' stand crosswise, so d[3][3] becomes d[1][1] + 1 = 1, where two
            // replacements would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// A key of the file as lumette knows it.
struct KnownKey {
    // DEFINITION_KEY_COUNT means that no key has been matched yet.
    DefinitionKey key = DEFINITION_KEY_COUNT;
    int number = 0;  // numbered keys: 1.., or above MAX_COUNT for any longer number
};

// A key line of the file that lumette knows.
struct KeyLine {
    KnownKey known;
    int line = 0;
    std::string name;  // as written
};

// badly_numbered is a numbered key whose number begins with 0, such as x_0 or x_07: the name is
// right, but lumette looks for x_7 and so never finds it.
enum class KeyMatch { known, unknown, badly_numbered };

// Finds the table row for a key in any letter case. known is filled for known and badly_numbered,
// wanted_number only for badly_numbered, and neither for unknown. "X_07" becomes "x_07", leaves
// "07" after the prefix, gives n = 7 and returns badly_numbered with wanted_number 7.
KeyMatch match_key(std::string_view key, KnownKey& known, int& wanted_number) {
    const std::string name = lower(key);
    for (int k = 0; k < DEFINITION_KEY_COUNT; ++k) {
        const DefinitionKeyFormat& format = DEFINITION_KEYS[k];
        if (!numbered(format)) {
            // The comma operator fills known first and then yields KeyMatch::known as the value
            // returned.
            if (name == format.name) return known = {static_cast<DefinitionKey>(k), 0}, KeyMatch::known;
            continue;
        }
        const std::string_view prefix = prefix_of(format);
        // substr throws when its start lies past the end, so the start is held to the name's
        // length; whether the prefix really matches is tested on the next line.
        const std::string_view rest = std::string_view(name).substr(std::min(name.size(), prefix.size()));
        if (!name.starts_with(prefix) || !all_digits(rest)) continue;
        // Drops leading zeros. For "000" find_first_not_of gives npos, which min turns into the
        // length, so digits is empty and n becomes 0 below.
        const std::string_view digits = rest.substr(std::min(rest.find_first_not_of('0'), rest.size()));
        const int n = digits.size() > 3 ? kBeyondAnyCount : digits.empty() ? 0 : std::stoi(std::string(digits));
        known = {static_cast<DefinitionKey>(k), n};
        // rest has at least one character here, because all_digits refuses empty text.
        if (rest[0] == '0') {
            wanted_number = n;
            return KeyMatch::badly_numbered;
        }
        return KeyMatch::known;
    }
    return KeyMatch::unknown;
}

// One item as read_items collects it from its x_, y_, k_ and t_ keys. A hotkey of 0 means the key
// is missing or empty; has tells whether a key stands in the file at all, which the values alone
// cannot show.
struct Item {
    int x = 0, y = 0;
    int hotkey = 0;  // as lumette keeps it: upper-cased, signed
    std::string text;
    int first_line = 0;  // the first of its keys in the file
    bool has[4] = {};    // x, y, k, t given
};

// Made for one file and one call of run: the passes add to known_ and to the shared findings, so a
// second run would repeat them. It keeps references into the context, which must outlive it.
class DefinitionCheck {
public:
    DefinitionCheck(CheckContext& context, const std::string& path, std::string text)
        : context_(context), findings_(context.report.findings), file_(path), text_(std::move(text)) {}

    void run(const std::vector<LightbarUse>& uses) {
        // Must come first, because present and line_of answer from the lines_ map that this fills.
        read_key_lines();
        check_bytes();
        // items is raised to 0 because read_items sizes a vector with it. inf and fade may stay
        // negative; check_past_counts raises them itself, and check_modes tests for fade <= 0 and
        // for fade != 0 separately.
        const int inf = count(DEF_INF), fade = count(DEF_FADE), items = std::max(count(DEF_ITEMS), 0);
        for (int k = 0; k < DEFINITION_KEY_COUNT; ++k) {
            const auto key = static_cast<DefinitionKey>(k);
            const DefinitionKeyFormat& format = DEFINITION_KEYS[key];
            if (!numbered(format)) check_value(key, 0);
            // The highest number lumette reads for a numbered key: fixed for the cycle PEXes,
            // otherwise the value of the count key. Keys above it are left to check_past_counts,
            // so an unread key is not also faulted for its value. A negative count makes the loop
            // below run zero times.
            const int last = format.numbering == NUMBERED_CYCLE_PEX ? CYCLE_PEX_COUNT : count(format.count_key);
            if (numbered(format))
                for (int n = 1; n <= last; ++n) check_value(key, n);
        }
        // From here on the rules span several keys. check_items needs the items_ that read_items
        // fills, and check_art needs the screen_ that check_value set when it came to the ansi
        // key.
        check_past_counts(inf, fade, items);
        check_modes(fade, items);
        read_items(items);
        check_items(uses);
        check_fkeys(uses);
        check_art(fade);
    }

private:
    // Splits the text into lines_ (each distinct key with its first line) and known_ (those that
    // match the table). Unknown and badly numbered keys enter lines_ but not known_, so known_
    // never holds a number 0.
    void read_key_lines() {
        std::map<std::string, int> seen;
        for (const IniKeyLine& line : ini_key_lines(text_)) {
            if (!line.has_equals) {
                findings_.error(file_, line.line,
                                "this line has no '=' and is skipped; a line is key=value, "
                                "comments start with ; or #");
                continue;
            }
            const std::string name = lower(line.key);
            if (name.empty()) {
                findings_.error(file_, line.line, "this line has no key before its '=' and is skipped");
                continue;
            }
            // emplace leaves an existing entry alone, so it->second is the line of the first
            // occurrence. Names are compared in lower case: X_1 after x_1 is a repeat. A repeat
            // goes no further, so later findings point at the line that counts.
            if (auto [it, fresh] = seen.emplace(name, line.line); !fresh) {
                findings_.error(file_, line.line,
                                line.key + " is given again; only the first, on line " + std::to_string(it->second) +
                                    ", counts: remove one");
                continue;
            }
            lines_[name] = line.line;
            KnownKey known;
            int wanted = 0;
            switch (match_key(name, known, wanted)) {
            // Kept in file order, which check_past_counts uses to find the first line of an item,
            // and with the spelling of the file for its messages.
            case KeyMatch::known: known_.push_back({known, line.line, line.key}); break;
            case KeyMatch::badly_numbered:
                // The correct name is offered only when the number can exist: x_007 suggests x_7,
                // while x_0 and a number above MAX_COUNT get no suggestion.
                findings_.error(
                    file_, line.line,
                    line.key + " is never read: numbers count from 1 without leading zeros" +
                        (wanted > 0 && wanted <= MAX_COUNT ? "; lumette reads " + key_name(known.key, wanted)
                                                           : std::string()));
                break;
            case KeyMatch::unknown: {
                const std::string near = nearest_definition_key(name);
                findings_.error(
                    file_, line.line,
                    "unknown key " + line.key + ", lumette never reads it" +
                        (near.empty() ? "; docs/lumette.md lists the keys" : "; did you mean " + near + "?"));
                break;
            }
            }
        }
    }

    // Looks at the coding of the whole text, comments included, not at single values. The UTF-8
    // case returns early so that the same bytes are not reported a second time as Latin-1.
    void check_bytes() {
        if (saved_as_utf8(text_)) {
            for (const CodingSpot& spot : utf8_lines(text_))
                findings_.error(file_, spot.line,
                                "this line is UTF-8: '" + spot.bytes + "' is the bytes " + hex_bytes(spot.bytes) +
                                    ", which a caller sees as '" + as_cp437(spot.bytes) +
                                    "'; save the file in CP437, the DOS code page");
            return;
        }
        for (const CodingSpot& spot : latin1_lines(text_)) {
            const auto byte = static_cast<unsigned char>(spot.bytes[0]);
            // 0 means CP437 has no such character, and the message then leaves out the replacement
            // byte. For é the Latin-1 byte E9 has the CP437 byte 82.
            const int in_cp437 = cp437_byte_of_latin1(byte);
            findings_.warning(file_, spot.line,
                              "this line looks like Latin-1 or Windows-1252: a caller sees '" + as_cp437(spot.word) +
                                  "' for '" + as_latin1(spot.word) + "' (the byte " + hex_bytes(spot.bytes) +
                                  "); save the file in CP437, the DOS code page" +
                                  (in_cp437 ? ", where " + as_latin1(spot.bytes) + " is the byte " +
                                                  hex_bytes(std::string(1, static_cast<char>(in_cp437)))
                                            : std::string()));
        }
    }

    // True also for a key with an empty value, which raw cannot tell from a missing key. name must
    // be in lower case.
    bool present(const std::string& name) const { return lines_.count(name) != 0; }
    int line_of(const std::string& name) const {
        const auto it = lines_.find(name);
        return it == lines_.end() ? 0 : it->second;
    }
    // Searches the text again on each call and returns the value uncut, because the length and
    // comment tests need what was written and not only what is kept.
    std::string raw(const std::string& name) const {
        std::string value;
        ini_find(text_, name, value);
        return value;
    }
    // What lumette keeps of the value (host_get_ini with the key's limit).
    std::string kept(DefinitionKey key, int n) const {
        return raw(key_name(key, n)).substr(0, static_cast<size_t>(DEFINITION_KEYS[key].limit - 1));
    }
    // Parses the cut text, so an overlong number gives the value lumette works with.
    int number(DefinitionKey key, int n = 0) const { return host_atoi(kept(key, n).c_str()); }
    // A count as lumette takes it: at most MAX_COUNT.
    int count(DefinitionKey key) const { return std::min<int>(number(key), MAX_COUNT); }

    // Tests one key by itself; a key that is not in the file is no mistake here. A stray comment,
    // an empty t_N or k_N, and a malformed number each end the test, since further findings would
    // only repeat the same cause. The other text findings can add up.
    void check_value(DefinitionKey key, int n) {
        const std::string name = key_name(key, n);
        if (!present(name)) return;
        const DefinitionKeyFormat& format = DEFINITION_KEYS[key];
        const int line = line_of(name);
        const std::string value = raw(name);
        const size_t keep = static_cast<size_t>(format.limit - 1);
        // value is what was written, part is what lumette keeps of it. Messages quote both, and
        // the file lookups use part.
        const std::string part = value.substr(0, std::min(keep, value.size()));
        if (format.value == VALUE_TEXT) {
            // Limited to file names and fkeys: in t_N or rolline a blank followed by ';' may be
            // text meant for the screen. A k_N with a comment is caught by the hotkey length test
            // below.
            if (has_comment(value) &&
                (role_of(key) == Role::screen || role_of(key) == Role::pex || role_of(key) == Role::keys)) {
                findings_.error(file_, line,
                                name + "=" + value + ": " + kNoInlineComment + " (lumette reads all of '" + part +
                                    "'); " + kCommentOwnLine);
                // Skips check_text, so no file is looked up under a name with the comment
                // attached. For ansi this leaves screen_ empty, and check_art then has nothing to
                // do.
                return;
            }
            // Other text keys may be empty without a finding; for these two the item would still
            // take part in the menu without a text or a key.
            if (value.empty() && (key == DEF_T_N || key == DEF_K_N)) {
                findings_.error(file_, line,
                                key == DEF_T_N
                                    ? name + " is empty: item " + std::to_string(n) +
                                          " is drawn as nothing, yet the bar stops on it; give it a text or lower items"
                                    : name + " is empty: Enter on item " + std::to_string(n) +
                                          " hands the host the byte 0, which no menu entry has, so it only redraws "
                                          "the menu; give it a hotkey");
                return;
            }
            if ((key == DEF_T_N || key == DEF_ROLLINE) && part.find('\t') != std::string::npos)
                findings_.error(file_, line,
                                name +
                                    " holds a tab: the terminal moves on to its next tab stop, over what the "
                                    "screen has there (a box's border); write blanks instead");
            // Builds the corrected line by dropping commas and blanks: for "A, B" the message
            // names the comma, which goes before the blank, and suggests fkeys=AB.
            if (key == DEF_FKEYS && part.find_first_of(", ") != std::string::npos) {
                std::string keys;
                for (const char c : part)
                    if (c != ',' && c != ' ') keys += c;
                findings_.error(file_, line,
                                name + "=" + value + ": every character of fkeys is a key, the " +
                                    (part.find(',') != std::string::npos ? "comma" : "blank") +
                                    " too; write the keys one after another: fkeys=" + keys);
            }
            // The end of the kept part, ten characters at most, shows the sysop where the cut
            // falls.
            if (value.size() > keep) {
                findings_.error(file_, line,
                                role_of(key) == Role::hotkey
                                    ? name + "=" + value + ": a hotkey is one character; lumette takes " + part
                                    : name + " is " + std::to_string(value.size()) +
                                          " characters long; lumette keeps the first " + std::to_string(keep) +
                                          " (up to '" + part.substr(part.size() > 10 ? part.size() - 10 : 0) +
                                          "'): shorten it");
            }
            // Runs even after a length finding, with the cut text, because the cut name is the one
            // lumette would open.
            check_text(key, line, part);
            return;
        }
        // A number key left empty gets no finding.
        if (value.empty()) return;
        const int v = host_atoi(part.c_str());
        // Comes before the plain not-a-number test, which would also be true for "7 ; grey" but
        // would not name the comment as the cause.
        if (!is_number(part) && has_comment(value)) {
            findings_.error(file_, line,
                            name + "=" + value + ": " + kNoInlineComment + " (lumette reads " + std::to_string(v) +
                                "); " + kCommentOwnLine);
            return;
        }
        if (!is_number(part)) {
            findings_.error(file_, line,
                            name + "=" + value + " is not a number; lumette reads " + std::to_string(v) +
                                (key == DEF_TAGCOLOR && v == 0 ? " (fade-highlight mode)" : "") +
                                ": write digits only");
            return;
        }
        // part is a proper number here but the value goes on after it. The range test is skipped,
        // since v is not the number the sysop wrote.
        if (value.size() > keep) {
            findings_.error(file_, line,
                            name + "=" + value + ": only the first " + std::to_string(kNumberDigits) +
                                " characters of a number count, so lumette reads " + std::to_string(v));
            return;
        }
        check_range(key, name, line, v);
    }

    // Follows a value into the file it names. Both helpers report their own findings; the path of
    // the screen is kept for check_art, while the words of the PEX are not needed here.
    void check_text(DefinitionKey key, int line, const std::string& value) {
        if (value.empty()) return;
        if (role_of(key) == Role::screen) screen_ = check_screen(context_, file_, line, value);
        if (role_of(key) == Role::pex) check_pex_data(context_, file_, line, value);
    }

    // Gets only values written as a complete number. what shows the parsed number, so "07" appears
    // as 7 in the messages.
    void check_range(DefinitionKey key, const std::string& name, int line, int v) {
        const std::string what = name + "=" + std::to_string(v);
        // count is the number of colours, so the highest allowed value is count - 1.
        const auto colour = [&](int count, const char* kind) {
            if (v < 0 || v >= count)
                findings_.error(file_, line,
                                what + " is out of range (" + kind + " 0-" + std::to_string(count - 1) +
                                    "): lumette sends no colour change for it, so the previous colour stays");
        };
        // Here the range starts at 1 and includes last. The two sides get different texts because
        // they have different causes: past the edge of the screen, or counted from 0.
        const auto position = [&](int last, const std::string& unit) {
            const std::string range = "1-" + std::to_string(last);
            if (v > last)
                findings_.error(file_, line,
                                what + " is past " + unit + " " + std::to_string(last) +
                                    ": lumette sends no cursor move, so it is drawn where the previous "
                                    "output ended; use " +
                                    range);
            else if (v < 1)
                findings_.error(file_, line, what + ": " + unit + "s count from 1 (" + range + ")");
        };
        switch (role_of(key)) {
        case Role::count:
            // v is the number as written; count() would already have cut it to MAX_COUNT and
            // hidden the mistake.
            if (v > MAX_COUNT)
                findings_.error(
                    file_, line,
                    what + " is above " + std::to_string(MAX_COUNT) + "; lumette takes " + std::to_string(MAX_COUNT));
            else if (v < 0)
                findings_.error(file_, line,
                                what + " is below 0; " +
                                    (key == DEF_INF ? "a negative inf draws no item at all; 0 draws them at once"
                                                    : "write 0 to " + std::to_string(MAX_COUNT)));
            break;
        case Role::foreground: colour(FOREGROUND_COUNT, "foreground"); break;
        case Role::background: colour(BACKGROUND_COUNT, "background"); break;
        case Role::flag:
            if (v != 0 && v != 1)
                findings_.warning(file_, line,
                                  what + ": only 1 switches " + name + " on; " + std::to_string(v) + " counts as off");
            break;
        case Role::away:
            if (v < 0 || v > AWAY_LAST)
                findings_.warning(file_, line, what + " shows no exit effect; away is 1, 2 or 3 (0: none)");
            break;
        case Role::column: position(LAST_COLUMN, "column"); break;
        case Role::row:
            // rolly matters only while the roller runs, which takes a rolline that is not empty
            // and a fade other than 0; otherwise its row is left unchecked.
            if (key == DEF_ROLLY && (kept(DEF_ROLLINE, 0).empty() || count(DEF_FADE) == 0)) break;
            position(LAST_ROW, "row");
            break;
        // Nothing to limit for these. They are listed instead of using a default, so that a new
        // role is noticed by compilers that warn about it.
        case Role::text:
        case Role::screen:
        case Role::pex:
        case Role::delay:
        case Role::hotkey:
        case Role::keys: break;
        }
    }

    // Numbered keys beyond their count: lumette never reads them.
    void check_past_counts(int inf, int fade, int items) {
        // Items are collected first, so that an item past the count gives one finding for all its
        // keys. With items=3, the keys x_4 and y_4 become "item 4 (x_4, y_4) is past items=3". The
        // map also puts the findings in order of item number.
        std::map<int, std::vector<std::string>> past_items;  // item number -> its keys
        std::map<int, int> past_item_line;
        for (const auto& [known, line, name] : known_) {
            const DefinitionKeyFormat& format = DEFINITION_KEYS[known.key];
            if (format.numbering == NUMBERED_CYCLE_PEX) {
                if (known.number > CYCLE_PEX_COUNT)
                    findings_.error(file_, line,
                                    name + " is never read: lumette runs pex_1 to pex_" +
                                        std::to_string(CYCLE_PEX_COUNT) + " only");
                continue;
            }
            if (format.numbering != NUMBERED_BY_COUNT) continue;
            // A key numbered by a count belongs to inf, fade or items; one that depends on a
            // further count key would need its own case here.
            const int limit = format.count_key == DEF_INF ? inf : format.count_key == DEF_FADE ? fade : items;
            // With a negative count lumette reads none of the keys, so 0 is the lowest limit and
            // every number from 1 on is past it.
            if (known.number <= std::max(limit, 0)) continue;
            const char* count_name = DEFINITION_KEYS[format.count_key].name;
            // Raising the count cannot help above MAX_COUNT, so this message does not advise it.
            if (known.number > MAX_COUNT) {
                findings_.error(file_, line,
                                name + " is never read: " + count_name + " is at most " + std::to_string(MAX_COUNT));
                continue;
            }
            if (format.count_key == DEF_ITEMS) {
                past_items[known.number].push_back(name);
                // known_ is in file order, so the first key met for an item has its lowest line.
                if (!past_item_line.count(known.number)) past_item_line[known.number] = line;
                continue;
            }
            findings_.error(file_, line,
                            name + " is past " + count_name + "=" + std::to_string(limit) +
                                ": lumette never reads it; raise " + count_name + " or remove it");
        }
        for (const auto& [n, names] : past_items) {
            std::string list;
            for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
            findings_.error(file_, past_item_line[n],
                            "item " + std::to_string(n) + " (" + list + ") is past items=" + std::to_string(items) +
                                ": lumette never reads it; raise items to " + std::to_string(n) + " or remove it");
        }
    }

    // Looks for settings that switch each other off. A missing tagcolor and a tagcolor of 0 both
    // mean fade-highlight mode; tag_given tells them apart only to choose the message and the
    // line.
    void check_modes(int fade, int items) {
        const bool tag_given = present("tagcolor");
        if (!tag_given && present("tagback"))
            findings_.warning(file_, line_of("tagback"),
                              "tagback is set but tagcolor is not, so the menu is in fade-highlight mode (tagcolor 0) "
                              "and tagback is never used; set tagcolor (1-15) for a bar, or remove tagback");
        if (number(DEF_TAGCOLOR) == 0 && fade <= 0 && items > 0)
            findings_.error(file_, tag_given ? line_of("tagcolor") : line_of("fade"),
                            "the highlight is never shown: with tagcolor 0 only the fade colours show it, and fade "
                            "is 0; set tagcolor (1-15) or fade and fade_1..");
        // Must stand before the return for fade != 0, because colours can clash with or without
        // the attract cycle.
        check_visible(items);
        if (fade != 0) return;
        // The five PEX keys are written out here, while the other passes go by CYCLE_PEX_COUNT; a
        // change of that constant has to be made here too.
        for (const std::string& name : {std::string("rolline"), key_name(DEF_PEX_N, 1), key_name(DEF_PEX_N, 2),
                                        key_name(DEF_PEX_N, 3), key_name(DEF_PEX_N, 4), key_name(DEF_PEX_N, 5)})
            if (present(name) && !raw(name).empty())
                findings_.warning(file_, line_of(name),
                                  name +
                                      " never runs: fade is 0, which switches the attract "
                                      "cycle off; set fade and fade_1.. or remove " +
                                      name);
    }

    // A foreground that is its background's colour (the dark colours 0-7
    // are both): the text cannot be seen.
    void check_visible(int items) {
        // Without items no text is drawn in these colours.
        if (items == 0) return;
        const int inf = count(DEF_INF);
        const int normback = number(DEF_NORMBACK);
        // The items fade in through inf_1, inf_2 and so on, and stay in the last of these colours:
        // with inf=3 that is inf_3. Without a fade-in they are drawn in normcolor.
        const int rest = inf > 0 ? number(DEF_INF_N, inf) : number(DEF_NORMCOLOR);
        const std::string rest_key = inf > 0 ? key_name(DEF_INF_N, inf) : "normcolor";
        // A foreground from BACKGROUND_COUNT up has no background of the same colour, so it cannot
        // vanish. If the colour key itself is missing, the finding goes to the line of inf or
        // normback.
        if (rest == normback && rest >= 0 && rest < BACKGROUND_COUNT)
            findings_.error(file_, present(rest_key) ? line_of(rest_key) : line_of(inf > 0 ? "inf" : "normback"),
                            "the items rest in colour " + std::to_string(rest) + " (" + rest_key + ") on background " +
                                std::to_string(normback) +
                                " (normback): they cannot be seen; give them another colour");
        const int tagcolor = number(DEF_TAGCOLOR), tagback = number(DEF_TAGBACK);
        // tagcolor 0 draws no bar, so there is no bar text to hide.
        if (tagcolor != 0 && tagcolor == tagback && tagback < BACKGROUND_COUNT)
            findings_.error(file_, line_of("tagcolor"),
                            "the bar's text is colour " + std::to_string(tagcolor) + " on background " +
                                std::to_string(tagback) +
                                " (tagcolor, tagback): it cannot be seen; give it another colour");
    }

    void read_items(int count) {
        // One more than count, so that the index is the item's number; slot 0 stays unused. count
        // must not be negative, which run sees to.
        items_.resize(static_cast<size_t>(count) + 1);
        // This order is also the order of Item::has and of names and meaning in check_items; all
        // of them must change together.
        const DefinitionKey keys[4] = {DEF_X_N, DEF_Y_N, DEF_K_N, DEF_T_N};
        for (int i = 1; i <= count; ++i) {
            Item& item = items_[static_cast<size_t>(i)];
            for (int k = 0; k < 4; ++k) {
                const std::string name = key_name(keys[k], i);
                item.has[k] = present(name);
                if (item.has[k] && (item.first_line == 0 || line_of(name) < item.first_line))
                    item.first_line = line_of(name);
            }
            item.x = number(DEF_X_N, i);
            item.y = number(DEF_Y_N, i);
            const std::string hotkey = kept(DEF_K_N, i);
            // Through signed char a byte above 127 turns negative, 0x82 into -126 for instance,
            // and check_items recognises such keys by the sign.
            const int first = hotkey.empty() ? 0 : static_cast<signed char>(hotkey[0]);
            // Upper-cases ASCII letters only and independently of the locale: 'b' is 98 - 97 + 65
            // = 66, 'B'.
            item.hotkey = first >= 'a' && first <= 'z' ? first - 'a' + 'A' : first;
            item.text = kept(DEF_T_N, i);
        }
    }

    // Tests each item by itself, then against the items before it, then against every menu that
    // uses the definition. The hotkey tests come last because an item without a usable hotkey
    // leaves the loop early.
    void check_items(const std::vector<LightbarUse>& uses) {
        const int count = static_cast<int>(items_.size()) - 1;
        const int items_line = line_of("items");
        const bool dead = number(DEF_DEAD) == 1;
        for (int i = 1; i <= count; ++i) {
            const Item& item = items_[static_cast<size_t>(i)];
            const std::string n = std::to_string(i);
            if (!defined(i)) {
                // Joins a run of undefined items into one finding. With items=9 and only 1 to 5
                // defined, i is 6 and last goes up to 9; setting i to last lets the loop go on
                // after the run.
                int last = i;
                while (last < count && !defined(last + 1)) ++last;
                if (last == i)
                    findings_.error(file_, items_line,
                                    "items=" + std::to_string(count) + " but item " + n + " is not defined (no x_" + n +
                                        ", y_" + n + ", k_" + n + ", t_" + n +
                                        "): the bar can move onto nothing; lower items or define it");
                else
                    findings_.error(file_, items_line,
                                    "items=" + std::to_string(count) + " but items " + n + "-" + std::to_string(last) +
                                        " are not defined (no x_N, y_N, k_N, "
                                        "t_N): the bar can move onto nothing; lower items or define them");
                i = last;
                continue;
            }
            const int line = item.first_line;
            const char* names[4] = {"x_", "y_", "k_", "t_"};
            const char* meaning[4] = {"column", "row", "hotkey", "text"};
            std::string missing;
            for (int k = 0; k < 4; ++k)
                if (!item.has[k])
                    missing += (missing.empty() ? "" : ", ") + std::string(names[k]) + n + " (" + meaning[k] + ")";
            if (!missing.empty())
                findings_.error(file_, line,
                                "item " + n + " has no " + missing + "; give every item x_N, y_N, k_N and t_N");
            // Width and overlap are worth testing only when the position is on the screen;
            // positions off it are reported by check_range.
            const bool placed = item.x >= 1 && item.x <= LAST_COLUMN && item.y >= 1 && item.y <= LAST_ROW;
            const int width = static_cast<int>(item.text.size());
            // x is the first column used, so the last one is x + width - 1. Eight characters from
            // column 75 end in column 82; on an 80-column screen the advice is then 80 - 8 + 1 =
            // 73 or less.
            if (placed && item.x + width - 1 > SCREEN_COLUMNS)
                findings_.error(file_, line_of("t_" + n),
                                "t_" + n + " runs to column " + std::to_string(item.x + width - 1) + ", past column " +
                                    std::to_string(SCREEN_COLUMNS) + ": the terminal wraps it; shorten it or move x_" +
                                    n + " to " + std::to_string(SCREEN_COLUMNS - width + 1) + " or less");
            // Looks at earlier items only, so a pair is not reported from both sides, and stops at
            // the first overlap to give at most one such finding per item.
            for (int j = 1; j < i && placed && width > 0; ++j) {
                const Item& other = items_[static_cast<size_t>(j)];
                const int other_width = static_cast<int>(other.text.size());
                // other.y needs no range test of its own: it must equal item.y, which placed has
                // already tested.
                if (other.y != item.y || other_width == 0 || other.x < 1 || other.x > LAST_COLUMN) continue;
                // Two column ranges meet when each starts no later than the other ends. Columns
                // 10-14 overlap an item starting at 14, but not one starting at 15.
                if (item.x <= other.x + other_width - 1 && other.x <= item.x + width - 1) {
                    findings_.error(file_, line,
                                    "item " + n + " overlaps item " + std::to_string(j) + " on row " +
                                        std::to_string(item.y) + " (columns " + std::to_string(item.x) + "-" +
                                        std::to_string(item.x + width - 1) + " and " + std::to_string(other.x) + "-" +
                                        std::to_string(other.x + other_width - 1) + "): move one of them");
                    break;
                }
            }
            // A missing or empty k_N has its finding by now, and the tests below all need a key.
            if (item.hotkey == 0) continue;
            const int k_line = line_of("k_" + n);
            // The continue also skips the duplicate and menu tests for such a key.
            if (item.hotkey < 0) {
                findings_.warning(file_, k_line,
                                  "k_" + n +
                                      ": a character above 127 never moves the bar, so callers "
                                      "cannot type it; only Enter on item " +
                                      n + " hands it over");
                continue;
            }
            for (int j = 1; j < i; ++j) {
                // Both hotkeys are already upper-cased, so k_1=a and k_2=A count as the same key.
                if (items_[static_cast<size_t>(j)].hotkey != item.hotkey) continue;
                findings_.error(file_, k_line,
                                "k_" + n + "=" + key_text(item.hotkey) + " is item " + std::to_string(j) +
                                    "'s hotkey too: the key moves the bar to item " + n + ", and item " +
                                    std::to_string(j) +
                                    " is reached only with the cursor keys; "
                                    "give each item its own hotkey");
                break;
            }
            if (dead && moves_like_cursor_key(item.hotkey))
                findings_.warning(file_, k_line,
                                  "with dead=1 a capital " + key_text(item.hotkey) +
                                      " moves the bar like a cursor key; item " + n +
                                      " is chosen with the lower-case key only");
            // The same definition can serve several menus, and each one without a matching entry
            // gets its own finding. The cast to uint8_t loses nothing, since negative hotkeys have
            // left the loop above.
            for (const LightbarUse& use : uses)
                if (!has_entry(*use.menu, static_cast<uint8_t>(item.hotkey)))
                    findings_.error(file_, k_line,
                                    "k_" + n + "=" + key_text(item.hotkey) + ": " + use.menu_file +
                                        " has no entry for " + key_text(item.hotkey) + ", so choosing item " + n +
                                        " only redraws the menu; add one or change k_" + n);
        }
    }

    // The characters are tested as written, without the upper-casing that hotkeys get, and only as
    // many as lumette keeps.
    void check_fkeys(const std::vector<LightbarUse>& uses) {
        const std::string keys = kept(DEF_FKEYS, 0);
        for (const LightbarUse& use : uses) {
            for (const char c : keys) {
                if (c == ',' || c == ' ') continue;  // reported with the value
                if (has_entry(*use.menu, static_cast<uint8_t>(c))) continue;
                findings_.error(file_, line_of("fkeys"),
                                "fkeys holds " + key_text(static_cast<uint8_t>(c)) + ", but " + use.menu_file +
                                    " has no entry for it: the key only "
                                    "redraws the menu; add one or remove it from fkeys");
            }
        }
    }

    // The screen behind the items as the caller's terminal draws it.
    void check_art(int fade) {
        std::string picture;
        // Without a usable ansi screen there is nothing to compare; check_screen has already
        // reported a name it could not find.
        if (screen_.empty() || !read_screen_picture(screen_, picture)) return;
        const ScreenArt art = draw_screen_art(picture);
        // A scroll by the last line feed is the screen's own finding.
        if (art.scroll_line > 0 && art.scroll_line < art.lines)
            findings_.error(file_, line_of("ansi"),
                            "the screen " + screen_ + " scrolls the caller's 80x25 screen at its line " +
                                std::to_string(art.scroll_line) +
                                ": its top rows move off and every item lands off its place; keep the screen "
                                "to 25 rows");
        const std::string roller = kept(DEF_ROLLINE, 0);
        const int row = number(DEF_ROLLY);
        // Besides skipping a roller that never runs, this keeps row within the range needed to
        // index the cells below.
        if (fade == 0 || roller.empty() || row < 1 || row > LAST_ROW) return;
        // Column c shows roller[c + 1], from column 1 on (plugin/attract.cpp).
        const int last = static_cast<int>(roller.size()) - 2;
        std::string columns;
        // run_start is the first column of the open run of crossed columns, and 0 means that none
        // is open, which works because columns count from 1.
        int crossed = 0, run_start = 0;
        // Adds the open run to the list as "9" or "5-6" and closes it; without an open run it does
        // nothing. Crossings at 5, 6 and 9 give "5-6, 9" with crossed at 3.
        const auto close_run = [&](int end) {
            if (run_start == 0) return;
            columns += (columns.empty() ? "" : ", ") + std::to_string(run_start) +
                       (end > run_start ? "-" + std::to_string(end) : std::string());
            run_start = 0;
        };
        // The highest index read is last + 1, the final character of roller. With fewer than three
        // characters last is below 1 and the loop does not run.
        for (int c = 1; c <= last; ++c) {
            const uint32_t drawn = art.cells[static_cast<size_t>(row - 1)][static_cast<size_t>(c - 1)];
            // Both sides must be Unicode to be compared, so the CP437 byte goes through the table;
            // the cast to uint8_t keeps bytes above 127 from becoming negative indexes.
            const uint32_t rolled = pc::kCp437Unicode[static_cast<uint8_t>(roller[static_cast<size_t>(c + 1)])];
            // An empty cell, a blank and a no-break space (0xA0) are no art, and a roller
            // character equal to the drawn one leaves the picture as it was.
            const bool crosses = drawn != 0 && drawn != ' ' && drawn != 0xA0 && drawn != rolled;
            if (crosses && run_start == 0) run_start = c;
            if (!crosses) close_run(c - 1);
            crossed += crosses;
        }
        // Needed for a run that reaches the last column, which no later column has closed.
        close_run(last);
        if (crossed == 0) return;
        findings_.warning(file_, line_of("rolline"),
                          "rolline crosses the art of " + screen_ + " on row " + std::to_string(row) + " (column" +
                              (crossed > 1 ? "s " : " ") + columns +
                              "): the roller draws rolline's character c+1 at column c, from column 1 to " +
                              std::to_string(last) +
                              "; move rolly to a row without art, or repeat the art's characters at those places "
                              "in rolline");
    }

    // One key is enough, even with an empty value; the keys still missing are then listed one by
    // one in check_items.
    bool defined(int i) const {
        const Item& item = items_[static_cast<size_t>(i)];
        return item.has[0] || item.has[1] || item.has[2] || item.has[3];
    }

    static bool has_entry(const HostMenu& menu, uint8_t key) {
        return std::any_of(menu.entries.begin(), menu.entries.end(),
                           [&](const MenuEntry& entry) { return entry_matches(entry, key); });
    }

    CheckContext& context_;
    Findings& findings_;
    const std::string file_;
    // Kept for the whole run, because raw looks each value up in it again.
    const std::string text_;
    std::map<std::string, int> lines_;  // key in lower case -> its (first) line
    std::vector<KeyLine> known_;
    // Filled by read_items; before that it is empty, and index 0 is never an item.
    std::vector<Item> items_;  // 1..items
    std::string screen_;       // the ansi screen's file, "" when none
};

}  // namespace

// Compares the key with each table name, numbered ones carrying the number that was typed, and
// returns the closest, or "" when none is near enough.
std::string nearest_definition_key(std::string_view key) {
    const std::string name = lower(key);
    // A trailing number is kept: "tx_3" is compared with "t_3", "x_3", ...
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    const std::string number = name.substr(digits);
    std::string best;
    bool best_numbered = false;
    // Starts as the largest distance allowed and shrinks to the best found so far. A name under
    // six characters may be off by 1: "itmes" is one swap from "items". The first candidate may
    // equal the allowance; later ones must be closer or win the tie rule below.
    size_t best_distance = name.size() >= 6 ? 2 : 1;  // near enough to be a typo
    for (const DefinitionKeyFormat& format : DEFINITION_KEYS) {
        // A number that is missing or starts with 0 is replaced by 1, so that the suggestion is a
        // key lumette can read.
        const std::string candidate =
            numbered(format) ? std::string(prefix_of(format)) + (number.empty() || number[0] == '0' ? "1" : number)
                             : std::string(format.name);
        const size_t d = distance(name, candidate);
        // At the same distance a key with a number wins for a typo with one.
        const bool better = best.empty() ? d <= best_distance
                                         : d < best_distance || (d == best_distance && !number.empty() &&
                                                                 numbered(format) && !best_numbered);
        if (better) {
            best = candidate;
            best_numbered = numbered(format);
            best_distance = d;
        }
    }
    return best;
}

// Stops at the first line with '=' whose key lumette would read. A badly numbered key such as x_01
// does not count.
bool names_definition_keys(std::string_view text) {
    for (const IniKeyLine& line : ini_key_lines(text)) {
        KnownKey known;
        int wanted = 0;
        if (line.has_equals && match_key(line.key, known, wanted) == KeyMatch::known) return true;
    }
    return false;
}

// Entry point for one definition, with the menu entries that name it in uses. A file that cannot
// be read is reported at each of those entries, so with empty uses nothing is reported; otherwise
// all findings go to the definition itself.
void check_lightbar(CheckContext& context, const std::string& path, const std::vector<LightbarUse>& uses) {
    std::string text;
    if (!is_regular_file(path) || !read_file(path, text, kMaxIniBytes)) {
        // The search in any letter case is only for a missing file; one that exists but could not
        // be read gets no other name suggested.
        const std::string near = is_regular_file(path) ? "" : find_path_any_case(context.options.home, path);
        const std::string hint = near.empty() ? ""
                                              : "; did you mean " +
                                                    (near.starts_with(context.options.home + "/")
                                                         ? near.substr(context.options.home.size() + 1)
                                                         : near) +
                                                    "? (a path is taken with the case as written)";
        for (const LightbarUse& use : uses)
            context.report.findings.error(use.menu_file, use.line,
                                          "lightbar definition " + path +
                                              " not found (or larger than 1 MiB); "
                                              "lumette would show a blank screen" +
                                              hint);
        return;
    }
    // Added only once the text has been read, so a missing definition does not count among the
    // files seen.
    context.report.lightbars.insert(path);
    DefinitionCheck(context, path, std::move(text)).run(uses);
}

}  // namespace pexhost
