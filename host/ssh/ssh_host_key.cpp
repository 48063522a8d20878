#include "ssh/ssh_host_key.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <libssh/libssh.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pexhost::ssh {

namespace {

// Group and other bits: a private key must have none of them.
constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

// Writes the key beside its place and links it there: a listener starting
// at the same moment finds no key or a whole one, never half of one. False
// with made unset when another was first (its key is then read).
bool make_key(const std::string& path, ssh_key& key, bool& made, std::string& error) {
    made = false;
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) {
        error = "cannot make an Ed25519 host key";
        return false;
    }
    char* text = nullptr;
    if (ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &text) != SSH_OK) {
        error = "cannot write the host key";
        return false;
    }
    const std::string draft = path + ".new." + std::to_string(getpid());
    // Created 0600 from the start: the key is never readable by others, not even for a moment.
    const int fd = open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    if (written) {
        const size_t size = std::strlen(text);
        written = ::write(fd, text, size) == static_cast<ssize_t>(size) && fsync(fd) == 0;
        written = close(fd) == 0 && written;
    }
    ssh_string_free_char(text);
    const bool linked = written && link(draft.c_str(), path.c_str()) == 0;
    const int link_error = errno;
    if (fd >= 0) unlink(draft.c_str());
    if (linked) {
        made = true;
        return true;
    }
    if (written && link_error == EEXIST) return false;  // another listener made it first
    error = "cannot write host key " + path + ": " + std::strerror(written ? link_error : errno);
    return false;
}

// The key and its folder can be changed only by the account that starts
// pexhost: not by the account it serves as (a node a caller subverted
// could put its own key in), nor by anyone through a folder open to all.
bool owned_well(const std::string& path, const struct stat& status, const char* what, std::string& error) {
    if (status.st_uid == geteuid()) return true;
    error = std::string(what) + " " + path + " belongs to user id " + std::to_string(status.st_uid) +
            ", not to the account that starts pexhost (" + std::to_string(geteuid()) + ")";
    return false;
}

bool folder_kept(const std::string& path, const struct stat& status, std::string& error) {
    if (!owned_well(path, status, "host key folder", error)) return false;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    error = "host key folder " + path + " may be changed by others (mode " + mode + "); make it 0700 (chmod 700 " +
            path + ")";
    return false;
}

bool read_key(const std::string& path, const struct stat& status, ssh_key& key, std::string& error) {
    if (!S_ISREG(status.st_mode)) {
        error = "host key " + path + " is not a file";
        return false;
    }
    if (!owned_well(path, status, "host key", error)) return false;
    if (status.st_mode & kOthersBits) {
        char mode[8];
        snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        error =
            "host key " + path + " may be read by others (mode " + mode + "); make it 0600 (chmod 600 " + path + ")";
        return false;
    }
    if (ssh_pki_import_privkey_file(path.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
        error = "cannot read host key " + path + " (not an OpenSSH private key without passphrase?)";
        return false;
    }
    if (ssh_key_type(key) != SSH_KEYTYPE_ED25519) {
        error = "host key " + path + " is no Ed25519 key";
        ssh_key_free(key);
        key = nullptr;
        return false;
    }
    return true;
}

// Returns an empty text when a step fails; the key is still used then.
std::string fingerprint_of(ssh_key key) {
    ssh_key public_key = nullptr;
    unsigned char* hash = nullptr;
    size_t size = 0;
    std::string text;
    if (ssh_pki_export_privkey_to_pubkey(key, &public_key) == SSH_OK &&
        ssh_get_publickey_hash(public_key, SSH_PUBLICKEY_HASH_SHA256, &hash, &size) == 0) {
        char* shown = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, size);
        if (shown) text = shown;
        ssh_string_free_char(shown);
        ssh_clean_pubkey_hash(&hash);
    }
    ssh_key_free(public_key);
    return text;
}

}  // namespace

bool load_or_make_host_key(const std::string& home, HostKey& host_key, std::string& error) {
    const std::string folder = home + "/" + kHostKeyFolder;
    host_key.path = folder + "/" + kHostKeyFile;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat folder_status {};
    if (lstat(folder.c_str(), &folder_status) != 0 || !S_ISDIR(folder_status.st_mode)) {
        error = folder + " is not a folder";
        return false;
    }
    if (!folder_kept(folder, folder_status, error)) return false;
    ssh_key key = nullptr;
    struct stat status {};
    if (lstat(host_key.path.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            error = "cannot read host key " + host_key.path + ": " + std::strerror(errno);
            return false;
        }
        if (!make_key(host_key.path, key, host_key.made, error)) {
            ssh_key_free(key);
            key = nullptr;
            if (!error.empty()) return false;
            // Another listener made it meanwhile: it is read as one made earlier.
            if (lstat(host_key.path.c_str(), &status) != 0) {
                error = "cannot read host key " + host_key.path + ": " + std::strerror(errno);
                return false;
            }
        }
    }
    if (!host_key.made && !read_key(host_key.path, status, key, error)) return false;
    host_key.key = key;
    host_key.fingerprint = fingerprint_of(key);
    return true;
}

}  // namespace pexhost::ssh
