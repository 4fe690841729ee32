#pragma once
// The kit's record of this image's extension classes: what a fresh load of the library starts
// without, and what stays while the image stays mapped.

#include <map>
#include <string>
#include <vector>

#include "godot_cpp/core/class_db.hpp"

namespace godot::internal {

struct ClassTable {
    std::map<std::string, ClassDB::ClassInfo> classes;
    std::vector<std::string> order;  // registered classes, oldest first
};
ClassTable& class_table();

}  // namespace godot::internal
