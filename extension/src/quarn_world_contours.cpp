// The contour methods. The contour store and these bodies arrive with the contour work; until then
// no contours are ever held, and each method answers what it answers for an empty store.

#include "quarn_world.h"

namespace godot {

bool QuarnWorld::load_contour_bytes(const PackedByteArray& /*bytes*/) { return false; }

bool QuarnWorld::has_contours() const { return false; }

Ref<Image> QuarnWorld::get_height_image() const { return Ref<Image>(); }

float QuarnWorld::get_height_pixel_size() const { return 180.0f; }

PackedFloat32Array QuarnWorld::get_chunk_contour_labels(const Vector2i& /*chunk*/, int32_t /*step*/) const {
    return PackedFloat32Array();
}

PackedFloat32Array QuarnWorld::get_chunk_spot_heights(const Vector2i& /*chunk*/) const { return PackedFloat32Array(); }

}  // namespace godot
