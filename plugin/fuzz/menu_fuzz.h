// The fuzz target's reading of one input into a call of the fake host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fake_host.h"

// Sets up host (definition file, caller input, kind of call) from a fuzz
// input; false for an input the target skips.
bool call_from_fuzz_input(const uint8_t* data, size_t size, fake::Host& host);
