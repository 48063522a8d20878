/*
 * Decides what a web request gets, from its head and the settings alone. judge cuts the query off
 * the target and tells the caller's line from the page's files; the line goes on to
 * origin_allowed, a file path to file_in_root, which yields a resolved name or "". Nothing is kept
 * between calls, and the file system is only looked at.
 */
#include "web/web_access.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>

#include "nodes/log_text.h"

namespace pexhost::web {

namespace {

// Letters a file of the page may have in its path (npm's scoped folders
// have an @); anything else, an escape with % included, is no file of ours.
bool path_char(char c) {
    // The view leaves out the literal's terminator, so a NUL byte is refused too; it would
    // otherwise cut the path short at c_str() in file_in_root.
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("./-_@+~").find(c) != std::string_view::npos;
}

bool same_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The file a path names inside root, or "" when it names none there: no
// ".." or hidden segment, no letters outside path_char, and once links
// are followed still a plain file inside root.
std::string file_in_root(std::string_view path, const std::string& root) {
    if (path == "/") path = "/index.html";
    if (path.empty() || path[0] != '/' || !std::all_of(path.begin(), path.end(), path_char)) return {};
    for (size_t at = 0; at < path.size();) {
        const size_t end = std::min(path.find('/', at + 1), path.size());
        // For "/a/b.js" the segments are "a" and "b.js". "/a//b" and "/a/" each give an empty one
        // and are refused; the test for a leading dot catches "..", "." and names such as ".git".
        const std::string_view segment = path.substr(at + 1, end - at - 1);
        if (segment.empty() || segment[0] == '.') return {};
        at = end;
    }
    char resolved[PATH_MAX];
    const std::string wanted = root + std::string(path);
    if (!realpath(wanted.c_str(), resolved)) return {};
    const std::string file = resolved;
    struct stat info {};
    // The slash after root matters: with root "/srv/web", the file "/srv/web2/x" shares the first
    // letters but is outside. Root must itself be resolved, since realpath's result is compared
    // with it letter by letter.
    if (file.compare(0, root.size() + 1, root + "/") != 0 || stat(resolved, &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    return file;
}

}  // namespace

bool origin_allowed(const RequestHead& request, const WebAccess& access) {
    if (!request.has_origin) return true;
    if (!request.host.empty()) {
        for (const std::string_view scheme : {"http://", "https://"}) {
            if (same_text(request.origin, std::string(scheme) + std::string(request.host))) return true;
        }
    }
    return std::any_of(access.origins.begin(), access.origins.end(),
                       [&](const std::string& origin) { return same_text(request.origin, origin); });
}

Verdict judge(const RequestHead& request, const WebAccess& access) {
    const std::string_view path = request.target.substr(0, request.target.find('?'));
    if (path == kLinePath) {
        // The line is settled before the method check below, so a POST to it gets 426, not 405.
        if (!request.upgrade || request.method != "GET") return {426, "", "not a WebSocket request"};
        if (!origin_allowed(request, access)) {
            return {403, "", "Origin \"" + logged_text(request.origin) + "\" not allowed"};
        }
        return {101, "", ""};
    }
    if (request.method != "GET" && request.method != "HEAD") return {405, "", "method not allowed"};
    std::string file = file_in_root(path, access.root);
    if (file.empty()) return {404, "", "no such file"};
    return {200, std::move(file), ""};
}

std::string_view content_type(std::string_view path) {
    struct Type {
        std::string_view extension, type;
    };
    static constexpr Type kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const Type& t : kTypes) {
        // The dot is part of each extension, so ".js" does not match "x.mjs", and "app.js.map"
        // goes by its last part. Letter case counts: "A.PNG" gets the fallback type.
        if (path.ends_with(t.extension)) return t.type;
    }
    return "application/octet-stream";
}

}  // namespace pexhost::web
