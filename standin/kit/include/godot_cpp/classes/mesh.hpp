/*
 * Shared enums for mesh classes such as ArrayMesh: primitive kinds and the slot numbers of a
 * surface's arrays list. Mesh adds no state or methods to Resource.
 */
#pragma once

#include "godot_cpp/classes/resource.hpp"

namespace godot {

class Mesh : public Resource {
    GDEXTENSION_CLASS(Mesh, Resource)

public:
    enum PrimitiveType {
        PRIMITIVE_POINTS = 0,
        PRIMITIVE_LINES = 1,
        PRIMITIVE_LINE_STRIP = 2,
        PRIMITIVE_TRIANGLES = 3,
        PRIMITIVE_TRIANGLE_STRIP = 4,
    };
    enum ArrayType {
        ARRAY_VERTEX = 0,
        ARRAY_NORMAL = 1,
        ARRAY_TANGENT = 2,
        ARRAY_COLOR = 3,
        ARRAY_TEX_UV = 4,
        ARRAY_TEX_UV2 = 5,
        ARRAY_CUSTOM0 = 6,
        ARRAY_CUSTOM1 = 7,
        ARRAY_CUSTOM2 = 8,
        ARRAY_CUSTOM3 = 9,
        ARRAY_BONES = 10,
        ARRAY_WEIGHTS = 11,
        ARRAY_INDEX = 12,
        // A count, not a slot: an arrays list has ARRAY_MAX entries, indexed 0 to 12.
        ARRAY_MAX = 13,
    };
};

}  // namespace godot

GODOT_KIT_ANNOUNCE_ENGINE_CLASS(Mesh)
