#pragma once

#include <cstdint>
#include <vector>

#include "godot_cpp/classes/mesh.hpp"

namespace godot {

// Surfaces of 2-D vertices with optional colours and indices, the subset the stand-in engine draws.
class ArrayMesh : public Mesh {
    GDEXTENSION_CLASS(ArrayMesh, Mesh)

    struct Surface {
        PrimitiveType primitive = PRIMITIVE_TRIANGLES;
        PackedVector2Array vertices;
        PackedColorArray colors;
        PackedInt32Array indices;
    };
    std::vector<Surface> surfaces;

public:
    // p_arrays has ARRAY_MAX slots: ARRAY_VERTEX a non-empty PackedVector2Array; ARRAY_COLOR null or a
    // PackedColorArray of one colour a vertex; ARRAY_INDEX null or a PackedInt32Array of vertex numbers
    // (a multiple of 3 for triangles); every other slot null. Anything else adds no surface and is
    // reported on standard error, as the engine reports it.
    void add_surface_from_arrays(PrimitiveType p_primitive, const Array& p_arrays,
                                 const TypedArray<Array>& p_blend_shapes = TypedArray<Array>(),
                                 const Dictionary& p_lods = Dictionary(), uint64_t p_flags = 0);
    int32_t get_surface_count() const { return int32_t(surfaces.size()); }
    int32_t surface_get_array_len(int32_t p_surface) const;
    int32_t surface_get_array_index_len(int32_t p_surface) const;
    PrimitiveType surface_get_primitive_type(int32_t p_surface) const;
    // The 13 slots as they were added; an empty Array for a surface that does not exist.
    Array surface_get_arrays(int32_t p_surface) const;
};

}  // namespace godot

GODOT_KIT_ANNOUNCE_ENGINE_CLASS(ArrayMesh)
