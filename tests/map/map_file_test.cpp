/*
 * Tests the binary map file reader and writer on Map. Fixtures are laid out byte by byte by a
 * local encoder (FileLayout and build on the little-endian helper), not by the writer, so both the
 * reader and the writer are checked against a separate description of the format. Refusal cases
 * cut or patch a good fixture at computed offsets. Each must make load_bytes return false and
 * leave a prefilled map equal to its copy. Further tests cover header handling per version, link
 * bits rebuilt for versions 1 and 2, settlement limits, trailing bytes, round trips through
 * temporary files and write failures.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "map/map.h"
#include "support/little_endian.h"

namespace quarn {
namespace {

using Bytes = test::LittleEndianBytes;

// One cell record as the format lays it out.
Bytes& put_cell(Bytes& out, const MapCell& c) {
    // Eight bytes per cell: elevation, terrain, cover, flags, settlement index. The cast keeps a
    // negative height's two's-complement bits, so -12 is written as 0xFFF4.
    return out.u16(uint16_t(c.elevation)).u8(c.terrain).u8(c.cover).u16(c.flags).u16(c.settlement);
}

// What a fixture file holds; `build` lays it out as the format says.
struct FileLayout {
    uint32_t version = 3;
    uint32_t chunks_x = 1;
    uint32_t chunks_y = 1;
    uint32_t epsg = 3035;
    double grid_e0 = 4321000.5;
    double grid_n0 = 3210000.25;
    std::string name = "Oderbruch";
    std::vector<MapCell> cells;  // chunks_x * chunks_y * 4096 in storage order
    std::vector<Settlement> settlements;

    // Sizes cells for the chunk counts at the time of the call, so it must run again after either
    // count changes; 2 x 1 chunks gives 8192 cells.
    void fresh_cells() { cells.assign(size_t(chunks_x) * chunks_y * 4096, MapCell{}); }
    // Storage index of (col, row), written out here rather than taken from the model.
    size_t at(int col, int row) const {
        // Chunks are stored row by row, and each 64 x 64 chunk holds its cells row-major. With
        // chunks_x = 2, (100, 3) lies in chunk 1: 4096 + 3 * 64 + 36 = 4324.
        return (size_t(row / 64) * chunks_x + size_t(col / 64)) * 4096 + size_t(row % 64) * 64 + size_t(col % 64);
    }
};

// Writes whatever the layout holds without checking it, which is how the refusal tests get bytes
// the reader must reject.
Bytes build(const FileLayout& f) {
    Bytes out;
    out.raw("QUARNMAP").u32(f.version).u32(f.chunks_x).u32(f.chunks_y);
    // For versions 2 and 3, epsg sits at offset 20, grid_e0 at 24, grid_n0 at 32, and the name's
    // two-byte length at 40 with its bytes from 42. Version 1 goes straight from offset 20 to the
    // cells.
    if (f.version != 1) out.u32(f.epsg).f64(f.grid_e0).f64(f.grid_n0).text(f.name);
    out.b.reserve(out.b.size() + f.cells.size() * 8 + 64);
    for (const MapCell& c : f.cells) put_cell(out, c);
    // Each record is four i32 fields (col, row, population, radius) and the name, so it takes 16 +
    // 2 + name length bytes.
    out.u32(uint32_t(f.settlements.size()));
    for (const Settlement& s : f.settlements) {
        out.i32(s.hex.col).i32(s.hex.row).i32(s.population).i32(s.radius).text(s.name);
    }
    return out;
}

::testing::AssertionResult same_map(const Map& a, const Map& b) {
    if (a.name != b.name) return ::testing::AssertionFailure() << "name " << a.name << " vs " << b.name;
    if (a.epsg != b.epsg) return ::testing::AssertionFailure() << "epsg " << a.epsg << " vs " << b.epsg;
    if (a.grid_e0 != b.grid_e0 || a.grid_n0 != b.grid_n0) return ::testing::AssertionFailure() << "grid origin";
    if (a.chunks_x != b.chunks_x || a.chunks_y != b.chunks_y)
        return ::testing::AssertionFailure() << "size " << a.chunks_x << "x" << a.chunks_y << " vs " << b.chunks_x
                                             << "x" << b.chunks_y;
    if (a.cells.size() != b.cells.size()) return ::testing::AssertionFailure() << "cell count";
    for (size_t i = 0; i < a.cells.size(); ++i) {
        const MapCell &x = a.cells[i], &y = b.cells[i];
        if (x.elevation != y.elevation || x.terrain != y.terrain || x.cover != y.cover || x.flags != y.flags ||
            x.settlement != y.settlement)
            return ::testing::AssertionFailure() << "cell " << i;
    }
    if (a.settlements.size() != b.settlements.size()) return ::testing::AssertionFailure() << "settlement count";
    for (size_t i = 0; i < a.settlements.size(); ++i) {
        const Settlement &x = a.settlements[i], &y = b.settlements[i];
        if (x.name != y.name || x.hex != y.hex || x.population != y.population || x.radius != y.radius)
            return ::testing::AssertionFailure() << "settlement " << i;
    }
    return ::testing::AssertionSuccess();
}

// A map that differs from every fixture in every field, to show what a refusal leaves.
Map before_map() {
    Map m;
    m.name = "Before";
    m.epsg = 25833;
    m.grid_e0 = -17.5;
    m.grid_n0 = 99.25;
    // Two chunks side by side, so cells[5000] lies in the second chunk, and Neu at column 70 is
    // inside this wider map.
    m.reset(2, 1);
    m.cells[7] = MapCell{-30, 0, 4, kFlagRiver, kNoSettlement};
    m.cells[5000] = MapCell{120, 5, 18, kFlagRoad | (1u << 6), 1};
    m.settlements.push_back(Settlement{"Alt", {3, 4}, 800, 1});
    m.settlements.push_back(Settlement{"Neu", {70, 2}, 12000, 3});
    return m;
}

// One town, and one cell inside it, so every refusal step has something after it.
FileLayout good_layout(uint32_t version = 3) {
    FileLayout f;
    f.version = version;
    f.fresh_cells();
    // Cell (10, 12) names settlement 0, the town pushed below. The refusal cases patch both this
    // cell's settlement field and the town's record.
    f.cells[f.at(10, 12)] = MapCell{55, 5, 12, 0, 0};
    f.settlements.push_back(Settlement{"Kustrin", {10, 12}, 5000, 2});
    return f;
}

std::vector<uint8_t> cut(std::vector<uint8_t> b, size_t n) {
    b.resize(n);
    return b;
}

std::vector<uint8_t> patch_u32(std::vector<uint8_t> b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    return b;
}

std::vector<uint8_t> patch_u16(std::vector<uint8_t> b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
    return b;
}

// Declares chunk counts, with zero epsg and origins and the name Big for versions other than 1,
// and carries nothing after that.
std::vector<uint8_t> header_only(uint32_t version, uint32_t cx, uint32_t cy) {
    Bytes b;
    b.raw("QUARNMAP").u32(version).u32(cx).u32(cy);
    if (version != 1) b.u32(0).f64(0).f64(0).text("Big");
    return b.b;
}

// Every case must leave the map equal to its copy, so no partial read may reach the map.
TEST(MapFile, every_refusal_answers_false_and_leaves_the_map_unchanged) {
    const std::vector<uint8_t> v3 = build(good_layout(3)).b;
    const std::vector<uint8_t> v2 = build(good_layout(2)).b;
    const std::vector<uint8_t> v1 = build(good_layout(1)).b;
    // Offsets in the version-3 fixture (name "Oderbruch", 9 bytes).
    const size_t name_end = 42 + 9;
    // One chunk of 4096 cells at 8 bytes each: 51 + 32768 = 32819.
    const size_t cells_end = name_end + 4096 * 8;
    const size_t record = cells_end + 4;         // first settlement record
    // Cell (10, 12) is index 12 * 64 + 10 = 778 in the only chunk; its settlement field sits 6
    // bytes into the cell.
    const size_t cell_settlement = name_end + (12 * 64 + 10) * 8 + 6;  // settlement field of (10, 12)
    // Confirms the offsets: 16 bytes of integers, a 2-byte length and the 7 bytes of Kustrin end
    // the file, so each patch below lands where its label says.
    ASSERT_EQ(v3.size(), record + 16 + 2 + 7);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Cut points fall inside each field: version at 8 to 11, chunk counts at 12 to 19, the name
    // length at 40 and 41. Of the header-only sizes, 1024 x 512 chunks is exactly 2^31 cells and
    // is refused, while 1023 x 512 and 4096 x 127 stay just below that. The last case zeroes the
    // low byte of the version-1 settlement count at 20 + 32768. This leaves a count of 0 while
    // cell (10, 12) still names settlement 0.
    const Case cases[] = {
        {"empty", {}},
        {"seven bytes", cut(v3, 7)},
        {"wrong magic", [&] { auto b = v3; b[4] = 'X'; return b; }()},
        {"magic only", cut(v3, 8)},
        {"version cut short", cut(v3, 11)},
        {"version 0", patch_u32(v3, 8, 0)},
        {"version 4", patch_u32(v3, 8, 4)},
        {"chunks_x cut short", cut(v3, 14)},
        {"chunks_y missing", cut(v3, 16)},
        {"chunks_y cut short", cut(v3, 19)},
        {"chunks_x 0", patch_u32(v3, 12, 0)},
        {"chunks_y 0", patch_u32(v3, 16, 0)},
        {"chunks_x 4097", patch_u32(v3, 12, 4097)},
        {"chunks_y 4097", patch_u32(v3, 16, 4097)},
        {"chunks_x huge", patch_u32(v3, 12, 0xFFFFFFFFu)},
        // Sizes whose cell index would not fit 32 bits are refused before any allocation.
        {"v1 4096 x 4096", header_only(1, 4096, 4096)},
        {"v3 1024 x 512 chunks (2^19)", header_only(3, 1024, 512)},
        // Legal sizes whose body is missing: refused before 16 GB of cells are made.
        {"v1 4096 x 127, no cells", header_only(1, 4096, 127)},
        {"v3 1023 x 512, no cells", header_only(3, 1023, 512)},
        {"epsg cut short", cut(v3, 22)},
        {"grid_e0 cut short", cut(v3, 30)},
        {"grid_n0 cut short", cut(v3, 38)},
        {"name length cut short", cut(v3, 41)},
        {"v2 name cut short", cut(v2, name_end - 1)},
        {"v3 name cut short", cut(v3, name_end - 1)},
        {"v3 cells cut short by one byte", cut(v3, cells_end - 1)},
        {"v1 cells cut short", cut(v1, 20 + 4096 * 8 - 8)},
        {"settlement count missing", cut(v3, cells_end)},
        {"settlement count cut short", cut(v3, cells_end + 3)},
        {"settlement count 65535", patch_u32(v3, cells_end, 65535)},
        {"settlement count 2^32 - 1", patch_u32(v3, cells_end, 0xFFFFFFFFu)},
        {"settlement count above the records", patch_u32(v3, cells_end, 2)},
        {"settlement record cut short", cut(v3, record + 15)},
        {"settlement name length cut short", cut(v3, record + 17)},
        {"settlement name cut short", cut(v3, v3.size() - 1)},
        {"settlement column off the map", patch_u32(v3, record, 64)},
        {"settlement column negative", patch_u32(v3, record, uint32_t(-1))},
        {"settlement row off the map", patch_u32(v3, record + 4, 64)},
        {"settlement row negative", patch_u32(v3, record + 4, uint32_t(-1))},
        {"settlement population negative", patch_u32(v3, record + 8, uint32_t(-1))},
        {"settlement radius negative", patch_u32(v3, record + 12, uint32_t(-1))},
        {"settlement radius 6", patch_u32(v3, record + 12, 6)},
        {"cell names settlement at the count", patch_u16(v3, cell_settlement, 1)},
        {"cell names settlement 0xFFFE", patch_u16(v3, cell_settlement, 0xFFFE)},
        {"v1 cell names a settlement beyond a count of 0", [&] { auto b = v1; b[20 + 4096 * 8] = 0; return b; }()},
    };
    for (const Case& c : cases) {
        Map m = before_map();
        const Map copy = m;
        EXPECT_FALSE(m.load_bytes(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_TRUE(same_map(m, copy)) << c.what;
    }
    // The untouched fixtures themselves are accepted, so each refusal above comes from its own fault.
    for (const auto* b : {&v1, &v2, &v3}) {
        Map m = before_map();
        EXPECT_TRUE(m.load_bytes(b->data(), b->size()));
    }
}

// Radius 0 and 5 pass where 6 is refused, and population 0 and 2147483647 both pass. Corner hexes
// pass, as does a cell naming index 2, the last of three settlements.
TEST(MapFile, settlement_limits_at_their_edges_are_accepted) {
    FileLayout f = good_layout(3);
    f.settlements[0].radius = 0;
    f.settlements[0].population = 0;
    f.settlements.push_back(Settlement{"Rand", {63, 63}, 7, 5});
    f.settlements.push_back(Settlement{"Vier", {0, 0}, 2147483647, 4});
    f.cells[f.at(63, 63)].settlement = 2;
    const auto bytes = build(f).b;
    Map m;
    ASSERT_TRUE(m.load_bytes(bytes.data(), bytes.size()));
    ASSERT_EQ(m.settlements.size(), 3u);
    EXPECT_EQ(m.settlements[1].hex, (HexCoord{63, 63}));
    EXPECT_EQ(m.settlements[1].radius, 5);
    EXPECT_EQ(m.settlements[2].population, 2147483647);
    EXPECT_EQ(m.cell(63, 63).settlement, 2);
}

// Version 1 has no identity block, so fixed values replace everything before_map held.
TEST(MapFile, minimal_version_1_file_is_read_with_fixed_identity) {
    FileLayout f;
    f.version = 1;
    f.fresh_cells();
    f.cells[f.at(0, 0)] = MapCell{-12, 0, 0, 0, kNoSettlement};
    f.cells[f.at(63, 63)] = MapCell{310, 3, 25, kFlagRail, kNoSettlement};
    const auto bytes = build(f).b;
    // 20 header bytes, 4096 cells of 8 bytes and a settlement count of 0: 20 + 32768 + 4 = 32792.
    ASSERT_EQ(bytes.size(), 32792u);
    Map m = before_map();
    ASSERT_TRUE(m.load_bytes(bytes.data(), bytes.size()));
    EXPECT_EQ(m.name, "Unnamed");
    EXPECT_EQ(m.epsg, 0u);
    EXPECT_EQ(m.grid_e0, 0.0);
    EXPECT_EQ(m.grid_n0, 0.0);
    EXPECT_EQ(m.chunks_x, 1);
    EXPECT_EQ(m.chunks_y, 1);
    EXPECT_EQ(m.cols(), 64);
    EXPECT_EQ(m.rows(), 64);
    ASSERT_EQ(m.cells.size(), 4096u);
    EXPECT_TRUE(m.settlements.empty());
    EXPECT_EQ(m.cell(0, 0).elevation, -12);
    EXPECT_EQ(m.cell(0, 0).terrain, 0);
    EXPECT_EQ(m.cell(63, 63).elevation, 310);
    EXPECT_EQ(m.cell(63, 63).cover, 25);
    EXPECT_EQ(m.cell(63, 63).flags, kFlagRail);  // no flagged neighbour: no link
    // (1, 1) was left as the MapCell{} from fresh_cells, so this checks the terrain such a cell
    // reads back with.
    EXPECT_EQ(m.cell(1, 1).terrain, 1);
}

TEST(MapFile, version_2_header_fields_and_settlements_are_read_as_stored) {
    FileLayout f = good_layout(2);
    f.chunks_x = 2;
    // Widening to two chunks needs fresh cells, which drops the cell good_layout set; that is why
    // (10, 12) is set again below.
    f.fresh_cells();
    f.epsg = 3035;
    f.grid_e0 = 4550000.125;
    f.grid_n0 = 3290000.75;
    f.name = "Neiße \xC3\xBC";
    f.cells[f.at(100, 3)] = MapCell{-200, 0, 0, kFlagMajorRiver, kNoSettlement};
    f.cells[f.at(10, 12)] = MapCell{55, 5, 12, kFlagBridge, 1};
    f.cells[f.at(11, 12)] = MapCell{56, 9, 30, 0, 0};  // terrain above 5 is taken as stored
    // good_layout already added a Kustrin at index 0, so this one is index 1, the one cell (10,
    // 12) names. The unnamed town is index 2, at the far corner of the two-chunk map.
    f.settlements.push_back(Settlement{"Kustrin", {10, 12}, 5000, 2});
    f.settlements.push_back(Settlement{"", {127, 63}, 40, 0});
    const auto bytes = build(f).b;
    Map m = before_map();
    ASSERT_TRUE(m.load_bytes(bytes.data(), bytes.size()));
    EXPECT_EQ(m.name, f.name);
    EXPECT_EQ(m.epsg, 3035u);
    EXPECT_EQ(m.grid_e0, 4550000.125);
    EXPECT_EQ(m.grid_n0, 3290000.75);
    EXPECT_EQ(m.chunks_x, 2);
    EXPECT_EQ(m.chunks_y, 1);
    EXPECT_EQ(m.cell(100, 3).elevation, -200);
    EXPECT_EQ(m.cell(100, 3).flags, kFlagMajorRiver);
    EXPECT_EQ(m.cell(10, 12).settlement, 1);
    EXPECT_EQ(m.cell(11, 12).terrain, 9);
    ASSERT_EQ(m.settlements.size(), 3u);
    EXPECT_EQ(m.settlements[1].name, "Kustrin");
    EXPECT_EQ(m.settlements[1].hex, (HexCoord{10, 12}));
    EXPECT_EQ(m.settlements[1].population, 5000);
    EXPECT_EQ(m.settlements[1].radius, 2);
    EXPECT_EQ(m.settlements[2].name, "");
    EXPECT_EQ(m.settlements[2].hex, (HexCoord{127, 63}));
}

// Network flags on a 2 x 1-chunk map, two pairs across the chunk border; the expected bits are worked
// out by hand from the neighbour table.
struct LinkFixture {
    FileLayout layout;
    struct Expect {
        int col, row;
        uint16_t flags_v12;  // after links are rebuilt
    };
    // Lists every cell with a nonzero flag and no other, so the test can also count flagged cells.
    std::vector<Expect> expect;
};

// Each pair of neighbours sharing a network should gain one link bit, held by the cell that sees
// the other to its E, NE or NW. Road bits start at 6, rail at 9 and river at 12, plus 0, 1 or 2
// for those directions. For example, (5, 5) sees its road neighbour to the north-east and gets bit
// 6 + 1 = 7.
LinkFixture link_fixture(uint32_t version) {
    LinkFixture x;
    x.layout.version = version;
    x.layout.chunks_x = 2;
    x.layout.fresh_cells();
    auto set = [&](int col, int row, uint16_t flags) { x.layout.cells[x.layout.at(col, row)].flags = flags; };
    const uint16_t R = kFlagRoad, L = kFlagRail, V = kFlagRiver;
    auto bit = [](int b) { return uint16_t(1u << b); };
    set(5, 5, R);    // odd row: north-east is (6, 4)
    set(6, 4, R);    // even row: east is (7, 4); south-west is (5, 5)
    set(7, 4, R);
    set(10, 10, L);  // even row: south-east is (10, 11)
    set(10, 11, L);  // odd row: north-west is (10, 10)
    set(20, 21, V);  // odd row: north-west is (20, 20)
    set(20, 20, V | R);
    set(30, 30, R);  // alone
    set(63, 1, R);   // odd row: north-east is (64, 0), in the next chunk
    set(64, 0, R);
    set(63, 10, R | L);  // east is (64, 10), in the next chunk: road only there
    set(64, 10, R);
    set(40, 40, bit(8));  // a link bit without a network flag is kept as it is
    // (6, 4) gets bit 6 for the road east; its link to (5, 5) is held by (5, 5). (63, 10) gets no
    // rail bit because (64, 10) has no rail. (20, 20) gets nothing, since (20, 21) holds the river
    // link.
    x.expect = {
        {5, 5, uint16_t(R | bit(7))}, {6, 4, uint16_t(R | bit(6))}, {7, 4, R},
        {10, 10, L},                  {10, 11, uint16_t(L | bit(11))}, {20, 21, uint16_t(V | bit(14))},
        {20, 20, uint16_t(V | R)},    {30, 30, R},                     {63, 1, uint16_t(R | bit(7))},
        {64, 0, R},                   {63, 10, uint16_t(R | L | bit(6))}, {64, 10, R},
        {40, 40, bit(8)},
    };
    return x;
}

// Version 3 must keep the stored flags even where a link is missing, such as bit 7 on (5, 5).
// Matching the flagged-cell count shows that no other cell gained bits.
TEST(MapFile, versions_1_and_2_get_links_rebuilt_and_version_3_keeps_its_bits) {
    for (uint32_t version : {1u, 2u, 3u}) {
        LinkFixture x = link_fixture(version);
        const auto bytes = build(x.layout).b;
        Map m;
        ASSERT_TRUE(m.load_bytes(bytes.data(), bytes.size())) << version;
        int flagged_cells = 0;
        for (const MapCell& c : m.cells) flagged_cells += c.flags != 0;
        EXPECT_EQ(flagged_cells, int(x.expect.size())) << version;
        for (const auto& e : x.expect) {
            const uint16_t stored = x.layout.cells[x.layout.at(e.col, e.row)].flags;
            EXPECT_EQ(m.cell(e.col, e.row).flags, version == 3 ? stored : e.flags_v12)
                << "version " << version << " at " << e.col << "," << e.row;
        }
    }
}

// Checks every cell, network and direction on a 128 x 128 map. The low six bits must be unchanged
// and no bit cleared. Any pair not linked before must be linked exactly when both cells carry the
// network.
TEST(RebuildLinks, joins_every_flagged_pair_once_across_chunk_borders_and_keeps_other_bits) {
    Map m;
    m.reset(2, 2);
    // Deterministic scatter of network flags, dense enough that most cells have flagged neighbours.
    uint32_t s = 12345;
    auto draw = [&] {
        s = s * 1103515245u + 12345u;
        return (s >> 16) & 0x7FFF;
    };
    const uint16_t networks[3] = {kFlagRoad, kFlagRail, kFlagRiver};
    for (MapCell& c : m.cells) {
        for (uint16_t n : networks)
            if (draw() % 3 == 0) c.flags |= n;
        if (draw() % 5 == 0) c.flags |= kFlagBridge;
    }
    // An existing link bit whose pair is not flagged must survive.
    m.cell(0, 0).flags = kFlagRoad | (1u << 6);
    // With (1, 0) cleared, the road bit on (0, 0) has no partner. (0, 0) has no neighbour to the
    // north, so it can gain no bit and its flags must come out exactly as set.
    m.cell(1, 0).flags = 0;
    std::vector<MapCell> before = m.cells;
    m.rebuild_links();

    const int bases[3] = {6, 9, 12};
    for (int row = 0; row < m.rows(); ++row) {
        for (int col = 0; col < m.cols(); ++col) {
            const size_t i = size_t(m.cell_index(col, row));
            const uint16_t orig = before[i].flags;
            const uint16_t now = m.cells[i].flags;
            EXPECT_EQ(now & 0x3F, orig & 0x3F) << col << "," << row;  // network and other flags untouched
            EXPECT_EQ(now & orig, orig) << col << "," << row;         // nothing cleared
            for (int k = 0; k < 3; ++k) {
                for (int d = 0; d < 6; ++d) {
                    const HexCoord n = hex_neighbour({col, row}, d);
                    // The pair's bit lives on this cell for E, NE, NW and on the neighbour otherwise.
                    const bool linked = !m.in_bounds(n) ? false
                                        : d <= 2 ? (now >> (bases[k] + d)) & 1
                                                 : (m.cell(n).flags >> (bases[k] + d - 3)) & 1;
                    // both is what rebuild_links should produce. had marks a bit already present,
                    // which is kept either way, so those pairs are not checked.
                    const bool both = m.in_bounds(n) && (orig & networks[k]) &&
                                      (before[size_t(m.cell_index(n))].flags & networks[k]);
                    const bool had = m.in_bounds(n) && (d <= 2 ? (orig >> (bases[k] + d)) & 1
                                                               : (before[size_t(m.cell_index(n))].flags >>
                                                                  (bases[k] + d - 3)) & 1);
                    if (!had) {
                        ASSERT_EQ(linked, both) << "cell " << col << "," << row << " kind " << k << " dir " << d;
                    }
                }
            }
        }
    }
    EXPECT_EQ(m.cell(0, 0).flags, kFlagRoad | (1u << 6));
}

// Appends 300 bytes after the last record; both loads must still give equal maps.
TEST(MapFile, extra_bytes_after_the_last_settlement_do_not_change_the_result) {
    const auto exact = build(good_layout(2)).b;
    auto longer = exact;
    for (int i = 0; i < 300; ++i) longer.push_back(uint8_t(i * 37));
    Map a, b;
    ASSERT_TRUE(a.load_bytes(exact.data(), exact.size()));
    ASSERT_TRUE(b.load_bytes(longer.data(), longer.size()));
    EXPECT_TRUE(same_map(a, b));
}

// Builds count records of 18 bytes each (an empty name) at (1, 2), with cell 0 naming the last
// index, count - 1.
std::vector<uint8_t> many_settlements_file(uint32_t count) {
    FileLayout f;
    f.version = 3;
    f.fresh_cells();
    f.cells[0].settlement = uint16_t(count - 1);
    std::vector<uint8_t> b = build(f).b;  // count 0 at the end
    // Drops the count of 0 that build wrote, so that the real count and records follow the cells.
    b.resize(b.size() - 4);
    Bytes tail;
    tail.u32(count);
    Bytes one;
    one.i32(1).i32(2).i32(30).i32(1).text("");
    b.insert(b.end(), tail.b.begin(), tail.b.end());
    b.reserve(b.size() + size_t(count) * one.b.size());
    for (uint32_t i = 0; i < count; ++i) b.insert(b.end(), one.b.begin(), one.b.end());
    return b;
}

TEST(MapFile, settlement_count_65534_is_accepted_and_65535_refused) {
    const auto ok = many_settlements_file(65534);
    Map m;
    ASSERT_TRUE(m.load_bytes(ok.data(), ok.size()));
    ASSERT_EQ(m.settlements.size(), 65534u);
    EXPECT_EQ(m.settlements[65533].hex, (HexCoord{1, 2}));
    EXPECT_EQ(m.cells[0].settlement, 65533);

    const auto too_many = many_settlements_file(65535);
    Map before = before_map();
    const Map copy = before;
    EXPECT_FALSE(before.load_bytes(too_many.data(), too_many.size()));
    EXPECT_TRUE(same_map(before, copy));
}

// The process id keeps concurrent runs of this binary from sharing files.
std::string temp_path(const char* tag) {
    return (std::filesystem::temp_directory_path() /
            ("quarn_map_file_test_" + std::to_string(getpid()) + "_" + tag + ".qmap"))
        .string();
}

std::vector<uint8_t> read_whole(const std::string& path) {
    std::vector<uint8_t> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// A 2 x 1-chunk map with every field varied, larger than one 64 KB piece of the file reader.
Map varied_map() {
    Map m;
    m.name = "Grenzland \xE2\x80\x93 Nord";
    m.epsg = 3035;
    m.grid_e0 = 4612345.0625;
    m.grid_n0 = 3301234.5;
    m.reset(2, 1);
    m.settlements.push_back(Settlement{"Slubice", {12, 30}, 17000, 3});
    m.settlements.push_back(Settlement{"", {127, 0}, 0, 0});
    // A 300-byte name with the largest population and radius, at (64, 63), a hex that exists only
    // on the two-chunk map.
    m.settlements.push_back(Settlement{std::string(300, 'q'), {64, 63}, 2147483647, 5});
    uint32_t s = 99;
    for (MapCell& c : m.cells) {
        s = s * 1664525u + 1013904223u;
        c.elevation = int16_t(s >> 16);
        c.terrain = uint8_t(s >> 3);
        c.cover = uint8_t(s >> 11);
        // Fifteen random flag bits include link bits that match no network flag; the round trip
        // must keep them as they are.
        c.flags = uint16_t((s >> 7) & 0x7FFF);
        // About one cell in four names settlement 0, 1 or 2, all within the three pushed above.
        c.settlement = (s & 3) == 0 ? uint16_t((s >> 4) % 3) : kNoSettlement;
    }
    return m;
}

// Loading into before_map means every field must be overwritten for the maps to compare equal.
TEST(MapFile, written_file_reads_back_to_the_same_map) {
    const Map original = varied_map();
    const std::string path = temp_path("round_trip");
    ASSERT_TRUE(original.save_file(path));
    Map back = before_map();
    ASSERT_TRUE(back.load_file(path));
    std::remove(path.c_str());
    EXPECT_TRUE(same_map(back, original));
}

TEST(MapFile, writer_lays_out_version_3_byte_for_byte) {
    const Map m = varied_map();
    FileLayout f;
    f.version = 3;
    f.chunks_x = 2;
    f.chunks_y = 1;
    f.epsg = m.epsg;
    f.grid_e0 = m.grid_e0;
    f.grid_n0 = m.grid_n0;
    f.name = m.name;
    f.cells = m.cells;
    f.settlements = m.settlements;
    const auto expected = build(f).b;
    const std::string path = temp_path("layout");
    ASSERT_TRUE(m.save_file(path));
    const auto written = read_whole(path);
    std::remove(path.c_str());
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

// The name is 65539 bytes long. Its length is stored as 65539 mod 65536 = 3 in the u16 at offsets
// 40 and 41, and reading it back gives the first three characters.
TEST(MapFile, writer_keeps_an_overlong_name_readable_by_its_length_modulo_65536) {
    Map m;
    m.reset(1, 1);
    m.name = std::string(65536 + 3, 'n');
    m.name[0] = 'A';
    const std::string path = temp_path("long_name");
    ASSERT_TRUE(m.save_file(path));
    const auto written = read_whole(path);
    ASSERT_GE(written.size(), 45u);
    EXPECT_EQ(written[40], 3);
    EXPECT_EQ(written[41], 0);
    Map back;
    ASSERT_TRUE(back.load_file(path));
    std::remove(path.c_str());
    EXPECT_EQ(back.name, "Ann");
}

// A path under a missing directory fails both to load and to save, and the map is left as
// before_map made it.
TEST(MapFile, file_that_cannot_be_opened_or_written_is_reported) {
    const std::string missing = temp_path("missing_dir") + "/none/x.qmap";
    Map m = before_map();
    const Map copy = m;
    EXPECT_FALSE(m.load_file(missing));
    EXPECT_TRUE(same_map(m, copy));
    EXPECT_FALSE(m.save_file(missing));
    // A refused file on disk leaves the map as it was too.
    const std::string path = temp_path("refused");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("QUARNMAP", f);
        std::fclose(f);
    }
    EXPECT_FALSE(m.load_file(path));
    std::remove(path.c_str());
    EXPECT_TRUE(same_map(m, copy));
    if (std::filesystem::exists("/dev/full")) {
        // Opens fine, but every write fails for want of space.
        EXPECT_FALSE(m.save_file("/dev/full"));
    }
}

}  // namespace
}  // namespace quarn
