/*
 * Resets the kit's class table and ClassDB's current level so a linked-in image reads as newly
 * loaded.
 */
#include "fresh_image.hpp"

#include "class_table.hpp"

namespace godot::testing {

void forget_image() {
    internal::class_table() = internal::ClassTable{};
    ClassDB::current_level = -1;
}

// Returns a copy, so later registrations do not change a list already taken.
std::vector<std::string> registration_order() { return internal::class_table().order; }

}  // namespace godot::testing
