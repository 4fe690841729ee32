// Images, chunk meshes, plan overlays and grid references.
// Their map-side builders arrive with the images, meshes, plan and grid-reference work; until then
// each method answers its refusal value (the map tests already stand where the rules ask for them).

#include "quarn_world.h"

namespace godot {

Ref<ArrayMesh> QuarnWorld::build_chunk_mesh(const Vector2i& /*chunk*/) const {
    Ref<ArrayMesh> mesh;
    mesh.instantiate();
    return mesh;  // a mesh without a surface
}

Ref<Image> QuarnWorld::build_overview_image() const { return Ref<Image>(); }

Ref<Image> QuarnWorld::build_hex_data_image() const { return Ref<Image>(); }

Ref<Image> QuarnWorld::build_plan_image(int32_t /*mode*/) const { return Ref<Image>(); }

Array QuarnWorld::get_plan_key(int32_t /*mode*/) const { return Array(); }

String QuarnWorld::get_plan_mode_name(int32_t /*mode*/) const { return String(); }

String QuarnWorld::get_grid_ref(const Vector2& /*pos*/) const {
    if (!map_loaded) return String();
    return String();
}

float QuarnWorld::get_grid_bearing(const Vector2& /*a*/, const Vector2& /*b*/) const { return -1.0f; }

}  // namespace godot
