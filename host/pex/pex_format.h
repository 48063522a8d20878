// The name dos_pex.cpp includes stack_printf.h by; it goes with that file's
// next change.
#pragma once

#include "pex/stack_printf.h"
