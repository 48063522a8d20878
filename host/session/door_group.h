// The process group of the door (menu function 3) running now, if any.
// A door must not outlive the process that started it, even one killed
// outright: the group is recorded where the process that outlives it (the
// listener, for its nodes) can end it.
#pragma once

#include <sys/types.h>
#include <atomic>

namespace pexhost {

// From now on the group is recorded in *slot, which may be shared memory
// another process reads; nullptr: in this process only.
void share_door_group(std::atomic<pid_t>* slot);

void door_group_started(pid_t group);
void door_group_ended();

// SIGKILL to the recorded group, if any; safe in a signal handler.
void end_running_door();
// Ends the door in the slot (from another process); clears the slot.
void end_door_in(std::atomic<pid_t>& slot);

// A signal that ends this process ends its door first.
void end_door_before_dying_of(int signal_number);

}  // namespace pexhost
