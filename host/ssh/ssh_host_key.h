// The SSH server's host key: HOME/ssh/host_ed25519_key, made at the first
// start (Ed25519, mode 0600) and reused after, so callers' programs know the
// board again. A key file others may read is refused, as sshd refuses one.
#pragma once

#include <string>

struct ssh_key_struct;

namespace pexhost::ssh {

inline constexpr char kHostKeyFolder[] = "ssh";
inline constexpr char kHostKeyFile[] = "host_ed25519_key";

struct HostKey {
    ssh_key_struct* key = nullptr;  // the private key (the caller frees it with ssh_key_free)
    std::string path;
    std::string fingerprint;  // "SHA256:..." as ssh-keygen -l shows it
    bool made = false;        // made now, at this start
};

// Loads HOME/ssh/host_ed25519_key, or makes it when there is none.
// False with a one-line reason in error.
bool load_or_make_host_key(const std::string& home, HostKey& host_key, std::string& error);

}  // namespace pexhost::ssh
