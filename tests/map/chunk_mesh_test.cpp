#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "map/chunk_mesh.h"
#include "map/map.h"
#include "map/map_images.h"
#include "map/random.h"

namespace quarn {
namespace {

const uint32_t kBank = colour_rgba(70, 110, 148);
const uint32_t kWater = colour_rgba(110, 156, 196);
const uint32_t kCasing = colour_rgba(104, 82, 58);
const uint32_t kCasingMajor = colour_rgba(112, 46, 30);
const uint32_t kFill = colour_rgba(242, 230, 192);
const uint32_t kFillMajor = colour_rgba(230, 112, 58);
const uint32_t kRail = colour_rgba(44, 42, 46);
const uint32_t kDeck = colour_rgba(232, 226, 210);
const uint32_t kParapet = colour_rgba(34, 30, 28);

// Marks a link of one network from h towards direction d, with the bit on the cell that stores it. Only h gets
// the presence flag, so the neighbour draws nothing of its own and a test sees exactly one hex's piece.
void set_link(Map& m, HexCoord h, int d, int base, uint16_t presence) {
    m.cell(h).flags |= presence;
    if (d <= 2) {
        m.cell(h).flags |= uint16_t(1u << (base + d));
    } else {
        m.cell(hex_neighbour(h, d)).flags |= uint16_t(1u << (base + d - 3));
    }
}
void road(Map& m, HexCoord h, int d) { set_link(m, h, d, kRoadLinkBase, kFlagRoad); }
void rail(Map& m, HexCoord h, int d) { set_link(m, h, d, kRailLinkBase, kFlagRail); }
void river(Map& m, HexCoord h, int d) { set_link(m, h, d, kRiverLinkBase, kFlagRiver); }

size_t triangles(const ChunkMesh& mesh) { return mesh.indices.size() / 3; }
size_t vertices(const ChunkMesh& mesh) { return mesh.vertices.size() / 2; }

Point2 vtx(const ChunkMesh& mesh, size_t i) { return Point2{mesh.vertices[2 * i], mesh.vertices[2 * i + 1]}; }

// The buffers agree with one another and every triangle turns one way (x east, y south).
void expect_sound_and_positive(const ChunkMesh& mesh) {
    ASSERT_EQ(mesh.vertices.size() % 2, 0u);
    ASSERT_EQ(mesh.colours.size(), vertices(mesh));
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    for (size_t t = 0; t < triangles(mesh); ++t) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(mesh.indices[3 * t + k], 0);
            ASSERT_LT(size_t(mesh.indices[3 * t + k]), vertices(mesh));
        }
        const Point2 a = vtx(mesh, size_t(mesh.indices[3 * t]));
        const Point2 b = vtx(mesh, size_t(mesh.indices[3 * t + 1]));
        const Point2 c = vtx(mesh, size_t(mesh.indices[3 * t + 2]));
        EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0) << "triangle " << t;
    }
}

// Colours of the mesh as runs: each change of colour starts a new entry, with its vertex count.
std::vector<std::pair<uint32_t, size_t>> colour_runs(const ChunkMesh& mesh) {
    std::vector<std::pair<uint32_t, size_t>> runs;
    for (uint32_t c : mesh.colours) {
        if (runs.empty() || runs.back().first != c) runs.push_back({c, 0});
        ++runs.back().second;
    }
    return runs;
}

Point2 quad_centre(const ChunkMesh& mesh, size_t first) {
    Point2 c;
    for (size_t i = 0; i < 4; ++i) {
        c.x += vtx(mesh, first + i).x / 4.0;
        c.y += vtx(mesh, first + i).y / 4.0;
    }
    return c;
}

struct Fixture : ::testing::Test {
    Map map;
    ChunkMesh mesh;
    void SetUp() override { map.reset(1, 1); }
    void build() { map.build_chunk_mesh(0, 0, mesh); }
};

using ChunkMeshes = Fixture;

TEST_F(ChunkMeshes, empty_chunk_has_empty_buffers_and_a_reused_mesh_is_emptied) {
    build();
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.colours.empty());
    EXPECT_TRUE(mesh.indices.empty());
    EXPECT_TRUE(mesh.outline.empty());

    road(map, {10, 10}, 0);
    build();
    EXPECT_FALSE(mesh.vertices.empty());
    Map other;
    other.reset(1, 1);
    other.build_chunk_mesh(0, 0, mesh);
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.colours.empty());
    EXPECT_TRUE(mesh.indices.empty());
}

TEST_F(ChunkMeshes, flag_without_link_and_links_off_the_map_draw_nothing) {
    map.cell(10, 10).flags |= kFlagRoad | kFlagRail | kFlagRiver | kFlagBridge;
    // (63, 11), an odd row, links east and north-east, both off a one-chunk map.
    road(map, {63, 11}, 0);
    road(map, {63, 11}, 1);
    rail(map, {63, 20}, 0);
    // A link bit without the presence flag draws nothing either.
    map.cell(30, 30).flags |= uint16_t(1u << kRoadLinkBase);
    build();
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.indices.empty());
}

TEST_F(ChunkMeshes, river_between_two_water_cells_is_not_drawn_but_water_to_land_is) {
    map.cell(10, 10).terrain = 0;
    map.cell(11, 10).terrain = 0;
    river(map, {10, 10}, 0);  // water to water
    build();
    EXPECT_TRUE(mesh.vertices.empty());

    river(map, {10, 10}, 3);  // water to the land cell west
    build();
    // One link in two river styles: a two-point spoke (4 vertices, 2 triangles) and a 12-gon hub (12, 10).
    EXPECT_EQ(vertices(mesh), 32u);
    EXPECT_EQ(triangles(mesh), 24u);
    const auto runs = colour_runs(mesh);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], std::make_pair(kBank, size_t(16)));
    EXPECT_EQ(runs[1], std::make_pair(kWater, size_t(16)));
    expect_sound_and_positive(mesh);
}

TEST_F(ChunkMeshes, two_links_draw_one_nine_point_bezier_ribbon_per_road_style) {
    const HexCoord h{10, 10};
    road(map, h, 0);
    road(map, h, 3);
    build();
    EXPECT_EQ(vertices(mesh), 36u);   // 2 styles x 9 points x 2
    EXPECT_EQ(triangles(mesh), 32u);  // 2 styles x 8 segments x 2
    const auto runs = colour_runs(mesh);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], std::make_pair(kCasing, size_t(18)));
    EXPECT_EQ(runs[1], std::make_pair(kFill, size_t(18)));
    expect_sound_and_positive(mesh);

    // Straight east to west: the ribbon starts on the east edge midpoint heading west, so its left side
    // (normal (-u.y, u.x) = (0, -1)) lies north.
    const Point2 c = hex_center(h);
    EXPECT_FLOAT_EQ(vtx(mesh, 0).x, float(c.x + 250.0));
    EXPECT_FLOAT_EQ(vtx(mesh, 0).y, float(c.y - 36.0));
    EXPECT_FLOAT_EQ(vtx(mesh, 1).y, float(c.y + 36.0));
    EXPECT_FLOAT_EQ(vtx(mesh, 8).x, float(c.x));  // point 4 of 9 is the centre
    EXPECT_FLOAT_EQ(vtx(mesh, 17).x, float(c.x - 250.0));
    EXPECT_FLOAT_EQ(vtx(mesh, 18).y, float(c.y - 23.0));  // fill is narrower
}

TEST_F(ChunkMeshes, mixed_major_links_split_the_curve_into_two_five_point_ribbons) {
    const HexCoord h{10, 10};
    road(map, h, 1);
    road(map, h, 4);
    map.cell(h).flags |= kFlagMajorRoad;
    map.cell(hex_neighbour(h, 1)).flags |= kFlagMajorRoad;  // major towards the north-east only
    build();
    EXPECT_EQ(vertices(mesh), 40u);   // 2 styles x 2 ribbons x 5 points x 2
    EXPECT_EQ(triangles(mesh), 32u);  // 2 styles x 2 ribbons x 4 segments x 2
    const auto runs = colour_runs(mesh);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0], std::make_pair(kCasingMajor, size_t(10)));
    EXPECT_EQ(runs[1], std::make_pair(kCasing, size_t(10)));
    EXPECT_EQ(runs[2], std::make_pair(kFillMajor, size_t(10)));
    EXPECT_EQ(runs[3], std::make_pair(kFill, size_t(10)));
    expect_sound_and_positive(mesh);

    // Each half has its own width at the shared centre point: 58 for the major casing, 36 for the plain one.
    const Point2 c = hex_center(h);
    auto half_gap = [&](size_t left) {
        return std::hypot(vtx(mesh, left).x - vtx(mesh, left + 1).x, vtx(mesh, left).y - vtx(mesh, left + 1).y) / 2.0;
    };
    EXPECT_NEAR(half_gap(0), 58.0, 1e-3);   // end point of the major half
    EXPECT_NEAR(half_gap(10), 36.0, 1e-3);  // first point of the plain half is the curve's middle...
    EXPECT_NEAR((vtx(mesh, 10).x + vtx(mesh, 11).x) / 2.0, c.x, 1e-3);  // ...which is the hex centre here
}

TEST_F(ChunkMeshes, one_link_draws_a_spoke_and_a_twelve_sided_hub) {
    const HexCoord h{20, 21};
    road(map, h, 5);
    build();
    EXPECT_EQ(vertices(mesh), 32u);   // per style 4 + 12
    EXPECT_EQ(triangles(mesh), 24u);  // per style 2 + 10
    expect_sound_and_positive(mesh);
    // The hub's first vertex points east from the centre at the style's half width.
    const Point2 c = hex_center(h);
    EXPECT_FLOAT_EQ(vtx(mesh, 4).x, float(c.x + 36.0));
    EXPECT_FLOAT_EQ(vtx(mesh, 4).y, float(c.y));
    EXPECT_NEAR(vtx(mesh, 7).y, c.y + 36.0, 1e-3);  // k = 3 is due south
}

TEST_F(ChunkMeshes, three_links_draw_three_spokes_and_a_hub_that_is_major_if_any_spoke_is) {
    const HexCoord h{20, 20};
    road(map, h, 0);
    road(map, h, 2);
    road(map, h, 4);
    map.cell(h).flags |= kFlagMajorRoad;
    map.cell(hex_neighbour(h, 4)).flags |= kFlagMajorRoad;
    build();
    EXPECT_EQ(vertices(mesh), 48u);   // per style 3 x 4 + 12
    EXPECT_EQ(triangles(mesh), 32u);  // per style 3 x 2 + 10
    const auto runs = colour_runs(mesh);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0], std::make_pair(kCasing, size_t(8)));        // spokes east and north-west
    EXPECT_EQ(runs[1], std::make_pair(kCasingMajor, size_t(16)));  // spoke south-west, then the hub
    EXPECT_EQ(runs[2], std::make_pair(kFill, size_t(8)));
    EXPECT_EQ(runs[3], std::make_pair(kFillMajor, size_t(16)));
    expect_sound_and_positive(mesh);
    // The major hub has the major half width: its east vertex lies 58 m from the centre.
    const Point2 c = hex_center(h);
    EXPECT_FLOAT_EQ(vtx(mesh, 12).x, float(c.x + 58.0));
}

TEST_F(ChunkMeshes, straight_railway_gets_eight_sleepers_spaced_sixty_two_and_a_half_metres) {
    const HexCoord h{10, 10};
    rail(map, h, 0);
    rail(map, h, 3);
    build();
    // The line (9 points, 18 vertices, 16 triangles) and 8 sleepers of 4 vertices and 2 triangles.
    EXPECT_EQ(vertices(mesh), 18u + 32u);
    EXPECT_EQ(triangles(mesh), 16u + 16u);
    for (uint32_t c : mesh.colours) EXPECT_EQ(c, kRail);
    expect_sound_and_positive(mesh);
    // The track runs from the east edge midpoint westward: sleeper k sits (k + 0.5) x 62.5 m along it,
    // 56 m long across the track and 12 m wide along it.
    const Point2 c = hex_center(h);
    EXPECT_FLOAT_EQ(vtx(mesh, 0).y, float(c.y - 10.0));  // line half width 10
    for (size_t k = 0; k < 8; ++k) {
        const size_t first = 18 + 4 * k;
        const Point2 q = quad_centre(mesh, first);
        EXPECT_NEAR(q.x, c.x + 250.0 - (k + 0.5) * 62.5, 1e-3) << k;
        EXPECT_NEAR(q.y, c.y, 1e-3) << k;
        double min_x = 1e18, max_x = -1e18, min_y = 1e18, max_y = -1e18;
        for (size_t i = first; i < first + 4; ++i) {
            min_x = std::min(min_x, double(vtx(mesh, i).x));
            max_x = std::max(max_x, double(vtx(mesh, i).x));
            min_y = std::min(min_y, double(vtx(mesh, i).y));
            max_y = std::max(max_y, double(vtx(mesh, i).y));
        }
        EXPECT_NEAR(max_x - min_x, 12.0, 1e-3);
        EXPECT_NEAR(max_y - min_y, 56.0, 1e-3);
    }
}

TEST_F(ChunkMeshes, railway_spokes_get_four_sleepers_each) {
    const HexCoord h{10, 11};
    rail(map, h, 1);
    build();
    EXPECT_EQ(vertices(mesh), 16u + 16u);   // spoke and hub, 4 sleepers
    EXPECT_EQ(triangles(mesh), 12u + 8u);
    rail(map, h, 3);
    rail(map, h, 5);
    build();
    EXPECT_EQ(vertices(mesh), 24u + 48u);  // 3 spokes and a hub, 3 x 4 sleepers
    EXPECT_EQ(triangles(mesh), 16u + 24u);
    expect_sound_and_positive(mesh);
}

TEST_F(ChunkMeshes, road_bridge_draws_a_deck_under_the_road_and_parapets_over_it) {
    const HexCoord h{10, 10};
    road(map, h, 0);
    road(map, h, 3);
    map.cell(h).flags |= kFlagBridge;
    build();
    // Deck 4 + casing 18 + fill 18 + six parapet segments of 4.
    EXPECT_EQ(vertices(mesh), 64u);
    EXPECT_EQ(triangles(mesh), 46u);
    const auto runs = colour_runs(mesh);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0], std::make_pair(kDeck, size_t(4)));
    EXPECT_EQ(runs[1], std::make_pair(kCasing, size_t(18)));
    EXPECT_EQ(runs[2], std::make_pair(kFill, size_t(18)));
    EXPECT_EQ(runs[3], std::make_pair(kParapet, size_t(24)));
    expect_sound_and_positive(mesh);

    // The deck is 260 m along the crossing (east-west) and 2 x 52 m across, on the centre.
    const Point2 c = hex_center(h);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(std::fabs(vtx(mesh, i).x - c.x), 130.0, 1e-3);
        EXPECT_NEAR(std::fabs(vtx(mesh, i).y - c.y), 52.0, 1e-3);
    }
    // Axis west (m1 - m0), normal north; side h = -1 lies south. Its rail runs along y = c.y + 52, its wing
    // from the east end 24 m further east and 30 m outward.
    const size_t p = 40;
    const Point2 rail_mid = quad_centre(mesh, p);
    EXPECT_NEAR(rail_mid.x, c.x, 1e-3);
    EXPECT_NEAR(rail_mid.y, c.y + 52.0, 1e-3);
    const Point2 wing = quad_centre(mesh, p + 4);
    EXPECT_NEAR(wing.x, c.x + 130.0 + 12.0, 1e-3);
    EXPECT_NEAR(wing.y, c.y + 52.0 + 15.0, 1e-3);
    const Point2 far_rail = quad_centre(mesh, p + 12);
    EXPECT_NEAR(far_rail.y, c.y - 52.0, 1e-3);
}

struct DeckCase {
    uint16_t flags;        // added to the bridge hex besides its links
    bool major_neighbour;  // the east neighbour carries the major road flag
    double half_width;
};

TEST_F(ChunkMeshes, deck_width_by_what_crosses_and_road_wins_over_rail) {
    const DeckCase cases[] = {
        {kFlagRoad, false, 52.0},
        {kFlagRoad | kFlagMajorRoad, true, 74.0},
        {kFlagRoad | kFlagMajorRoad, false, 52.0},  // major flag here only: the links are not major
        {kFlagRail, false, 46.0},
        {kFlagRoad | kFlagRail, false, 52.0},
    };
    for (const auto& k : cases) {
        map.reset(1, 1);
        const HexCoord h{30, 30};
        if (k.flags & kFlagRoad) {
            road(map, h, 0);
            road(map, h, 3);
        }
        if (k.flags & kFlagRail) {
            rail(map, h, 0);
            rail(map, h, 3);
        }
        map.cell(h).flags |= uint16_t(k.flags | kFlagBridge);
        if (k.major_neighbour) {
            map.cell(hex_neighbour(h, 0)).flags |= kFlagMajorRoad;
            map.cell(hex_neighbour(h, 3)).flags |= kFlagMajorRoad;
        }
        build();
        ASSERT_EQ(mesh.colours[0], kDeck);
        EXPECT_NEAR(std::fabs(vtx(mesh, 0).y - hex_center(h).y), k.half_width, 1e-3) << k.flags;
    }
}

TEST_F(ChunkMeshes, one_link_bridge_points_its_deck_towards_the_link) {
    const HexCoord h{30, 30};
    road(map, h, 5);  // south-east, (30, 31) from an even row
    map.cell(h).flags |= kFlagBridge;
    build();
    ASSERT_EQ(mesh.colours[0], kDeck);
    const Point2 c = hex_center(h);
    const Point2 q = quad_centre(mesh, 0);
    EXPECT_NEAR(q.x, c.x, 1e-3);
    EXPECT_NEAR(q.y, c.y, 1e-3);
    // The deck's long side runs 60 degrees south of east.
    const Point2 a = vtx(mesh, 0), b = vtx(mesh, 1);
    EXPECT_NEAR(std::atan2(b.y - a.y, b.x - a.x), std::atan2(433.01270189221935 / 2, 125.0), 1e-5);
    EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), 260.0, 1e-3);
}

TEST_F(ChunkMeshes, passes_run_rivers_decks_roads_rails_parapets_whatever_the_hex_order) {
    // Laid out so that hex order alone would give the reverse: the rail first, the river last.
    rail(map, {5, 2}, 0);
    rail(map, {5, 2}, 3);
    road(map, {5, 4}, 0);
    road(map, {5, 4}, 3);
    map.cell(5, 4).flags |= kFlagBridge;
    river(map, {5, 6}, 1);
    river(map, {5, 6}, 4);
    build();
    std::vector<uint32_t> order;
    for (const auto& r : colour_runs(mesh)) order.push_back(r.first);
    const std::vector<uint32_t> expected = {kBank, kWater, kDeck, kCasing, kFill, kRail, kParapet};
    EXPECT_EQ(order, expected);
    expect_sound_and_positive(mesh);
}

TEST(ChunkMeshPlacement, vertices_are_relative_to_the_origin_of_chunk_one_one) {
    Map map;
    map.reset(2, 2);
    road(map, {70, 75}, 0);
    road(map, {10, 10}, 0);   // chunk (0, 0)
    road(map, {130 - 64, 10}, 0);  // chunk (1, 0)
    ChunkMesh mesh;
    map.build_chunk_mesh(1, 1, mesh);
    EXPECT_DOUBLE_EQ(mesh.origin_x, 64 * 500.0);
    EXPECT_DOUBLE_EQ(mesh.origin_y, 64 * 433.01270189221935);
    ASSERT_EQ(vertices(mesh), 32u);  // only the hex of this chunk
    // Hex (70, 75): odd row, centre x = 70.5 x 500 + 250, y = 75 x 433.01... + 288.675...
    const double cx = 70.5 * 500.0 + 250.0 - 32000.0;
    const double cy = 75 * 433.01270189221935 + 288.6751345948129 - 64 * 433.01270189221935;
    EXPECT_FLOAT_EQ(vtx(mesh, 0).x, float(cx));
    EXPECT_FLOAT_EQ(vtx(mesh, 0).y, float(cy + 36.0));
    EXPECT_FLOAT_EQ(vtx(mesh, 3).x, float(cx + 250.0));
    EXPECT_FLOAT_EQ(vtx(mesh, 3).y, float(cy - 36.0));
    for (size_t i = 0; i < vertices(mesh); ++i) {
        EXPECT_GT(vtx(mesh, i).x, 0.0f);
        EXPECT_LT(vtx(mesh, i).x, 32000.0f);
    }
}

TEST(ChunkMeshPlacement, line_work_from_a_corner_is_cut_to_the_map) {
    Map map;
    map.reset(1, 1);
    road(map, {10, 10}, 0);
    road(map, {40, 40}, 0);
    ChunkMesh mesh;
    map.build_chunk_linework(32, 32, mesh);
    EXPECT_EQ(vertices(mesh), 32u);  // (40, 40) only; the corner's 64 x 64 run past the map's edge
    mesh.clear();
    map.build_chunk_linework(-32, -32, mesh);
    EXPECT_EQ(vertices(mesh), 32u);  // (10, 10) only
}

TEST(Ribbon, mitred_inner_points_widen_by_the_turn_but_at_most_double) {
    ChunkMesh mesh;
    const Point2 right_angle[3] = {{0, 0}, {100, 0}, {100, 100}};
    mesh.add_ribbon(right_angle, 3, kFill, 10.0);
    ASSERT_EQ(vertices(mesh), 6u);
    ASSERT_EQ(triangles(mesh), 4u);
    auto half = [&](size_t i) {
        return std::hypot(vtx(mesh, i).x - vtx(mesh, i + 1).x, vtx(mesh, i).y - vtx(mesh, i + 1).y) / 2.0;
    };
    EXPECT_NEAR(half(0), 10.0, 1e-5);
    EXPECT_NEAR(half(2), 10.0 * std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(half(4), 10.0, 1e-5);
    expect_sound_and_positive(mesh);

    mesh.clear();
    const Point2 hairpin[3] = {{0, 0}, {100, 0}, {0, 10}};
    mesh.add_ribbon(hairpin, 3, kFill, 10.0);
    EXPECT_NEAR(half(2), 20.0, 1e-4);

    mesh.clear();
    const Point2 same[2] = {{5, 5}, {5, 5}};  // no direction: east is taken
    mesh.add_ribbon(same, 2, kFill, 10.0);
    ASSERT_EQ(vertices(mesh), 4u);
    EXPECT_FLOAT_EQ(vtx(mesh, 0).y, 15.0f);
    EXPECT_FLOAT_EQ(vtx(mesh, 1).y, -5.0f);
}

TEST(Ribbon, map_metre_points_are_stored_relative_to_the_origin_and_indices_follow_earlier_vertices) {
    ChunkMesh mesh;
    mesh.origin_x = 32000.0;
    mesh.origin_y = 27712.812921102;
    mesh.add_quad(kDeck, 1.0, 2.0, 3.0, 4.0, 0.0);
    const Point2 pts[2] = {{32100.0, 27712.812921102 + 50.0}, {32200.0, 27712.812921102 + 50.0}};
    mesh.add_ribbon(pts, 2, kFill, 5.0);
    ASSERT_EQ(vertices(mesh), 8u);
    EXPECT_FLOAT_EQ(vtx(mesh, 0).x, -2.0f);  // quad corner (-a, -h) about (1, 2)
    EXPECT_FLOAT_EQ(vtx(mesh, 0).y, -2.0f);
    EXPECT_NEAR(vtx(mesh, 4).x, 100.0, 1e-3);
    EXPECT_NEAR(vtx(mesh, 4).y, 55.0, 1e-3);
    const std::vector<int32_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 5, 7, 6};
    EXPECT_EQ(mesh.indices, expected);
}

TEST(FullChunk, every_hex_is_filled_in_its_colour_with_three_outline_edges_then_the_line_work) {
    Map map;
    map.reset(1, 1);
    map.cell(0, 0).terrain = 3;
    road(map, {10, 10}, 0);
    ChunkMesh mesh;
    map.build_chunk_full(0, 0, true, mesh);
    ASSERT_EQ(vertices(mesh), 4096u * 6 + 32u);
    EXPECT_EQ(triangles(mesh), 4096u * 4 + 24u);
    EXPECT_EQ(mesh.outline.size(), 4096u * 3 * 4);
    expect_sound_and_positive(mesh);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(mesh.colours[i], map.hex_colour(0, 0));
    EXPECT_EQ(mesh.colours[6], colour_rgba(124, 149, 77));
    // Corner 0 lies 30 degrees north of east, a hair beyond the true corner; the first outline edge runs
    // from the north point (corner 5) to corner 0, at the true radius.
    const Point2 c = hex_center({0, 0});
    EXPECT_NEAR(vtx(mesh, 0).x, c.x + 1.004 * 250.0, 1e-3);
    EXPECT_NEAR(vtx(mesh, 0).y, c.y - 1.004 * 144.33756729740645, 1e-3);
    EXPECT_NEAR(mesh.outline[0], c.x, 1e-3);
    EXPECT_NEAR(mesh.outline[1], c.y - 288.6751345948129, 1e-3);
    EXPECT_NEAR(mesh.outline[2], c.x + 250.0, 1e-3);
    EXPECT_NEAR(mesh.outline[3], c.y - 144.33756729740645, 1e-3);
    EXPECT_EQ(mesh.colours.back(), kFill);

    map.build_chunk_full(0, 0, false, mesh);
    EXPECT_TRUE(mesh.outline.empty());
    EXPECT_EQ(vertices(mesh), 4096u * 6 + 32u);
}

TEST(ChunkMeshPlacement, any_flags_a_map_file_can_hold_give_sound_buffers_on_every_chunk) {
    // Cells straight from a file may carry any bits and classes; the builder must stay within its buffers.
    Map map;
    map.reset(2, 2);
    uint64_t rng = 12345;
    for (MapCell& c : map.cells) {
        c.flags = uint16_t(next_random(rng));
        c.terrain = uint8_t(random_below(rng, 8));
        c.cover = uint8_t(next_random(rng));
    }
    ChunkMesh mesh;
    for (int cy = 0; cy < 2; ++cy) {
        for (int cx = 0; cx < 2; ++cx) {
            map.build_chunk_mesh(cx, cy, mesh);
            ASSERT_FALSE(mesh.indices.empty());
            ASSERT_EQ(mesh.colours.size(), vertices(mesh));
            ASSERT_EQ(mesh.indices.size() % 3, 0u);
            for (int32_t i : mesh.indices) {
                ASSERT_GE(i, 0);
                ASSERT_LT(size_t(i), vertices(mesh));
            }
            for (float v : mesh.vertices) {
                ASSERT_TRUE(std::isfinite(v));
                ASSERT_GT(v, -1000.0f);  // nothing strays far outside its chunk
                ASSERT_LT(v, 33000.0f);
            }
        }
    }
}

}  // namespace
}  // namespace quarn
