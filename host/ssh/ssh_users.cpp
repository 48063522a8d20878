/*
 * Loads a closed board's users into a map from name to crypt(3) hash, then tests log-ons against
 * it. A load must succeed before check is relied on: it adds entries as it reads, so one that
 * fails midway leaves the earlier users in the map. With no users, check refuses everyone.
 */
#include "ssh_users.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <crypt.h>

namespace pexhost::ssh {

namespace {

// Compares every byte, so the time taken tells nothing of where they differ.
bool same_text(const char* a, const std::string& b) {
    const size_t size = std::strlen(a);
    unsigned char differ = size != b.size();
    // The loop runs over b's length; bytes past a's end count as different. With a "ab" and b
    // "abc", differ starts at 1 and stays nonzero.
    for (size_t i = 0; i < b.size(); ++i) differ |= static_cast<unsigned char>(i < size ? a[i] ^ b[i] : 1);
    return differ == 0;
}

}  // namespace

bool SshUsers::load(const std::string& path, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        // A CRLF file would otherwise leave '\r' on the hash, and no password would match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::string where = path + " line " + std::to_string(number) + ": ";
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) {
            error = where + "not user:password-hash";
            return false;
        }
        const std::string user = line.substr(0, colon);
        const std::string hash = line.substr(colon + 1);
        // The '$' test comes first because a clear password can look like a traditional DES hash,
        // which has no prefix.
        switch (hash.empty() || hash[0] != '$' ? CRYPT_SALT_INVALID : crypt_checksalt(hash.c_str())) {
        case CRYPT_SALT_OK:
        case CRYPT_SALT_TOO_CHEAP: break;
        case CRYPT_SALT_METHOD_LEGACY:
            error = where + "the password hash is of an old, weak kind; make a yescrypt one (mkpasswd -m yescrypt)";
            return false;
        default:
            error = where +
                    "no password hash (a password is never written in the clear; make its hash with "
                    "mkpasswd -m yescrypt)";
            return false;
        }
        if (!hashes_.emplace(user, hash).second) {
            error = where + "user '" + user + "' is listed twice";
            return false;
        }
    }
    if (hashes_.empty()) {
        error = path + " lists no user";
        return false;
    }
    return true;
}

bool SshUsers::check(const std::string& user, const std::string& password) const {
    // Guards the begin() below, which must not be dereferenced on an empty map.
    if (hashes_.empty()) return false;
    const auto found = hashes_.find(user);
    // An unknown user is checked against a listed hash, so that a wrong
    // name takes as long as a wrong password.
    const std::string& hash = found != hashes_.end() ? found->second : hashes_.begin()->second;
    crypt_data data{};
    // The stored hash serves as the setting: its method and salt make the right password reproduce
    // the whole string.
    const char* result = crypt_r(password.c_str(), hash.c_str(), &data);
    // An unknown user fails even if the password matches the borrowed hash; crypt_r reports
    // failure as null or a string starting with '*'.
    return found != hashes_.end() && result != nullptr && result[0] != '*' && same_text(result, hash);
}

}  // namespace pexhost::ssh
