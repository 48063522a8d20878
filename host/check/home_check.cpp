/*
 * Walks every menu of a HOME folder and reports what would go wrong for a caller: missing targets,
 * entries that never run, auto entries that go round in a circle, and faulty screens or PEX files.
 * Menus are loaded from the start menu outwards, then the rest of the folder, and only after that
 * are their entries checked one by one. Those entry checks also collect which entries use which
 * lightbar definition, so definitions come last. Findings and counts gather in one CheckReport,
 * reached by the free functions through CheckContext, and print_check_report sorts and prints it
 * and gives the exit code.
 */
#include "check/home_check.h"

#include <algorithm>
#include <deque>
#include <map>

#include "check/lightbar_check.h"
#include "check/screen_art.h"
#include "check/text_coding.h"
#include "home/file_lookup.h"
#include "home/home_layout.h"
#include "pex/pex_file.h"

namespace pexhost {
namespace {

// Compared with the result of pex_stem, so it has to stay in lower case.
constexpr char kLumetteName[] = "lumette";
// Text for the error message only. menu_function_name decides which numbers are accepted, so a
// change there has to be repeated here by hand.
constexpr char kFunctionList[] = "1 go to menu, 2 log off, 3 external program, 4 pause, 5 show screen, 60 run PEX";

// The PEX's name without folder and ".pex", in lower case.
std::string pex_stem(std::string_view name) {
    // Both kinds of slash count as folder separators. "pex\Lumette.PEX" loses four characters up
    // to the backslash, then the four of the extension, and comes out as "lumette".
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (ends_with_nocase(name, kPexExtension)) name.remove_suffix(std::string_view(kPexExtension).size());
    return lower(name);
}

// After one of these two functions the rest of the menu no longer runs; check_menu and
// check_auto_loops both build on that.
bool leaves_menu(const MenuEntry& entry) { return entry.function == kMenuGotoMenu || entry.function == kMenuLogOff; }

// Only for entries that leaves_menu accepts: whatever is not a goto is described as a log off.
std::string describe_leave(const MenuEntry& entry) {
    return entry.function == kMenuGotoMenu ? "goes to menu " + entry.data : std::string("logs off");
}

// One record per menu file. A file that could not be read keeps its record with no entries, so it
// still counts as a menu.
struct LoadedMenu {
    std::string name;
    std::string file;  // as shown
    HostMenu menu;
    bool reached = false;
};

// Good for a single run(), which moves the report out of the object. The options are held by
// reference and must outlive it.
class HomeCheck {
public:
    explicit HomeCheck(const CheckOptions& options) : options_(options), context_{options, report_} {}

    CheckReport run() {
        if (!is_folder(options_.home)) {
            report_.findings.error(options_.home, 0, "HOME is not a folder");
            return std::move(report_);
        }
        // A missing start menu does not end the check. Nothing is then reached, so each menu found
        // in the folder also gets the warning that no menu goes to it.
        const std::string start = find_menu(options_.home, options_.start_menu);
        if (start.empty()) {
            const std::string& name = options_.start_menu;
            report_.findings.error(
                resolve_path(options_.home, std::string(kMenuFolder) + "/" + name + kMenuExtension), 0,
                "the start menu " + name + " is missing: every call begins there" + menu_name_hint(name));
        }
        // Breadth-first over the goto entries, key and auto alike. An entry that check_menu later
        // finds can never run still counts as a way to its target.
        std::deque<std::string> queue{options_.start_menu};
        while (!queue.empty()) {
            LoadedMenu* menu = load(queue.front());
            // Popped only after load() has returned, because load() takes the name by reference to
            // the queue's front.
            queue.pop_front();
            // A goto to a missing menu is dropped here and reported by check_entry. The reached
            // test is what ends the walk when menus lead back to each other.
            if (!menu || menu->reached) continue;
            menu->reached = true;
            for (const MenuEntry& entry : menu->menu.entries)
                if (entry.function == kMenuGotoMenu && !entry.data.empty()) queue.push_back(entry.data);
        }
        // Menus the walk already met come back from load() as the same record with reached set;
        // the others are loaded now, so they are checked as well.
        for (const std::string& name : list_menus(options_.home)) {
            LoadedMenu* menu = load(name);
            if (menu && !menu->reached)
                report_.findings.warning(menu->file, 0,
                                         "no menu goes to this one from " + options_.start_menu +
                                             ": callers never see it; add a `KEY 1 " + name +
                                             "` entry to a menu, or remove the file");
        }
        // Nothing called from this loop may load a menu: growing the deque keeps references to its
        // elements but invalidates the iterators this loop uses.
        for (LoadedMenu& menu : menus_) check_menu(menu);
        check_auto_loops();
        // Has to follow the check_menu loop, which fills lightbar_uses_. Each definition is
        // checked once, with all the entries that run it.
        for (const auto& [path, uses] : lightbar_uses_) check_lightbar(context_, path, uses);
        report_.menus = static_cast<int>(menus_.size());
        return std::move(report_);
    }

private:
    // The menu of that name, read once; nullptr when it has no file.
    LoadedMenu* load(const std::string& name) {
        const std::string path = find_menu(options_.home, name);
        if (path.empty()) return nullptr;
        // Keyed by the path found, not the name asked for, so two spellings that lead to one file
        // share one record.
        if (auto it = by_path_.find(path); it != by_path_.end()) return it->second;
        LoadedMenu& menu = menus_.emplace_back();
        // Registered before the file is read, so an unreadable menu is reported once and later
        // calls get the empty record.
        by_path_[path] = &menu;
        menu.name = lower(name);
        menu.file = path;
        std::string text;
        if (!read_file(path, text, kMaxMenuBytes)) {
            report_.findings.error(menu.file, 0, "the menu cannot be read (or is larger than 1 MiB)");
            return &menu;
        }
        std::vector<MenuLineError> errors;
        menu.menu = parse_menu(name, text, errors);
        // A line that does not parse costs only itself; the entries that did parse are still
        // checked.
        for (const MenuLineError& e : errors)
            report_.findings.error(menu.file, e.line,
                                   e.what + "; the line is skipped (an entry is KEY FUNCTION [DATA])");
        return &menu;
    }

    void check_menu(const LoadedMenu& menu) {
        const MenuEntry* auto_leave = nullptr;      // the auto entry that always leaves
        std::map<int, const MenuEntry*> key_leave;  // per folded key: the entry that leaves
        for (const MenuEntry& entry : menu.menu.entries) {
            // Comes before the tests for dead entries, so an entry that never runs still has its
            // own mistakes reported and its lightbar use recorded.
            check_entry(menu, entry);
            // Once set, auto_leave stays as it is, so every later entry, key or auto, is reported
            // against the first auto entry that leaves.
            if (auto_leave) {
                report_.findings.error(menu.file, entry.line,
                                       "this entry never runs: the auto entry on line " +
                                           std::to_string(auto_leave->line) + " always " + describe_leave(*auto_leave) +
                                           " first; move it above that entry or remove it");
                continue;
            }
            if (entry.autoexec) {
                if (leaves_menu(entry)) auto_leave = &entry;
                continue;
            }
            // Upper and lower case are one key: 'g' (103) becomes 103 - 97 + 65 = 71, 'G'. Only
            // ASCII letters are folded.
            const int folded = entry.key >= 'a' && entry.key <= 'z' ? entry.key - 'a' + 'A' : entry.key;
            // Only an entry that leaves hides later ones for its key. Several entries on one key
            // that stay in the menu are fine, and so is a leaving one after them.
            if (auto it = key_leave.find(folded); it != key_leave.end()) {
                report_.findings.error(menu.file, entry.line,
                                       "this entry never runs: the entry for " + key_text(entry.key) + " on line " +
                                           std::to_string(it->second->line) + " " + describe_leave(*it->second) +
                                           " first; put this one above it");
            } else if (leaves_menu(entry)) {
                key_leave[folded] = &entry;
            }
        }
    }

    void check_entry(const LoadedMenu& menu, const MenuEntry& entry) {
        Findings& findings = report_.findings;
        const std::string& file = menu.file;
        // An unknown number gets this one finding; its data cannot be judged without knowing the
        // function.
        if (!menu_function_name(entry.function)) {
            findings.error(
                file, entry.line,
                "unknown menu function " + std::to_string(entry.function) + "; the functions are " + kFunctionList);
            return;
        }
        switch (entry.function) {
        case kMenuGotoMenu:
            if (entry.data.empty())
                findings.error(file, entry.line, "go to menu without a menu name; write `KEY 1 NAME`");
            else if (find_menu(options_.home, entry.data).empty())
                findings.error(file, entry.line,
                               "go to menu " + entry.data + ": there is no " +
                                   resolve_path(options_.home, std::string(kMenuFolder)) + "/" + entry.data +
                                   kMenuExtension + "; create it or fix the name" + menu_name_hint(entry.data));
            break;
        case kMenuExternal:
            if (entry.data.empty()) findings.error(file, entry.line, "external program without a command");
            break;
        // The warning needs both lookups, with and without ANSI, to end at an ANSI file. When the
        // screen is missing, check_screen has reported it and returns an empty path, so no warning
        // is added.
        case kMenuShowScreen:
            if (entry.data.empty()) {
                findings.error(file, entry.line, "show screen without a screen name; write `KEY 5 NAME`");
                break;
            }
            // A name with an extension or a path is that one file: it has no other form.
            if (const std::string path = check_screen(context_, file, entry.line, entry.data);
                entry.data.find_first_of("./\\") == std::string::npos && ends_with_nocase(path, kAnsiExtension) &&
                ends_with_nocase(find_screen(options_.home, entry.data, false), kAnsiExtension))
                findings.warning(file, entry.line,
                                 "screen " + entry.data + " has no " + kAsciiExtension +
                                     " form: a caller without ANSI gets the escape codes of " + path +
                                     "; add a plain-text " + entry.data + kAsciiExtension);
            break;
        case kMenuRunPex: {
            // The words come back even when the PEX is missing or cannot be run, so a lumette
            // entry still has its definition checked. They are empty only when the entry has no
            // data, which is already reported.
            const std::vector<std::string> words = check_pex_data(context_, file, entry.line, entry.data);
            if (words.empty() || pex_stem(words[0]) != kLumetteName) break;
            if (words.size() < 2) {
                findings.error(file, entry.line,
                               "lumette without its definition file; write `auto 60 lumette lumette/NAME.lmn`");
                break;
            }
            // Reported, but not a reason to stop: the use is still recorded below and the
            // definition gets checked.
            if (!entry.autoexec)
                findings.error(file, entry.line,
                               "lumette runs only after the caller presses " + key_text(entry.key) +
                                   ", so the menu shows no items until then; make it the auto entry `auto 60 " +
                                   entry.data + "`");
            // Uses are grouped by resolved path, so entries in different menus that name the same
            // definition end up in one list. The stored pointer leads into menus_ and is valid as
            // long as this object lives.
            lightbar_uses_[resolve_path(options_.home, words[1])].push_back({file, entry.line, &menu.menu});
            break;
        }
        default: break;
        }
    }

    // Menus whose auto entries always go on to another menu, round in a
    // circle: the call never waits for a key and ends after 100 menus.
    void check_auto_loops() {
        std::map<const LoadedMenu*, const MenuEntry*> next;  // the auto goto that always runs
        for (const LoadedMenu& menu : menus_) {
            for (const MenuEntry& entry : menu.menu.entries) {
                // Key entries and auto entries that stay in the menu do not change where the call
                // goes next.
                if (!entry.autoexec || !leaves_menu(entry)) continue;
                if (entry.function == kMenuGotoMenu) next[&menu] = &entry;
                // Only the first leaving auto entry counts. If it logs off, the menu gets no place
                // in next and cannot be part of a circle.
                break;
            }
        }
        std::set<const LoadedMenu*> reported;
        // Follows the gotos from each menu in turn. With a -> b -> c -> b, the start at a meets b
        // twice and stops silently; the start at b comes back to b and reports "b -> c -> b".
        for (const auto& [first, entry] : next) {
            std::vector<const LoadedMenu*> path{first};
            const LoadedMenu* at = first;
            while (next.count(at)) {
                at = menu_named(next.at(at)->data);
                // Stops at a goto whose menu has no file, or on running into a circle that has
                // been reported.
                if (!at || reported.count(at)) break;
                if (at == first) {
                    std::string round;
                    for (const LoadedMenu* m : path) round += m->name + " -> ";
                    report_.findings.error(first->file, entry->line,
                                           "the auto entries go round " + round + first->name +
                                               " without waiting for a key: the call ends after 100 menus; "
                                               "let one of these menus wait for a key");
                    // Marks the whole circle, so starting from another of its menus does not
                    // report it again.
                    reported.insert(path.begin(), path.end());
                    break;
                }
                if (std::find(path.begin(), path.end(), at) != path.end()) break;  // a circle not through first
                path.push_back(at);
            }
        }
    }

    // Looks up only what is already loaded and reads no file; nullptr when the name leads to no
    // loaded menu.
    const LoadedMenu* menu_named(const std::string& name) const {
        const auto it = by_path_.find(find_menu(options_.home, name));
        return it == by_path_.end() ? nullptr : it->second;
    }

    const CheckOptions& options_;
    CheckReport report_;
    CheckContext context_;
    std::deque<LoadedMenu> menus_;  // stable places: uses point into them
    // Points into menus_, by the path that find_menu gives.
    std::map<std::string, LoadedMenu*> by_path_;
    std::map<std::string, std::vector<LightbarUse>> lightbar_uses_;
};

// What a screen file itself gets wrong, said once however many entries show it.
void check_screen_file(CheckContext& context, const std::string& path) {
    // Called by check_screen on the first use of a path only, so these findings name the screen
    // file and not the entry that shows it.
    std::string picture;
    if (!read_screen_picture(path, picture)) {
        context.report.findings.error(path, 0, "the screen cannot be read (or is larger than 1 MiB)");
        return;
    }
    if (saved_as_utf8(picture)) {
        // Only the first spot is reported, as an example for the whole file. This needs utf8_lines
        // to give at least one spot whenever saved_as_utf8 holds.
        const CodingSpot spot = utf8_lines(picture).front();
        context.report.findings.error(path, spot.line,
                                      "the screen is UTF-8: '" + spot.bytes + "' is the bytes " +
                                          hex_bytes(spot.bytes) + ", which a caller sees as '" + as_cp437(spot.bytes) +
                                          "'; save it in CP437, the DOS code page");
    }
    const ScreenArt art = draw_screen_art(picture);
    // Only a scroll on the picture's last line is reported; one that happens earlier gives no
    // finding here.
    if (art.scroll_line > 0 && art.scroll_line == art.lines)
        context.report.findings.error(path, art.scroll_line,
                                      "the line feed that ends the screen's last row scrolls the caller's 80x25 "
                                      "screen: the top row is lost and every item drawn over it lands a row off; "
                                      "end the last line without CR LF");
}

}  // namespace

// Each problem is reported against the calling entry, at most one per call. The words are returned
// in any case, so the caller can go on to check the arguments.
std::vector<std::string> check_pex_data(CheckContext& context, const std::string& file, int line,
                                        std::string_view data) {
    std::vector<std::string> words = split_words(data);
    if (words.empty()) {
        context.report.findings.error(file, line, "run PEX without a PEX name");
        return words;
    }
    // Twins are looked for only when the lookup finds nothing. That way a name matching several
    // files that differ in case gets its own message and not "not found".
    const std::string path = find_pex(context.options.home, context.options.pex_dirs, words[0]);
    if (const std::string twins =
            path.empty() ? pex_case_twins(context.options.home, context.options.pex_dirs, words[0]) : std::string();
        !twins.empty()) {
        context.report.findings.error(
            file, line, "PEX " + words[0] + ": " + twins + ", so the name picks neither; write one of them as it is");
        return words;
    }
    if (path.empty()) {
        std::string where = resolve_path(context.options.home, kPexFolder);
        for (const std::string& folder : context.options.pex_dirs) where += ", " + folder;
        context.report.findings.error(file, line,
                                      "PEX " + words[0] + " not found in " + where + "; put " + pex_stem(words[0]) +
                                          kPexExtension + " there or name its folder with --pex-dir");
        return words;
    }
    // Counted before the inspection, so a PEX that cannot be run is still in the total. The set
    // counts it once, while a failed inspection is reported for each entry that runs it.
    context.report.pexes.insert(path);
    if (const std::string why = inspect_pex_file(path); !why.empty())
        context.report.findings.error(file, line, "PEX " + path + " cannot be run: " + why);
    return words;
}

std::string check_screen(CheckContext& context, const std::string& file, int line, std::string_view name) {
    const std::string path = find_screen(context.options.home, name, true);
    if (path.empty()) {
        const std::string text = resolve_path(context.options.home, kTextFolder);
        context.report.findings.error(file, line,
                                      "screen " + std::string(name) + " not found: there is no " + text + "/" +
                                          std::string(name) + kAnsiExtension + " nor " + std::string(name) +
                                          kAsciiExtension);
        return "";
    }
    // The insert tells whether the path is new, which keeps the file's own faults to one report. A
    // missing screen, by contrast, is reported for each entry that names it.
    if (context.report.screens.insert(path).second) check_screen_file(context, path);
    return path;
}

// Changes ASCII letters only and does not depend on the locale; bytes above 127 pass through
// unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Printable characters stand for themselves. The space (32), control codes and anything from 127
// up are given by number, as in "character 32".
std::string key_text(int key) {
    return key >= 33 && key < 127 ? std::string(1, static_cast<char>(key)) : "character " + std::to_string(key);
}

CheckReport check_home(const CheckOptions& options) { return HomeCheck(options).run(); }

std::string format_finding(const Finding& finding) {
    std::string text = finding.file;
    if (finding.line > 0) text += ":" + std::to_string(finding.line);
    text += finding.severity == Severity::error ? ": error: " : ": warning: ";
    return text + finding.text;
}

int print_check_report(const CheckReport& report, const std::string& home, std::FILE* out) {
    // Files in the order the check met them, each file's findings by line.
    std::vector<Finding> sorted = report.findings.list();
    std::map<std::string, size_t> file_order;
    // emplace leaves an existing key alone, so a file keeps the number of its first finding:
    // findings in b, a, b give b = 0 and a = 1.
    for (const Finding& f : sorted) file_order.emplace(f.file, file_order.size());
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Finding& a, const Finding& b) {
        if (a.file != b.file) return file_order.at(a.file) < file_order.at(b.file);
        return a.line < b.line;
    });
    for (const Finding& f : sorted) std::fprintf(out, "%s\n", format_finding(f).c_str());
    const int errors = report.findings.count(Severity::error);
    const int warnings = report.findings.count(Severity::warning);
    const auto plural = [](int n, const char* one, const char* more) {
        return std::to_string(n) + " " + (n == 1 ? one : more);
    };
    // The strings plural returns are temporaries that last until the end of this statement, so
    // their c_str() pointers are valid only inside this one call.
    std::fprintf(
        out, "%s: %s, %s (%s, %s, %s, %s)\n", home.c_str(), plural(errors, "error", "errors").c_str(),
        plural(warnings, "warning", "warnings").c_str(), plural(report.menus, "menu", "menus").c_str(),
        plural(static_cast<int>(report.lightbars.size()), "lightbar definition", "lightbar definitions").c_str(),
        plural(static_cast<int>(report.screens.size()), "screen", "screens").c_str(),
        plural(static_cast<int>(report.pexes.size()), "PEX", "PEXes").c_str());
    // Warnings alone still give 0.
    return errors > 0 ? 1 : 0;
}

}  // namespace pexhost
