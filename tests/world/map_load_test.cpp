/*
 * Builds a map file byte by byte and checks how World::load_map_bytes treats it. An accepted file
 * replaces the map, empties units and groups and rebuilds the derived tables (buckets, pathfinder
 * nodes, regions) for the new size, while the seed from generate survives. A refused file, whether
 * cut short, with a wrong magic or a null pointer, leaves every one of those as it was. Both tests
 * start from a generated world with units, groups and a trains holder set, so that a reset, or its
 * absence, shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "world/world.h"

namespace quarn {
namespace {

// Writes v as four bytes, least significant first; the test file uses it for the version, the two
// chunk counts and the trailing zero count.
void put_u32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A version-1 file of 1 x 1 chunks, all water but for one land hex at (10, 10), no settlements:
// 8 + 4 + 4 + 4 + 32768 + 4 = 32792 bytes, written out field by field.
std::vector<uint8_t> one_island_file() {
    std::vector<uint8_t> b;
    for (char c : std::string("QUARNMAP")) b.push_back(uint8_t(c));
    put_u32(b, 1);
    put_u32(b, 1);
    put_u32(b, 1);
    // One 64 x 64 chunk of 8-byte cells, 4096 x 8 = 32768 bytes in row-major order, so hex (10,
    // 10) is index 10 x 64 + 10 = 650, the only cell whose third byte differs.
    for (int i = 0; i < 4096; ++i) {
        const bool land = i == 10 * 64 + 10;
        const uint8_t cell[8] = {0, 0, uint8_t(land ? 2 : 0), 0, 0, 0, 0xFF, 0xFF};
        b.insert(b.end(), cell, cell + 8);
    }
    put_u32(b, 0);
    return b;
}

TEST(MapLoad, read_map_resets_the_world_but_keeps_the_seed) {
    World w;
    w.generate(555, 2, 2);
    w.units.resize(4);
    w.groups.resize(1);
    w.derived.trains_holder = 1;
    const std::vector<uint8_t> file = one_island_file();
    // Checks the helper against the layout sum in its comment before the load result means
    // anything.
    ASSERT_EQ(file.size(), 32792u);
    ASSERT_TRUE(w.load_map_bytes(file.data(), file.size()));
    EXPECT_EQ(w.seed, 555u);
    EXPECT_EQ(w.map.chunks_x, 1);
    EXPECT_EQ(w.map.name, "Unnamed");
    EXPECT_TRUE(w.units.empty());
    EXPECT_TRUE(w.groups.empty());
    // The trains holder set to 1 before the load comes back as -1, showing the derived state is
    // reset and not kept from the 2 x 2 world.
    EXPECT_EQ(w.derived.trains_holder, -1);
    EXPECT_EQ(w.derived.bucket_cols, 2);
    EXPECT_EQ(w.derived.buckets.size(), 4u);
    EXPECT_EQ(w.derived.pathfinder.nodes.size(), 4096u);
    // The single land hex is region 0, everything else water.
    ASSERT_EQ(w.derived.regions.size(), 4096u);
    // One region entry per hex; only index 650 gets region 0, every water hex gets -1.
    for (size_t i = 0; i < w.derived.regions.size(); ++i) ASSERT_EQ(w.derived.regions[i], i == 10 * 64 + 10 ? 0 : -1) << i;
    EXPECT_TRUE(w.same_region({10, 10}, {10, 10}));
    // A water hex has no region, so it is not in the same region even as itself.
    EXPECT_FALSE(w.same_region({0, 0}, {0, 0}));
}

TEST(MapLoad, refused_file_leaves_the_world_as_it_was) {
    World w;
    w.generate(9, 2, 1);
    w.units.resize(3);
    w.groups.resize(2);
    w.derived.trains_holder = 2;
    const std::vector<int32_t> regions_before = w.derived.regions;
    const size_t buckets_before = w.derived.buckets.size();

    std::vector<uint8_t> cut_bytes = one_island_file();
    // Dropping 100 bytes removes the 4-byte count and the last 96 bytes of cell data, 32792 - 100
    // = 32692 bytes.
    cut_bytes.resize(cut_bytes.size() - 100);  // cells cut short
    const std::vector<uint8_t> cut = cut_bytes;
    const std::vector<uint8_t> bad_magic = [] {
        std::vector<uint8_t> b = one_island_file();
        b[0] = 'X';
        return b;
    }();
    // After each refusal the 2 x 1 world's sizes (2 x 4096 cells and pathfinder nodes) and the set
    // fields must be unchanged.
    for (const std::vector<uint8_t>* bytes : {&cut, &bad_magic}) {
        EXPECT_FALSE(w.load_map_bytes(bytes->data(), bytes->size()));
        EXPECT_EQ(w.map.chunks_x, 2);
        EXPECT_EQ(w.map.cells.size(), size_t(2 * 4096));
        EXPECT_EQ(w.units.size(), 3u);
        EXPECT_EQ(w.groups.size(), 2u);
        EXPECT_EQ(w.derived.trains_holder, 2);
        EXPECT_EQ(w.derived.regions, regions_before);
        EXPECT_EQ(w.derived.buckets.size(), buckets_before);
        EXPECT_EQ(w.derived.pathfinder.nodes.size(), size_t(2 * 4096));
    }
    EXPECT_FALSE(w.load_map_bytes(nullptr, 0));
    EXPECT_EQ(w.units.size(), 3u);
}

}  // namespace
}  // namespace quarn
