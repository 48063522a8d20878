// The callers of a closed board: `--ssh-users FILE`, one `user:hash` line
// each, the hash in crypt(3) form as `mkpasswd -m yescrypt` or
// `openssl passwd -6` makes it (yescrypt "$y$...", SHA-512 "$6$..."). A
// password in the clear, or an old weak hash, is refused when the file is
// read. Blank lines and lines starting with '#' are comments.
#pragma once

#include <map>
#include <string>

namespace pexhost::ssh {

class SshUsers {
public:
    // Reads FILE; false with a one-line reason (with the line number) in error.
    bool load(const std::string& path, std::string& error);

    // Whether user is listed and password is theirs.
    bool check(const std::string& user, const std::string& password) const;

    size_t size() const { return hashes_.size(); }

private:
    std::map<std::string, std::string> hashes_;
};

}  // namespace pexhost::ssh
