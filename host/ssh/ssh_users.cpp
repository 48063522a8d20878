/*
 * Reads a file of user:hash lines into a map and checks a name and password against it. Loading
 * gives up at the first line it cannot accept, and gathers one sample hash for each distinct
 * method and cost it meets. A check then runs the hasher once per gathered kind, with the user's
 * own hash in place of the sample for its kind. Loading must come first: with nothing gathered the
 * check hashes nothing and answers no.
 */
#include "ssh/ssh_users.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <crypt.h>

namespace pexhost::ssh {

namespace {

// Compares every byte, so the time taken tells nothing of where they differ.
bool same_text(const char* a, const std::string& b) {
    const size_t size = std::strlen(a);
    // Starts at 1 when the lengths differ. The loop runs over b alone, so a longer text that
    // begins with all of b is caught only here.
    unsigned char differ = size != b.size();
    for (size_t i = 0; i < b.size(); ++i) differ |= static_cast<unsigned char>(i < size ? a[i] ^ b[i] : 1);
    return differ == 0;
}

// The method and cost of a hash, without its salt and checksum: "$6$",
// "$6$rounds=9000$", "$y$j9T$", "$2b$12$". Hashes of one kind cost the same to check.
std::string kind_of(const std::string& hash) {
    // A bcrypt hash runs salt and checksum together with no '$' between. The search below would
    // stop at "$2b$" and lose the cost, so the first seven characters, "$2b$12$", are taken.
    if (hash.starts_with("$2")) return hash.substr(0, 7);
    const size_t checksum = hash.rfind('$');
    // In "$6$abc$xyz" the checksum's '$' is at 6 and the one before the salt at 2, which gives
    // "$6$".
    const size_t salt =
        checksum == 0 || checksum == std::string::npos ? std::string::npos : hash.rfind('$', checksum - 1);
    return salt == std::string::npos ? hash : hash.substr(0, salt + 1);
}

// A hash crypt(3) makes again from its own setting, to the same form: not
// a setting alone ("$6$"), nor words that only begin like a hash.
bool real_hash(const std::string& hash, SshUsers::Hasher hasher) {
    // Any password would do, as only the length and the text up to the last '$' are compared; the
    // checksum is expected to differ.
    const std::string again = hasher("", hash);
    const size_t checksum = hash.rfind('$');
    return !again.empty() && again.size() == hash.size() && checksum != std::string::npos &&
           again.compare(0, checksum + 1, hash, 0, checksum + 1) == 0;
}

}  // namespace

std::string SshUsers::crypt_hash(const std::string& password, const std::string& hash) {
    crypt_data data{};
    const char* result = crypt_r(password.c_str(), hash.c_str(), &data);
    // A failed crypt_r gives null or a text starting with '*'; both become "", which real_hash and
    // check take as failure.
    return result == nullptr || result[0] == '*' ? std::string() : std::string(result);
}

bool SshUsers::load(const std::string& path, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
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
        // Anything not starting with '$' counts as invalid without asking the library.
        const int salt = hash.empty() || hash[0] != '$' ? CRYPT_SALT_INVALID : crypt_checksalt(hash.c_str());
        if (salt == CRYPT_SALT_METHOD_LEGACY) {
            error = where + "the password hash is of an old, weak kind; make a yescrypt one (mkpasswd -m yescrypt)";
            return false;
        }
        if ((salt != CRYPT_SALT_OK && salt != CRYPT_SALT_TOO_CHEAP) || !real_hash(hash, hasher_)) {
            error = where +
                    "no password hash (a password is never written in the clear; make its hash with "
                    "mkpasswd -m yescrypt)";
            return false;
        }
        if (!hashes_.emplace(user, hash).second) {
            error = where + "user '" + user + "' is listed twice";
            return false;
        }
        const std::string kind = kind_of(hash);
        // The first hash of a kind stays its sample, hashed for names that have no hash of that
        // kind.
        if (std::none_of(kinds_.begin(), kinds_.end(), [&](const auto& k) { return k.first == kind; })) {
            kinds_.emplace_back(kind, hash);
        }
    }
    if (hashes_.empty()) {
        error = path + " lists no user";
        return false;
    }
    return true;
}

bool SshUsers::check(const std::string& user, const std::string& password) const {
    const auto found = hashes_.find(user);
    const std::string* own = found != hashes_.end() ? &found->second : nullptr;
    const std::string own_kind = own ? kind_of(*own) : std::string();
    bool opens = false;
    for (const auto& [kind, listed] : kinds_) {
        const bool users_kind = own && kind == own_kind;
        const std::string& hash = users_kind ? *own : listed;
        const std::string result = hasher_(password, hash);
        // Only the user's own hash can open. A password that happens to fit a sample is ignored,
        // and for an unlisted name own is null, so the answer stays false.
        if (users_kind) opens = !result.empty() && same_text(result.c_str(), hash);
    }
    return opens;
}

}  // namespace pexhost::ssh
