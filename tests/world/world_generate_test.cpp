/*
 * Checks that World::generate replaces the map with exactly what generate_map builds from the same
 * parameters, and drops the old map's name and grid origin. It also stores the seed, rebuilds the
 * derived tables, and raises chunk counts below one to one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "map/generator.h"
#include "world/world.h"

namespace quarn {
namespace {

TEST(WorldGenerate, a_generated_map_is_a_new_map_on_no_grid) {
    World w;
    w.map.name = "Real ground";
    w.map.epsg = 3035;
    w.map.grid_e0 = 4500000.0;
    w.map.grid_n0 = 3300000.0;
    const GenStats stats = w.generate(1989, 2, 1);
    EXPECT_EQ(w.map.name, "Procedural");
    EXPECT_EQ(w.map.epsg, 0u);
    EXPECT_EQ(w.map.grid_e0, 0.0);
    EXPECT_EQ(w.map.grid_n0, 0.0);
    EXPECT_EQ(w.seed, 1989u);

    // A separate Map built from the same GenParams must match byte for byte, so generate adds
    // nothing of its own to the cells.
    Map expected;
    generate_map(GenParams{1989, 2, 1}, expected);
    ASSERT_EQ(w.map.cells.size(), expected.cells.size());
    EXPECT_EQ(std::memcmp(w.map.cells.data(), expected.cells.data(), expected.cells.size() * sizeof(MapCell)), 0);
    EXPECT_EQ(w.map.settlements.size(), expected.settlements.size());
    EXPECT_EQ(stats.settlements, int32_t(expected.settlements.size()));
    EXPECT_GT(stats.ms_total, 0.0);
    // The world was reset around the new map.
    EXPECT_EQ(w.derived.regions.size(), w.map.cells.size());
}

TEST(WorldGenerate, chunk_counts_below_one_become_one) {
    World w;
    // Both zero and negative counts clamp to one.
    w.generate(3, 0, -5);
    EXPECT_EQ(w.map.chunks_x, 1);
    EXPECT_EQ(w.map.chunks_y, 1);
}

}  // namespace
}  // namespace quarn
