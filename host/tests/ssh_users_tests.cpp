// The closed board's users file: what is taken, what is refused (with the
// line), and whose password opens it.
#include <gtest/gtest.h>

#include <crypt.h>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ssh/ssh_users.h"

namespace pexhost::ssh {
namespace {

// With no random bytes passed in, crypt_gensalt draws its own, so the hash differs on every call;
// the count of 0 picks the method's default cost.
std::string hash_of(const char* password, const char* method) {
    return crypt(password, crypt_gensalt(method, 0, nullptr, 0));
}

// The name depends on the process alone, so two of these alive at once would share one file.
// Binary mode keeps the \r\n endings as the test wrote them.
struct UsersFile {
    std::string path = "/tmp/pexhost-ssh-users-" + std::to_string(getpid());
    explicit UsersFile(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    ~UsersFile() { unlink(path.c_str()); }
};

TEST(SshUsers, PasswordsOpenOnlyTheirOwnName) {
    // Mixes a comment, an empty line, both line endings and two hash methods; the size of 2
    // checked below shows that only the user lines count.
    const std::string text = "# callers of the board\r\n\r\nsysop:" + hash_of("right horse", "$y$") +
                             "\r\nguest:" + hash_of("battery staple", "$6$") + "\n";
    UsersFile file(text);
    SshUsers users;
    std::string error;
    ASSERT_TRUE(users.load(file.path, error)) << error;
    EXPECT_EQ(users.size(), 2u);
    // Besides the right pairs, the rows try each user's password on the other name, a password one
    // letter short, an empty one, an unknown name and a name differing only in case.
    struct Row {
        const char* user;
        const char* password;
        bool opens;
    } rows[] = {
        {"sysop", "right horse", true},   {"guest", "battery staple", true}, {"sysop", "battery staple", false},
        {"guest", "right horse", false},  {"sysop", "right hors", false},    {"sysop", "", false},
        {"nobody", "right horse", false}, {"Sysop", "right horse", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(users.check(row.user, row.password), row.opens) << row.user << "/" << row.password;
}

// What each check hashes: the kinds (method and cost) of the hashes used,
// in order. Recorded by a hasher that then does the real work.
std::vector<std::string> hashed_kinds;

std::string recording_hasher(const std::string& password, const std::string& hash) {
    hashed_kinds.push_back(hash.substr(0, 3));  // the method: both are made at its default cost
    return SshUsers::crypt_hash(password, hash);
}

// A refusal does the same work whatever the name: listed or not, with a
// hash of either kind, each check hashes once with each kind in the file.
TEST(SshUsers, EveryCheckHashesOnceWithEachKind) {
    const std::string text = "sysop:" + hash_of("right horse", "$y$") + "\nguest:" + hash_of("battery staple", "$6$") +
                             "\nmod:" + hash_of("correct", "$y$") + "\n";
    UsersFile file(text);
    SshUsers users(recording_hasher);
    std::string error;
    ASSERT_TRUE(users.load(file.path, error)) << error;
    const struct {
        const char* user;
        const char* password;
        bool opens;
    } rows[] = {
        {"sysop", "wrong", false}, {"guest", "wrong", false},      {"nobody", "wrong", false},
        {"", "", false},           {"sysop", "right horse", true}, {"guest", "battery staple", true},
        {"mod", "correct", true},  {"mod", "right horse", false},
    };
    const std::vector<std::string> each_kind_once = {"$y$", "$6$"};
    for (const auto& row : rows) {
        hashed_kinds.clear();
        EXPECT_EQ(users.check(row.user, row.password), row.opens) << row.user;
        EXPECT_EQ(hashed_kinds, each_kind_once) << row.user;
    }
}

TEST(SshUsers, RefusedFiles) {
    const std::string good = hash_of("x", "$y$");
    struct Row {
        std::string text;
        const char* error;
    } rows[] = {
        {"sysop:right horse\n", "line 1: no password hash"},
        {"# old DES\nsysop:abJnggxhB/yWI\n", "line 2: no password hash"},
        {"sysop:$1$abcdefgh$Ytb5pgj0t3e0cAkBrbT5l0\n", "line 1: the password hash is of an old, weak kind"},
        {"sysop\n", "line 1: not user:password-hash"},
        {":" + good + "\n", "line 1: not user:password-hash"},
        {"sysop:" + good + "\nsysop:" + good + "\n", "line 2: user 'sysop' is listed twice"},
        {"sysop:\n", "line 1: no password hash"},
        {"# a setting with no salt or hash\nalice:$6$\n", "line 2: no password hash"},
        {"alice:$y$notreally$hunter2\n", "line 1: no password hash"},
        {"alice:$6$saltsalt$notthehashatall\n", "line 1: no password hash"},
        {"alice:" + good.substr(0, good.size() - 1) + "\n", "line 1: no password hash"},  // cut short
        {"# nobody yet\n", "lists no user"},
    };
    for (const auto& row : rows) {
        UsersFile file(row.text);
        SshUsers users;
        std::string error;
        EXPECT_FALSE(users.load(file.path, error)) << row.text;
        EXPECT_NE(error.find(row.error), std::string::npos) << row.text << " -> " << error;
    }
    SshUsers users;
    std::string error;
    EXPECT_FALSE(users.load("/nonexistent/users", error));
    EXPECT_NE(error.find("cannot read /nonexistent/users"), std::string::npos) << error;
}

}  // namespace
}  // namespace pexhost::ssh
