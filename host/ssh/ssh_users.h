// The callers of a closed board: `--ssh-users FILE`, one `user:hash` line
// each, the hash in crypt(3) form as `mkpasswd -m yescrypt` or
// `openssl passwd -6` makes it (yescrypt "$y$...", SHA-512 "$6$..."). A
// password in the clear, an old weak hash, or a line that only looks like
// a hash is refused when the file is read. Blank lines and lines starting
// with '#' are comments.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pexhost::ssh {

class SshUsers {
public:
    // crypt(3) of password with the setting of hash; "" when it fails. A
    // test hands in one that also counts.
    using Hasher = std::string (*)(const std::string& password, const std::string& hash);
    static std::string crypt_hash(const std::string& password, const std::string& hash);

    explicit SshUsers(Hasher hasher = crypt_hash) : hasher_(hasher) {}

    // Reads FILE; false with a one-line reason (with the line number) in error.
    bool load(const std::string& path, std::string& error);

    // Whether user is listed and password is theirs. Every check hashes
    // the password once with each kind of hash the file holds (the user's
    // own hash for its kind), so a refusal takes as long whatever the
    // name: a name cannot be told listed or not by the time.
    bool check(const std::string& user, const std::string& password) const;

    size_t size() const { return hashes_.size(); }

private:
    Hasher hasher_;
    std::map<std::string, std::string> hashes_;
    // One listed hash of each kind (method and cost), in the order first seen.
    std::vector<std::pair<std::string, std::string>> kinds_;
};

}  // namespace pexhost::ssh
