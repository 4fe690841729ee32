// The overview and hex-data images, chunk meshes and longitude and latitude, as scripts get them.

#include <cmath>
#include <cstring>

#include "binding_fixture.h"
#include "map/hex.h"
#include "map/map.h"

namespace quarn_test {
namespace {

using godot::Array;
using godot::ArrayMesh;
using godot::Color;
using godot::Image;
using godot::Mesh;
using godot::PackedColorArray;
using godot::PackedInt32Array;
using godot::PackedVector2Array;
using godot::Ref;
using godot::Variant;
using godot::Vector2;
using godot::Vector2i;

// A one-link road on hex h, stored as the map stores it; only h carries the road flag.
void one_link_road(quarn::Map& m, quarn::HexCoord h) {
    m.cell(h).flags |= quarn::kFlagRoad | uint16_t(1u << quarn::kRoadLinkBase);  // towards the east
}

// The engine makes no image of 0 x 0 pixels: before any map the binding answers an empty image of
// its own and asks the engine for nothing, so no engine error is printed.
TEST_F(EngineTest, images_before_any_map_are_empty_images_without_an_engine_error) {
    quarn_host::EngineObject* o = create();
    for (const char* method : {"build_overview_image", "build_hex_data_image"}) {
        SCOPED_TRACE(method);
        const Variant v = call(o, method);
        auto* image = dynamic_cast<Image*>(static_cast<godot::Object*>(v));
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->is_empty());
        EXPECT_EQ(image->get_width(), 0);
        EXPECT_EQ(image->get_height(), 0);
        EXPECT_EQ(image->data_ref().size(), 0);
    }
    EXPECT_TRUE(engine.errors.empty()) << engine.errors.front();
}

TEST_F(EngineTest, overview_and_hex_data_images_hold_one_pixel_per_hex_row_after_row) {
    quarn_host::EngineObject* o = create();
    call(o, "generate", {7, 2, 1});
    godot::QuarnWorld& w = world_of(o);
    quarn::MapCell& marker = w.world.map.cell(70, 3);  // second chunk: cell 4096 + 3 x 64 + 6
    marker.terrain = 0;
    marker.elevation = -20;
    marker.cover = 0;
    marker.flags = 0;

    const Ref<Image> over = w.build_overview_image();
    ASSERT_TRUE(over.is_valid());
    EXPECT_EQ(over->get_width(), 128);
    EXPECT_EQ(over->get_height(), 64);
    EXPECT_EQ(over->get_format(), Image::FORMAT_RGBA8);
    ASSERT_EQ(over->data_ref().size(), 128 * 64 * 4);
    const int64_t at = (3 * 128 + 70) * 4;
    EXPECT_EQ(over->data_ref()[at], 85);
    EXPECT_EQ(over->data_ref()[at + 1], 126);
    EXPECT_EQ(over->data_ref()[at + 2], 164);
    EXPECT_EQ(over->data_ref()[at + 3], 255);

    const Ref<Image> data = w.build_hex_data_image();
    ASSERT_TRUE(data.is_valid());
    EXPECT_EQ(data->get_width(), 128);
    EXPECT_EQ(data->get_height(), 64);
    ASSERT_EQ(data->data_ref().size(), 128 * 64 * 4);
    EXPECT_EQ(data->data_ref()[at], 0);
    EXPECT_EQ(data->data_ref()[at + 1], 127);  // -20 + 32768 = 0x7FEC
    EXPECT_EQ(data->data_ref()[at + 2], 0xEC);
    // Every pixel is the cell's elevation, in pixel order.
    for (int row = 0; row < 64; ++row) {
        for (int col = 0; col < 128; ++col) {
            const int64_t p = (int64_t(row) * 128 + col) * 4;
            const int e = (data->data_ref()[p + 1] << 8 | data->data_ref()[p + 2]) - 32768;
            ASSERT_EQ(e, w.world.map.cell(col, row).elevation) << col << "," << row;
        }
    }
}

TEST_F(EngineTest, chunk_mesh_has_no_surface_without_a_map_off_the_map_or_without_line_work) {
    quarn_host::EngineObject* o = create();
    godot::QuarnWorld& w = world_of(o);
    // Line work on the map but no map-loaded flag: still no surface.
    w.world.map.reset(2, 1);
    one_link_road(w.world.map, {10, 10});
    Ref<ArrayMesh> mesh = w.build_chunk_mesh(Vector2i(0, 0));
    ASSERT_TRUE(mesh.is_valid());
    EXPECT_EQ(mesh->get_surface_count(), 0);

    w.map_loaded = true;
    for (Vector2i chunk : {Vector2i(-1, 0), Vector2i(2, 0), Vector2i(0, 1), Vector2i(0, -1), Vector2i(1, 0)}) {
        mesh = w.build_chunk_mesh(chunk);
        ASSERT_TRUE(mesh.is_valid());
        EXPECT_EQ(mesh->get_surface_count(), 0) << chunk.x << "," << chunk.y;  // (1, 0) has no line work
    }
    const Variant v = call(o, "build_chunk_mesh", {Vector2i(0, 0)});
    auto* by_name = dynamic_cast<ArrayMesh*>(static_cast<godot::Object*>(v));
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(by_name->get_surface_count(), 1);
}

TEST_F(EngineTest, chunk_mesh_surface_holds_chunk_relative_vertices_colours_and_triangles) {
    quarn_host::EngineObject* o = create();
    godot::QuarnWorld& w = world_of(o);
    w.world.map.reset(2, 2);
    w.map_loaded = true;
    const quarn::HexCoord h{70, 75};
    one_link_road(w.world.map, h);
    const Ref<ArrayMesh> mesh = w.build_chunk_mesh(Vector2i(1, 1));
    ASSERT_EQ(mesh->get_surface_count(), 1);
    EXPECT_EQ(mesh->surface_get_primitive_type(0), Mesh::PRIMITIVE_TRIANGLES);
    // Casing and fill: each a two-point spoke (4 vertices, 2 triangles) and a 12-gon hub (12, 10).
    EXPECT_EQ(mesh->surface_get_array_len(0), 32);
    EXPECT_EQ(mesh->surface_get_array_index_len(0), 72);
    const Array arrays = mesh->surface_get_arrays(0);
    ASSERT_EQ(arrays.size(), 13);
    for (int slot = 0; slot < 13; ++slot) {
        if (slot == Mesh::ARRAY_VERTEX || slot == Mesh::ARRAY_COLOR || slot == Mesh::ARRAY_INDEX) continue;
        EXPECT_EQ(arrays[slot].get_type(), Variant::NIL) << slot;
    }
    const PackedVector2Array vertices = arrays[Mesh::ARRAY_VERTEX];
    const PackedColorArray colours = arrays[Mesh::ARRAY_COLOR];
    const PackedInt32Array indices = arrays[Mesh::ARRAY_INDEX];
    ASSERT_EQ(vertices.size(), 32);
    ASSERT_EQ(colours.size(), 32);
    ASSERT_EQ(indices.size(), 72);
    // First vertex: the spoke's start at the hex centre, 36 m south (left of an eastward spoke), relative to
    // the chunk's corner at (32000, 64 rows).
    const double cx = 70.5 * 500.0 + 250.0 - 32000.0;
    const double cy = 75 * 433.01270189221935 + 288.6751345948129 - 64 * 433.01270189221935;
    EXPECT_FLOAT_EQ(vertices[0].x, float(cx));
    EXPECT_FLOAT_EQ(vertices[0].y, float(cy + 36.0));
    EXPECT_EQ(colours[0], Color(104 / 255.0f, 82 / 255.0f, 58 / 255.0f, 1.0f));   // casing
    EXPECT_EQ(colours[31], Color(242 / 255.0f, 230 / 255.0f, 192 / 255.0f, 1.0f));  // fill
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 1);
    EXPECT_EQ(indices[2], 2);
    EXPECT_EQ(indices[71], 31);  // last hub triangle of the fill: (b, b + 10, b + 11)
}

TEST_F(EngineTest, lonlat_is_nan_off_the_european_grid_and_projected_on_it) {
    quarn_host::EngineObject* o = create();
    call(o, "generate", {1989, 1, 1});
    const Vector2 none = call(o, "world_to_lonlat", {Vector2(100.0f, 100.0f)});
    EXPECT_TRUE(std::isnan(none.x));
    EXPECT_TRUE(std::isnan(none.y));

    quarn::Map& m = world_of(o).world.map;
    m.epsg = 3035;
    m.grid_e0 = 4321000.0 - 1000.0;
    m.grid_n0 = 3210000.0 + 2000.0;
    // The map position of the grid's origin: 1 km east and 2 km south of the corner.
    const Vector2 origin = call(o, "world_to_lonlat", {Vector2(1000.0f, 2000.0f)});
    EXPECT_EQ(origin.x, 10.0f);
    EXPECT_EQ(origin.y, 52.0f);
    // y runs south: 98 km north of the corner is 100 km north of the origin, on its meridian.
    const Vector2 north = call(o, "world_to_lonlat", {Vector2(1000.0f, -98000.0f)});
    EXPECT_EQ(north.x, 10.0f);
    EXPECT_GT(north.y, 52.8f);
    EXPECT_LT(north.y, 52.9f);
    const Vector2 east = call(o, "world_to_lonlat", {Vector2(51000.0f, 2000.0f)});
    const Vector2 west = call(o, "world_to_lonlat", {Vector2(-49000.0f, 2000.0f)});
    EXPECT_GT(east.x, 10.0f);
    EXPECT_NEAR(east.x - 10.0f, 10.0f - west.x, 1e-5f);
    EXPECT_EQ(east.y, west.y);
}

}  // namespace
}  // namespace quarn_test
