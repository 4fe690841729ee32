#pragma once
// Test support, never built into the library: programs that link the library's objects and run
// its entry point more than once use this to stand for a fresh load of the library, which a
// linked-in image cannot have, and to read what the kit has recorded.

#include <string>
#include <vector>

namespace godot::testing {

// Puts the kit's per-image class records back as a newly loaded image has them: no class known and
// no method bound. Call it only while no engine holds a class of this image (before the entry point
// runs, or between de-initialisation and the next run).
void forget_image();

// The kit's registration order, oldest first: one entry a registration, withdrawn ones gone.
std::vector<std::string> registration_order();

}  // namespace godot::testing
