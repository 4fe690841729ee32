// The contour methods: loading a contour file into this object's store, and handing its height
// grid, contour labels and spot heights to the map view.

#include "quarn_world.h"

#include <cstring>
#include <vector>

#include "map/hex.h"

namespace godot {

bool QuarnWorld::load_contour_bytes(const PackedByteArray& bytes) {
    if (!map_loaded) {
        contours.clear();
        return false;
    }
    // The store takes a successful file's pixel size before the chunk counts can be compared;
    // a file refused for another map's chunk counts must not leave its pixel size behind.
    const float kept_pixel_size = contours.pixel_size;
    if (contours.load(bytes.is_empty() ? nullptr : bytes.ptr(), size_t(bytes.size()))) {
        if (int64_t(contours.chunks_x) == world.map.chunks_x && int64_t(contours.chunks_y) == world.map.chunks_y) {
            return true;
        }
        contours.pixel_size = kept_pixel_size;
    }
    contours.clear();  // a refused file also removes contours loaded before
    return false;
}

bool QuarnWorld::has_contours() const { return contours.has_contours(); }

Ref<Image> QuarnWorld::get_height_image() const {
    if (!contours.has_contours()) return Ref<Image>();
    std::vector<uint16_t> half;
    contours.heights_as_half(half);
    PackedByteArray data;
    data.resize(int64_t(half.size()) * int64_t(sizeof(uint16_t)));
    // One half float a pixel in memory order, as the engine holds FORMAT_RH.
    std::memcpy(data.ptrw(), half.data(), half.size() * sizeof(uint16_t));
    return Image::create_from_data(int32_t(contours.grid_w), int32_t(contours.grid_h), false, Image::FORMAT_RH, data);
}

float QuarnWorld::get_height_pixel_size() const { return contours.pixel_size; }

PackedFloat32Array QuarnWorld::get_chunk_contour_labels(const Vector2i& chunk, int32_t step) const {
    PackedFloat32Array out;
    std::vector<quarn::ContourLabel> labels;
    contours.chunk_labels(chunk.x, chunk.y, step, labels);
    if (labels.empty()) return out;
    // Only a chunk inside the store (below 4096 a side) has records, so its origin is in range.
    const quarn::Point2 origin = quarn::chunk_origin(chunk.x, chunk.y);
    out.resize(int64_t(labels.size()) * 4);
    float* p = out.ptrw();
    for (const quarn::ContourLabel& l : labels) {
        *p++ = float(origin.x + double(l.x));
        *p++ = float(origin.y + double(l.y));
        *p++ = l.angle;
        *p++ = float(l.level);
    }
    return out;
}

PackedFloat32Array QuarnWorld::get_chunk_spot_heights(const Vector2i& chunk) const {
    PackedFloat32Array out;
    std::vector<quarn::SpotHeight> spots;
    contours.chunk_spot_heights(chunk.x, chunk.y, spots);
    if (spots.empty()) return out;
    const quarn::Point2 origin = quarn::chunk_origin(chunk.x, chunk.y);
    out.resize(int64_t(spots.size()) * 3);
    float* p = out.ptrw();
    for (const quarn::SpotHeight& s : spots) {
        *p++ = float(origin.x + double(s.x));
        *p++ = float(origin.y + double(s.y));
        *p++ = float(s.height);
    }
    return out;
}

}  // namespace godot
