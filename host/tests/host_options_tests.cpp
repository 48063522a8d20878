#include <gtest/gtest.h>

#include <vector>

#include "host_options.h"

namespace pexhost {
namespace {

bool parse(std::vector<std::string> words, HostOptions& options, std::string& error) {
    words.insert(words.begin(), "pexhost");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return parse_host_options(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(HostOptions, ReadsEveryOption) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--speed", "2400", "--no-ansi", "--seed=7", "--transcript", "t.bin", "--poll-ms", "5",
                       "--pex-dir", "a", "--pex-dir=b", "--cp437", "--console-keys", "--idle-timeout", "60", "home"},
                      o, error))
        << error;
    EXPECT_EQ(o.session.home, "home");
    EXPECT_EQ(o.session.connection_speed, 2400u);
    EXPECT_FALSE(o.session.ansi);
    EXPECT_TRUE(o.session.seeded);
    EXPECT_EQ(o.session.seed, 7u);
    EXPECT_EQ(o.session.transcript_path, "t.bin");
    EXPECT_EQ(o.session.poll_ms, 5);
    EXPECT_EQ(o.session.pex_dirs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(o.coding, OutputCoding::Cp437);
    EXPECT_TRUE(o.console_keys);
    EXPECT_EQ(o.session.idle_timeout_s, 60);
}

TEST(HostOptions, DefaultsAreALocalAnsiCall) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse({"sample"}, o, error));
    EXPECT_EQ(o.session.connection_speed, 0u);
    EXPECT_TRUE(o.session.ansi);
    EXPECT_FALSE(o.session.seeded);
    EXPECT_EQ(o.session.poll_ms, 1);
    EXPECT_TRUE(o.session.pex_dirs.empty());
    EXPECT_EQ(o.coding, OutputCoding::Automatic);
}

TEST(HostOptions, RefusesBadCommandLines) {
    const std::vector<std::vector<std::string>> cases = {
        {},                                  // no HOME
        {"--speed", "fast", "home"},
        {"--speed", "-1", "home"},
        {"--speed", "4294967296", "home"},   // one more than 32 bits hold
        {"--poll-ms", "1001", "home"},
        {"--seed", "home"},                  // "home" is no number
        {"--poll-ms"},
        {"--no-ansi=1", "home"},
        {"--bogus", "home"},
        {"home", "other"},
        {"--transcript=", "home"},
    };
    for (const auto& words : cases) {
        HostOptions o;
        std::string error;
        std::string line;
        for (const auto& w : words) line += w + " ";
        EXPECT_FALSE(parse(words, o, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

TEST(HostOptions, UsageNamesTheCallersOptions) {
    const std::string usage = host_usage();
    for (const char* name : {"--speed", "--no-ansi", "--seed", "--transcript", "--poll-ms", "--pex-dir"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace pexhost
