// The binding for runtimes that compile ST to C with matiec (iec2c). Such a runtime lays a
// function block out in its own way (EN and ENO first, every variable with a flag byte), so the
// record lives inside the function block as storage, and a body in embedded C copies the inputs
// into it, calls the entry and copies the outputs back.
#pragma once

#include <string>

#include "host/record_fields.hpp"
#include "tools/docs/reference.hpp"

namespace korvan::iec {

// matiec/<file>.st: the block's function block; the field comments give the units of its
// parameters, so that a duration in seconds is offered as TIME too.
std::string BindingFile(const host::BlockInfo& block, const docs::HeaderComments& comments);

// matiec/taskclock.st: KorvanTaskClock, which sets the task's cycle time for the blocks.
std::string TaskClockFile();

}  // namespace korvan::iec
