#pragma once
// The kit's record of this image's extension classes: what a fresh load of the library starts
// without, and what stays while the image stays mapped.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "godot_cpp/core/class_db.hpp"

namespace godot::internal {

struct ClassTable {
    std::map<std::string, ClassDB::ClassInfo> classes;  // registered and not yet withdrawn
    std::vector<std::string> order;                     // each registration, oldest first
    std::set<std::string> bound;                        // classes whose _bind_methods has run
    // Methods of a record that a second registration replaced: the kit no longer lists them, but the
    // engine's class still calls them, so they live as long as the image.
    std::vector<std::unique_ptr<MethodBind>> unlisted;
};
ClassTable& class_table();

}  // namespace godot::internal
