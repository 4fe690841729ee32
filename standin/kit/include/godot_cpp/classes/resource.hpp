/*
 * Resource adds only its class name to RefCounted's counting.
 */
#pragma once

#include "godot_cpp/classes/ref_counted.hpp"

namespace godot {

class Resource : public RefCounted {
    GDEXTENSION_CLASS(Resource, RefCounted)
};

}  // namespace godot

GODOT_KIT_ANNOUNCE_ENGINE_CLASS(Resource)
