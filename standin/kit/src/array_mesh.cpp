/*
 * Stores mesh surfaces built from a script's arrays and hands them back. add_surface_from_arrays
 * checks the array slots and the vertex, colour and index counts before it appends a Surface. The
 * surface_get_* readers answer from the stored list, and for an index outside it they give zero,
 * PRIMITIVE_TRIANGLES or an empty Array. A surface is appended only when every check passes, so
 * each stored one has at least one vertex, no colours or one per vertex, and indices that all name
 * a vertex.
 */
#include "godot_cpp/classes/array_mesh.hpp"

#include "internal.hpp"

namespace godot {

void ArrayMesh::add_surface_from_arrays(PrimitiveType p_primitive, const Array& p_arrays,
                                        const TypedArray<Array>& p_blend_shapes, const Dictionary& /*p_lods*/,
                                        uint64_t /*p_flags*/) {
    const char* where = "ArrayMesh::add_surface_from_arrays";
    if (p_arrays.size() != ARRAY_MAX) {
        internal::report_error("the arrays must have ARRAY_MAX slots", where);
        return;
    }
    if (!p_blend_shapes.is_empty()) {
        internal::report_error("blend shapes are not supported", where);
        return;
    }
    // Only three slots may hold data: vertices must be a PackedVector2Array, colours and indices
    // may be null or their packed type, and every other slot must be null; the first slot that
    // breaks this ends the call with one report.
    for (int64_t slot = 0; slot < ARRAY_MAX; ++slot) {
        const Variant::Type t = p_arrays[slot].get_type();
        bool allowed;
        switch (slot) {
            case ARRAY_VERTEX: allowed = t == Variant::PACKED_VECTOR2_ARRAY; break;
            case ARRAY_COLOR: allowed = t == Variant::NIL || t == Variant::PACKED_COLOR_ARRAY; break;
            case ARRAY_INDEX: allowed = t == Variant::NIL || t == Variant::PACKED_INT32_ARRAY; break;
            default: allowed = t == Variant::NIL; break;
        }
        if (!allowed) {
            internal::report_error("unsupported or missing array slot", where);
            return;
        }
    }
    Surface s;
    s.primitive = p_primitive;
    // A null slot read through the Variant's conversion gives an empty packed array, so an absent
    // colour or index slot leaves that member empty.
    s.vertices = p_arrays[ARRAY_VERTEX];
    s.colors = p_arrays[ARRAY_COLOR];
    s.indices = p_arrays[ARRAY_INDEX];
    const int64_t n = s.vertices.size();
    if (n == 0) {
        internal::report_error("a surface needs vertices", where);
        return;
    }
    // The slot's type is tested, not s.colors, so an explicit empty PackedColorArray is refused
    // (its size 0 differs from n, which is at least 1), while a null slot skips the check.
    if (p_arrays[ARRAY_COLOR].get_type() != Variant::NIL && s.colors.size() != n) {
        internal::report_error("one colour a vertex is needed", where);
        return;
    }
    // Only triangle lists need a multiple of three indices: 6 pass and 7 are refused; other
    // primitives accept any count.
    if (p_primitive == PRIMITIVE_TRIANGLES && s.indices.size() % 3 != 0) {
        internal::report_error("triangle indices must come in threes", where);
        return;
    }
    // Each index must name an existing vertex: with 4 vertices, 0 to 3 pass and -1 or 4 is
    // refused.
    for (int64_t i = 0; i < s.indices.size(); ++i) {
        if (s.indices[i] < 0 || s.indices[i] >= n) {
            internal::report_error("index out of range", where);
            return;
        }
    }
    surfaces.push_back(std::move(s));
}

int32_t ArrayMesh::surface_get_array_len(int32_t p_surface) const {
    if (p_surface < 0 || p_surface >= get_surface_count()) return 0;
    return int32_t(surfaces[size_t(p_surface)].vertices.size());
}

int32_t ArrayMesh::surface_get_array_index_len(int32_t p_surface) const {
    if (p_surface < 0 || p_surface >= get_surface_count()) return 0;
    return int32_t(surfaces[size_t(p_surface)].indices.size());
}

Mesh::PrimitiveType ArrayMesh::surface_get_primitive_type(int32_t p_surface) const {
    if (p_surface < 0 || p_surface >= get_surface_count()) return PRIMITIVE_TRIANGLES;
    return surfaces[size_t(p_surface)].primitive;
}

Array ArrayMesh::surface_get_arrays(int32_t p_surface) const {
    Array out;
    if (p_surface < 0 || p_surface >= get_surface_count()) return out;
    const Surface& s = surfaces[size_t(p_surface)];
    // Empty colour or index members stay null, matching the slot rules above, so the returned
    // Array passes add_surface_from_arrays again unchanged.
    out.resize(ARRAY_MAX);
    out[ARRAY_VERTEX] = s.vertices;
    if (!s.colors.is_empty()) out[ARRAY_COLOR] = s.colors;
    if (!s.indices.is_empty()) out[ARRAY_INDEX] = s.indices;
    return out;
}

}  // namespace godot
