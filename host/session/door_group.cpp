#include "session/door_group.h"

#include <csignal>

namespace pexhost {
namespace {

std::atomic<pid_t> g_own_slot{0};
std::atomic<pid_t>* g_slot = &g_own_slot;

void end_door_and_die(int number) {
    end_running_door();
    signal(number, SIG_DFL);
    raise(number);
}

}  // namespace

void share_door_group(std::atomic<pid_t>* slot) { g_slot = slot ? slot : &g_own_slot; }

void door_group_started(pid_t group) { g_slot->store(group); }

void door_group_ended() { g_slot->store(0); }

void end_running_door() {
    const pid_t group = g_slot->load();
    if (group > 0) kill(-group, SIGKILL);
}

void end_door_in(std::atomic<pid_t>& slot) {
    const pid_t group = slot.exchange(0);
    if (group > 0) kill(-group, SIGKILL);
}

void end_door_before_dying_of(int signal_number) {
    struct sigaction action {};
    action.sa_handler = end_door_and_die;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

}  // namespace pexhost
