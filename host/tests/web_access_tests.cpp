// Who may open the web line: a browser's Origin against the Host its page
// came from and the listed origins, and what each request is answered.
#include <gtest/gtest.h>

#include <string>

#include "web/web_access.h"

namespace pexhost::web {
namespace {

// Runs each Origin through origin_allowed() and through judge(), so that the rule and the status a
// caller gets cannot drift apart.
TEST(WebAccess, OriginOfTheLine) {
    // A listed origin matches with its scheme, so the http form of this one is refused. The page's
    // own origin is compared by host and port alone, which lets https through behind a proxy.
    const WebAccess access{WEB_ROOT, {"https://bbs.example.org"}};
    struct Case {
        const char* name;
        const char* host;
        const char* origin;  // nullptr: no Origin header
        bool allowed;
    } cases[] = {
        {"no Origin: not a browser", "127.0.0.1:8080", nullptr, true},
        {"the page's own", "127.0.0.1:8080", "http://127.0.0.1:8080", true},
        {"the page's own over TLS (a proxy)", "bbs.example.net", "https://bbs.example.net", true},
        {"letters' case", "BBS.example.net", "HTTP://bbs.EXAMPLE.net", true},
        {"listed", "127.0.0.1:8080", "https://bbs.example.org", true},
        {"another port", "127.0.0.1:8080", "http://127.0.0.1:8081", false},
        {"a look-alike", "127.0.0.1:8080", "http://127.0.0.1:8080.evil.example", false},
        {"listed over plain HTTP", "127.0.0.1:8080", "http://bbs.example.org", false},
        {"an opaque page", "127.0.0.1:8080", "null", false},
        {"an empty Origin", "127.0.0.1:8080", "", false},
        {"no Host to be the same as", "", "http://", false},
    };
    for (const Case& row : cases) {
        // The target and upgrade are right for the line in each row, which leaves the Origin alone
        // to decide between 101 and 403.
        const RequestHead request{.method = "GET",
                                  .target = kLinePath,
                                  .host = row.host,
                                  .origin = row.origin ? row.origin : "",
                                  .has_origin = row.origin != nullptr,
                                  .upgrade = true};
        EXPECT_EQ(origin_allowed(request, access), row.allowed) << row.name;
        EXPECT_EQ(judge(request, access).status, row.allowed ? 101 : 403) << row.name;
    }
}

// No request here carries an Origin, so method, path and upgrade decide.
TEST(WebAccess, WhatEachRequestIsAnswered) {
    const WebAccess access{WEB_ROOT, {}};
    struct Case {
        const char* method;
        // The query is cut off before matching: "/ws?node=1" is the line. The rest must match as
        // written, so "/ws/" and "%2e" for a dot give 404.
        const char* target;
        bool upgrade;
        int status;
    } cases[] = {
        {"GET", "/", false, 200},
        {"HEAD", "/index.html", false, 200},
        {"GET", "/index.html?v=2", false, 200},
        {"GET", "/ws", true, 101},
        {"GET", "/ws?node=1", true, 101},
        {"GET", "/ws", false, 426},
        {"POST", "/ws", true, 426},
        {"POST", "/", false, 405},
        {"GET", "/ws/", true, 404},
        {"GET", "/index.html/", false, 404},
        {"GET", "/../board/index.html", false, 404},
        {"GET", "/./index.html", false, 404},
        {"GET", "index.html", false, 404},
        {"GET", "", false, 404},
        {"GET", "/index%2ehtml", false, 404},
    };
    for (const Case& row : cases) {
        const RequestHead request{.method = row.method,
                                  .target = row.target,
                                  .host = "h",
                                  .origin = "",
                                  .has_origin = false,
                                  .upgrade = row.upgrade};
        const Verdict verdict = judge(request, access);
        EXPECT_EQ(verdict.status, row.status) << row.method << " " << row.target;
        // A file is named only by a 200; "/" and "/index.html?v=2" both lead to index.html.
        if (row.status == 200) {
            EXPECT_EQ(verdict.file, std::string(WEB_ROOT) + "/index.html") << row.target;
        }
    }
    EXPECT_EQ(content_type("/a/b.js"), "text/javascript; charset=utf-8");
    // The whole extension counts: ".jsdos" begins like ".js" but gets the general type.
    EXPECT_EQ(content_type("/bundle.jsdos"), "application/octet-stream");
}

}  // namespace
}  // namespace pexhost::web
