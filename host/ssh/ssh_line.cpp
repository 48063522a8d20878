/*
 * Turns an accepted socket into a caller's line by running libssh as the server side. accept()
 * does the key exchange with libssh waiting, then switches the session to non-blocking and calls
 * pump() until the callbacks have let the caller in, opened a channel, noted a pty and started a
 * shell. From then on receive() and flush() use the same pump(), so callbacks run inside it: they
 * add to the input, change the terminal or mark the line lost. Output collects in out_ until
 * flush() sends it. hang_up() ends the connection, and the destructor frees what is left.
 */
#include "ssh/ssh_line.h"

#include <algorithm>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

#include "nodes/log_text.h"
#include "ssh/ssh_users.h"

namespace pexhost::ssh {

namespace {

using pexhost::HostClock;
// The log-on loop looks at its deadline at least this often.
constexpr int kLogonTickMs = 100;
// What a hang-up from our side gives the last bytes to leave.
constexpr int kHangUpFlushMs = 500;

// self is the userdata pointer that accept() and on_session_channel() put in the callback structs.
SshLine& line_of(void* self) { return *static_cast<SshLine*>(self); }

}  // namespace

SshLine::SshLine(int socket_fd, Limits limits, const SshUsers* users, HostClock& clock)
    : NodeLine(socket_fd, limits, clock), users_(users), session_(ssh_new()) {
    out_.reserve(4096);
}

// Order matters: the session leaves the event before either is freed, and the channel goes before
// its session. event_ is still null when accept() failed before its log-on loop. ssh_free() closes
// the session's own descriptor, close() ours.
SshLine::~SshLine() {
    hang_up();
    if (event_) {
        ssh_event_remove_session(event_, session_);
        ssh_event_free(event_);
    }
    if (channel_) ssh_channel_free(channel_);
    ssh_free(session_);
    close(fd_);
}

bool SshLine::accept(ssh_bind bind, std::string& why) {
    // libssh gets a socket of its own to close; ours is for watching the hang-up.
    const int session_fd = dup(fd_);
    if (session_fd < 0 || ssh_bind_accept_fd(bind, session_, session_fd) != SSH_OK) {
        // Once the session has taken the descriptor, ssh_free() closes it; closing it here as well
        // would be a double close.
        if (session_fd >= 0 && ssh_get_fd(session_) != session_fd) close(session_fd);
        why = std::string("cannot take the connection: ") + ssh_get_error(bind);
        return false;
    }
    // Whole seconds, at least one: 2500 ms gives 2, and 500 ms gives 1 instead of 0.
    const long logon_s = std::max(1, limits_.logon_ms / 1000);
    ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &logon_s);
    ssh_callbacks_init(&server_callbacks_);
    server_callbacks_.userdata = this;
    server_callbacks_.auth_none_function = on_auth_none;
    server_callbacks_.auth_password_function = on_auth_password;
    server_callbacks_.channel_open_request_session_function = on_session_channel;
    ssh_set_server_callbacks(session_, &server_callbacks_);
    // With a user list "none" is not offered, and on_auth_none() denies it too, since clients
    // commonly try it first.
    ssh_set_auth_methods(session_, users_ ? SSH_AUTH_METHOD_PASSWORD : SSH_AUTH_METHOD_NONE | SSH_AUTH_METHOD_PASSWORD);

    const auto deadline = clock_.now() + std::chrono::milliseconds(limits_.logon_ms);
    if (ssh_handle_key_exchange(session_) != SSH_OK) {
        // libssh gives no reason when its time-out ended the exchange.
        const std::string error = ssh_get_error(session_);
        why = !error.empty()                   ? "key exchange failed: " + error
              : clock_.ms_until(deadline) == 0 ? "no key exchange within " + std::to_string(logon_s) + " s"
                                               : "key exchange failed";
        connected_ = false;
        return false;
    }
    // From here pump() waits on the clock; a blocking session could hold the loop below past its
    // deadline.
    ssh_set_blocking(session_, 0);
    event_ = ssh_event_new();
    ssh_event_add_session(event_, session_);
    while (!shell_ && connected_) {
        const int left = clock_.ms_until(deadline);
        if (left == 0) {
            why = "no shell within " + std::to_string(limits_.logon_ms / 1000) + " s";
            lose();
            return false;
        }
        // Checked between pumps: the third wrong password is still answered with a denial, then
        // the line drops. One pump may handle several tries, hence >= and not ==.
        if (password_failures_ >= kMaxPasswordTries) {
            why = "too many wrong passwords";
            lose();
            return false;
        }
        pump(std::min(deadline, clock_.now() + std::chrono::milliseconds(kLogonTickMs)));
    }
    if (!shell_) why = "caller left during the SSH log-on";
    return shell_;
}

int SshLine::on_auth_none(ssh_session, const char*, void* self) {
    SshLine& line = line_of(self);
    if (line.users_) return SSH_AUTH_DENIED;
    line.authenticated_ = true;
    return SSH_AUTH_SUCCESS;
}

int SshLine::on_auth_password(ssh_session, const char* user, const char* password, void* self) {
    SshLine& line = line_of(self);
    if (line.users_ && !line.users_->check(user, password)) {
        ++line.password_failures_;
        return SSH_AUTH_DENIED;
    }
    line.authenticated_ = true;
    return SSH_AUTH_SUCCESS;
}

// Gives out one channel per line, and only after authentication; a null return makes libssh refuse
// the request. The callback struct is a member because libssh keeps a pointer to it.
ssh_channel SshLine::on_session_channel(ssh_session session, void* self) {
    SshLine& line = line_of(self);
    if (!line.authenticated_ || line.channel_) {
        line.refuse("a second session channel");
        return nullptr;
    }
    line.channel_ = ssh_channel_new(session);
    ssh_callbacks_init(&line.channel_callbacks_);
    line.channel_callbacks_.userdata = self;
    line.channel_callbacks_.channel_data_function = on_data;
    line.channel_callbacks_.channel_eof_function = on_eof;
    line.channel_callbacks_.channel_close_function = on_eof;
    line.channel_callbacks_.channel_pty_request_function = on_pty;
    line.channel_callbacks_.channel_pty_window_change_function = on_window_change;
    line.channel_callbacks_.channel_shell_request_function = on_shell;
    line.channel_callbacks_.channel_exec_request_function = on_exec;
    line.channel_callbacks_.channel_subsystem_request_function = on_subsystem;
    // Agent and X11 forwarding requests have no handler: libssh refuses them.
    ssh_set_channel_callbacks(line.channel_, &line.channel_callbacks_);
    return line.channel_;
}

int SshLine::on_data(ssh_session, ssh_channel, void* data, uint32_t size, int is_stderr, void* self) {
    SshLine& line = line_of(self);
    // Reported as taken, so the bytes are dropped; returning 0 would leave them in the channel.
    if (is_stderr) return static_cast<int>(size);
    // What does not fit stays in the channel; its window holds the caller back.
    return static_cast<int>(line.input().append({static_cast<const uint8_t*>(data), size}, kInputCapacity));
}

// Serves both end-of-file and close: a caller who will send nothing more counts as gone.
void SshLine::on_eof(ssh_session, ssh_channel, void* self) { line_of(self).lose(); }

int SshLine::on_pty(ssh_session, ssh_channel, const char* term, int columns, int rows, int, int, void* self) {
    SshLine& line = line_of(self);
    line.pty_ = true;
    line.terminal_ = {.type = term ? term : "", .columns = columns, .rows = rows};
    return 0;
}

int SshLine::on_window_change(ssh_session, ssh_channel, int columns, int rows, int, int, void* self) {
    SshLine& line = line_of(self);
    line.terminal_.columns = columns;
    line.terminal_.rows = rows;
    return 0;
}

// Needs an earlier pty request, and grants one shell. Setting shell_ ends the loop in accept() and
// starts the idle and call-time limits.
int SshLine::on_shell(ssh_session, ssh_channel, void* self) {
    SshLine& line = line_of(self);
    if (!line.pty_ || line.shell_) {
        line.refuse(line.shell_ ? "a second shell" : "a shell without a pty");
        return 1;
    }
    line.shell_ = true;
    return 0;
}

int SshLine::on_exec(ssh_session, ssh_channel, const char*, void* self) {
    line_of(self).refuse("exec");
    return 1;
}

int SshLine::on_subsystem(ssh_session, ssh_channel, const char* subsystem, void* self) {
    line_of(self).refuse("subsystem", subsystem ? subsystem : "?");
    return 1;
}

// Entries are matched by kind alone: two subsystem requests with different names give one entry
// with count 2, showing the first name. kind is stored as a view, so pass string literals.
void SshLine::refuse(std::string_view kind, std::string_view name) {
    for (Refusal& seen : refused_) {
        if (seen.kind == kind) {
            ++seen.count;
            return;
        }
    }
    std::string shown(kind);
    if (!name.empty()) shown += " " + pexhost::logged_text(name);
    refused_.push_back({kind, std::move(shown), 1});
}

bool SshLine::pump(HostClock::time_point until) {
    if (!connected_) return false;
    // The clock does the waiting; libssh then takes what came, or sends what
    // it holds, without waiting itself.
    const short sending = (ssh_get_poll_flags(session_) & SSH_WRITE_PENDING) ? POLLOUT : 0;
    // fd_ and the session's descriptor are duplicates of one socket, so polling ours sees its
    // traffic. POLLOUT is asked for only while libssh has bytes pending; otherwise a writable
    // socket would end every wait at once.
    pollfd p{fd_, static_cast<short>(POLLIN | sending), 0};
    clock_.poll_until(&p, 1, until);
    if (ssh_event_dopoll(event_, 0) == SSH_ERROR || (ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0) {
        lose();
    }
    return connected_;
}

// Pumps at least once, even with the deadline past. True means the line still stands, not that
// bytes came: input() may be empty after a time-out.
bool SshLine::receive(HostClock::time_point deadline) {
    do {
        if (!pump(deadline)) return false;
    } while (input().empty() && clock_.ms_until(deadline) > 0);
    return true;
}

void SshLine::write(std::span<const uint8_t> bytes) {
    if (!connected_) return;
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    if (out_.size() >= pexhost::kFlushThresholdBytes) flush();
}

// One stall_ms deadline covers the whole flush and is not renewed by progress. With 10000 bytes
// and a window of 4000, at most 4000 go out first; pump() then lets the caller's window adjustment
// in. If pump() loses the line, out_ is emptied and the loop ends.
void SshLine::flush() {
    if (out_.empty() || !connected_) return;
    const auto deadline = clock_.now() + std::chrono::milliseconds(limits_.stall_ms);
    size_t sent = 0;
    while (connected_ && sent < out_.size()) {
        // Never more than the caller's window: what it has not room for waits here, not in memory.
        const uint32_t window = ssh_channel_window_size(channel_);
        const int written =
            window == 0 ? 0
                        : ssh_channel_write(channel_, out_.data() + sent,
                                            static_cast<uint32_t>(std::min<size_t>(window, out_.size() - sent)));
        // SSH_AGAIN only means "not now"; other negative results end the line.
        if (written < 0 && written != SSH_AGAIN) {
            lose();
            break;
        }
        if (written > 0) sent += static_cast<size_t>(written);
        if (sent < out_.size()) {
            if (clock_.ms_until(deadline) == 0)
                lose();
            else
                pump(std::min(deadline, clock_.now() + std::chrono::milliseconds(kLogonTickMs)));
        }
    }
    // The channel may have accepted bytes that libssh still holds; they get the time left, at
    // least 1 ms.
    if (connected_ && ssh_blocking_flush(session_, std::max(1, clock_.ms_until(deadline))) != SSH_OK) lose();
    out_.clear();
}

// Only marks the line and drops unsent output. It frees nothing, so callbacks may call it while
// libssh is still using the session and channel.
void SshLine::lose() {
    connected_ = false;
    out_.clear();
}

// May be called repeatedly: once connected_ is false, only the shutdown is repeated. The goodbye
// goes in protocol order, after the last output: exit status, end-of-file, close.
void SshLine::hang_up() {
    if (connected_ && shell_) {
        flush();
        ssh_channel_request_send_exit_status(channel_, 0);
        ssh_channel_send_eof(channel_);
        ssh_channel_close(channel_);
        ssh_blocking_flush(session_, kHangUpFlushMs);
    }
    if (connected_) {
        // libssh frees the session's channels with the connection.
        ssh_disconnect(session_);
        // Cleared so that the destructor does not free it a second time.
        channel_ = nullptr;
    }
    connected_ = false;
    // Acts on the socket itself, so the session's duplicate is cut off too; fd_ stays open until
    // the destructor.
    shutdown(fd_, SHUT_RDWR);
}

}  // namespace pexhost::ssh
