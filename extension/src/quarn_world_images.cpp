// Images, chunk meshes, plan overlays and grid references: the map's buffers handed to the engine
// as Image and ArrayMesh values. Plan overlays and grid references answer their refusal values
// until their map-side builders exist.

#include "quarn_world.h"

#include <cstring>
#include <vector>

#include "map/chunk_mesh.h"
#include "map/map_images.h"

namespace godot {

namespace {

// An RGBA8 image of one pixel per hex from a map-side buffer, copied unchanged. Before any map the
// map has no hex, and the engine makes no 0 x 0 image: the answer is an empty image, asked of no one.
Ref<Image> hex_image(const quarn::Map& map, const std::vector<uint8_t>& bytes) {
    if (map.cols() <= 0 || map.rows() <= 0) {
        Ref<Image> empty;
        empty.instantiate();
        return empty;
    }
    PackedByteArray data;
    data.resize(int64_t(bytes.size()));
    if (!bytes.empty()) std::memcpy(data.ptrw(), bytes.data(), bytes.size());
    return Image::create_from_data(map.cols(), map.rows(), false, Image::FORMAT_RGBA8, data);
}

}  // namespace

Ref<ArrayMesh> QuarnWorld::build_chunk_mesh(const Vector2i& chunk) const {
    Ref<ArrayMesh> mesh;
    mesh.instantiate();
    const quarn::Map& map = world.map;
    if (!map_loaded || chunk.x < 0 || chunk.x >= map.chunks_x || chunk.y < 0 || chunk.y >= map.chunks_y) {
        return mesh;  // a mesh without a surface
    }
    quarn::ChunkMesh built;
    map.build_chunk_mesh(chunk.x, chunk.y, built);
    const int64_t n = int64_t(built.vertices.size() / 2);
    if (n == 0 || built.indices.empty()) return mesh;

    PackedVector2Array vertices;
    vertices.resize(n);
    PackedColorArray colours;
    colours.resize(n);
    for (int64_t k = 0; k < n; ++k) {
        vertices[k] = Vector2(built.vertices[size_t(2 * k)], built.vertices[size_t(2 * k + 1)]);
        const auto c = quarn::colour_bytes(built.colours[size_t(k)]);
        colours[k] = Color(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
    }
    PackedInt32Array indices;
    indices.resize(int64_t(built.indices.size()));
    std::memcpy(indices.ptrw(), built.indices.data(), built.indices.size() * sizeof(int32_t));

    Array arrays;
    arrays.resize(Mesh::ARRAY_MAX);
    arrays[Mesh::ARRAY_VERTEX] = vertices;
    arrays[Mesh::ARRAY_COLOR] = colours;
    arrays[Mesh::ARRAY_INDEX] = indices;
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, TypedArray<Array>(), Dictionary(), 0);
    return mesh;
}

Ref<Image> QuarnWorld::build_overview_image() const {
    std::vector<uint8_t> bytes;
    world.map.build_overview_image(bytes);
    return hex_image(world.map, bytes);
}

Ref<Image> QuarnWorld::build_hex_data_image() const {
    std::vector<uint8_t> bytes;
    world.map.build_hex_data_image(bytes);
    return hex_image(world.map, bytes);
}

Ref<Image> QuarnWorld::build_plan_image(int32_t /*mode*/) const { return Ref<Image>(); }

Array QuarnWorld::get_plan_key(int32_t /*mode*/) const { return Array(); }

String QuarnWorld::get_plan_mode_name(int32_t /*mode*/) const { return String(); }

String QuarnWorld::get_grid_ref(const Vector2& /*pos*/) const {
    if (!map_loaded) return String();
    return String();
}

float QuarnWorld::get_grid_bearing(const Vector2& /*a*/, const Vector2& /*b*/) const { return -1.0f; }

}  // namespace godot
