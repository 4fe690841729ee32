// Images, chunk meshes, plan overlays and grid references: the map's buffers handed to the engine
// as Image and ArrayMesh values, the plan key as rows of colour, title and text.

#include "quarn_world.h"
#include "quarn_world_values.h"

#include <cstring>
#include <vector>

#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/variant/packed_color_array.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include "map/chunk_mesh.h"
#include "map/map_images.h"
#include "map/plan_overlay.h"
#include "map/viewshed.h"

namespace godot {

// Otherwise the bytes are copied as given; for FORMAT_RGBA8 the engine expects width × height × 4
// of them. The copy is skipped for an empty buffer, which has no element to copy from.
Ref<Image> QuarnWorld::rgba_image(int32_t width, int32_t height, const std::vector<uint8_t>& bytes) {
    if (width <= 0 || height <= 0) {
        Ref<Image> empty;
        empty.instantiate();
        return empty;
    }
    PackedByteArray data;
    data.resize(int64_t(bytes.size()));
    if (!bytes.empty()) std::memcpy(data.ptrw(), bytes.data(), bytes.size());
    return Image::create_from_data(width, height, false, Image::FORMAT_RGBA8, data);
}

Color QuarnWorld::engine_colour(uint32_t colour) {
    const auto c = quarn::colour_bytes(colour);
    // Each byte c[0]..c[3] is taken as red, green, blue and alpha and scaled to 0..1: 255 gives
    // 1.0 and 128 about 0.502.
    return Color(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
}

namespace {

// One pixel per hex of the whole map; before any map the map has no hex and the image is empty.
Ref<Image> hex_image(const quarn::Map& map, const std::vector<uint8_t>& bytes) {
    // Width is the map's columns and height its rows.
    return QuarnWorld::rgba_image(map.cols(), map.rows(), bytes);
}

}  // namespace

Ref<ArrayMesh> QuarnWorld::build_chunk_mesh(const Vector2i& chunk) const {
    Ref<ArrayMesh> mesh;
    mesh.instantiate();
    const quarn::Map& map = world.map;
    // With no map, or a chunk outside the map's chunk counts, a mesh with no surface is returned
    // rather than a null reference.
    if (!map_loaded || chunk.x < 0 || chunk.x >= map.chunks_x || chunk.y < 0 || chunk.y >= map.chunks_y) {
        return mesh;  // a mesh without a surface
    }
    quarn::ChunkMesh built;
    map.build_chunk_mesh(chunk.x, chunk.y, built);
    // Vertices come as flat x, y pairs, so the vertex count is half the floats; colours are read
    // one per vertex at the same index.
    const int64_t n = int64_t(built.vertices.size() / 2);
    // Without vertices or indices the mesh is returned with no surface.
    if (n == 0 || built.indices.empty()) return mesh;

    PackedVector2Array vertices;
    vertices.resize(n);
    PackedColorArray colours;
    colours.resize(n);
    for (int64_t k = 0; k < n; ++k) {
        vertices[k] = Vector2(built.vertices[size_t(2 * k)], built.vertices[size_t(2 * k + 1)]);
        colours[k] = engine_colour(built.colours[size_t(k)]);
    }
    PackedInt32Array indices;
    indices.resize(int64_t(built.indices.size()));
    // Indices are copied straight across as 32-bit values.
    std::memcpy(indices.ptrw(), built.indices.data(), built.indices.size() * sizeof(int32_t));

    Array arrays;
    // The array must have ARRAY_MAX slots; only the vertex, colour and index slots are filled, and
    // the others stay null.
    arrays.resize(Mesh::ARRAY_MAX);
    arrays[Mesh::ARRAY_VERTEX] = vertices;
    arrays[Mesh::ARRAY_COLOR] = colours;
    arrays[Mesh::ARRAY_INDEX] = indices;
    // The surface has no blend shapes, no LOD table and no flags.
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

// The mode goes to the world unchecked; like the other map images, the result has one pixel per
// hex.
Ref<Image> QuarnWorld::build_plan_image(int32_t mode) const {
    std::vector<uint8_t> bytes;
    world.build_plan_image(mode, bytes);
    return hex_image(world.map, bytes);
}

// Each row is [Color, title, text], in the order plan_key gives.
Array QuarnWorld::get_plan_key(int32_t mode) const {
    std::vector<quarn::LegendEntry> key;
    quarn::plan_key(mode, key);
    Array rows;
    for (const quarn::LegendEntry& entry : key) {
        Array row;
        row.append(engine_colour(entry.colour));
        row.append(utf8_text(entry.title));
        row.append(utf8_text(entry.text));
        rows.append(row);
    }
    return rows;
}

String QuarnWorld::get_plan_mode_name(int32_t mode) const { return String(quarn::plan_mode_name(mode)); }

String QuarnWorld::get_grid_ref(const Vector2& pos) const {
    // Before any map the reference is an empty text.
    if (!map_loaded) return String();
    return utf8_text(quarn::grid_reference(world.map, double(pos.x), double(pos.y)));
}

float QuarnWorld::get_grid_bearing(const Vector2& a, const Vector2& b) const {
    float bearing = float(quarn::grid_bearing(double(a.x), double(a.y), double(b.x), double(b.y)));
    // A bearing just short of north can round up to 360 as a float; it is north.
    if (bearing >= 360.0f) bearing -= 360.0f;
    return bearing;
}

}  // namespace godot
