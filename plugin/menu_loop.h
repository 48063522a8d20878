// The interactive loop: passes that never wait, the keys that move the
// highlight, the redraw on Escape and the hand-off of the chosen key.
#pragma once

#include <cstdint>

// The four directions of find_neighbour.
enum class Direction : int16_t { Up, Down, Left, Right };

void run_menu_loop();  // returns once a key has been handed off
void run_loop_pass();  // one pass: poll, attract step, dispatch
void dispatch_key(int16_t key);
int16_t find_neighbour(Direction direction);  // 0 = none
void move_selection(int16_t item);
void leave_menu();
void pass_key_through(int16_t key);

// Set by leave_menu and pass_key_through: the call is over.
extern bool menu_finished;
// Set by Escape alone: the loop starts again from the definition file.
extern bool redraw_requested;
