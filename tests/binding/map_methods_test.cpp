// The map methods: making and reading maps, their facts and geometry, as scripts call them.

#include <cmath>
#include <cstring>
#include <limits>

#include "binding_fixture.h"
#include "map/hex.h"
#include "map/hex_round.h"

namespace quarn_test {
namespace {

using godot::Dictionary;
using godot::PackedByteArray;
using godot::PackedFloat32Array;
using godot::String;
using godot::Variant;
using godot::Vector2;
using godot::Vector2i;

// One settlement record as v1_file writes it: four 32-bit fields, then a 16-bit byte count of the
// name and the name's bytes.
struct Settled {
    int32_t col, row, population, radius;
    std::string name;
};

// A version-1 map file of 1 x 1 chunks: header, 4096 cells, settlements.
PackedByteArray v1_file(const std::vector<Settled>& settlements = {}, int road_cells = 0) {
    // Every multi-byte field is written low byte first. The sizes add up to 8 magic bytes, three
    // 4-byte header words, 4096 cells of 2+1+1+2+2 = 8 bytes and a 4-byte settlement count: 20 +
    // 32768 + 4 = 32792 with no settlements, the size the minimal-file test asserts.
    std::vector<uint8_t> b;
    // Writes v as four bytes, least significant first, so 1 becomes 01 00 00 00.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    for (char c : std::string("QUARNMAP")) b.push_back(uint8_t(c));
    // Three header words, each 1, to match the version-1, one-by-one-chunk file the comment above
    // describes.
    u32(1);
    u32(1);
    u32(1);
    // One chunk holds 4096 cells, which the loaded map reports as 64 columns by 64 rows.
    for (int i = 0; i < 4096; ++i) {
        // The elevation goes through int16_t so that a negative height would keep its
        // two's-complement bits.
        u16(uint16_t(int16_t(40)));  // elevation
        b.push_back(2);               // farmland
        b.push_back(0);               // cover
        // Only the first road_cells cells carry the flag, so a load reports road_hexes equal to
        // road_cells (5 in the settlement test).
        u16(i < road_cells ? 1 : 0);  // road flag
        u16(0xFFFF);
    }
    // The settlement count comes before the records; an empty list writes just four zero bytes.
    u32(uint32_t(settlements.size()));
    for (const Settled& s : settlements) {
        u32(uint32_t(s.col));
        u32(uint32_t(s.row));
        u32(uint32_t(s.population));
        u32(uint32_t(s.radius));
        // The length counts bytes, not characters: "Großstadt" is 9 characters but 10 bytes,
        // because ß takes two in UTF-8.
        u16(uint16_t(s.name.size()));
        for (char c : s.name) b.push_back(uint8_t(c));
    }
    PackedByteArray out;
    out.resize(int64_t(b.size()));
    // Copies the built bytes into the array type that load_map_bytes takes.
    std::memcpy(out.ptrw(), b.data(), b.size());
    return out;
}

// Fills the world's contour store directly: a 2 x 2 height grid tagged with the chunk counts cx by
// cy. Tests use it to see whether generate or load keep or drop contours.
void give_contours(godot::QuarnWorld& w, uint32_t cx, uint32_t cy) {
    w.contours.chunks_x = cx;
    w.contours.chunks_y = cy;
    w.contours.grid_w = 2;
    w.contours.grid_h = 2;
    w.contours.heights = {1.0f, 2.0f, 3.0f, 4.0f};
    w.contours.pixel_size = 90.0f;
}

// Before any generate or load, get_map_info still answers with every key, in a fixed order,
// holding placeholder values.
TEST_F(EngineTest, map_facts_before_any_map) {
    quarn_host::EngineObject* o = create();
    const Dictionary info = call(o, "get_map_info");
    EXPECT_EQ(keys_of(info), (std::vector<std::string>{"name", "epsg", "cols", "rows", "width_km", "height_km",
                                                        "settlements", "grid_e0", "grid_n0"}));
    EXPECT_EQ(String(info.get("name", "")), String("Procedural"));
    EXPECT_EQ(int64_t(info.get("epsg", -1)), 0);
    EXPECT_EQ(int64_t(info.get("cols", -1)), 0);
    EXPECT_EQ(int64_t(info.get("rows", -1)), 0);
    EXPECT_EQ(int64_t(info.get("settlements", -1)), 0);
    // The width is 0.25 km even with no columns, because the extent is cols x 500 + 250 m. For 0
    // columns that gives 250 m, and for 64 columns 32250 m.
    EXPECT_EQ(float(info.get("width_km", -1.0)), 0.25f);
    // (0 - 1) x row spacing + hex height: the extent of a map of no rows, as the formula gives it.
    EXPECT_EQ(Vector2(call(o, "get_world_size")), Vector2(250.0f, float(-433.01270189221935 + 577.3502691896258)));
    // With nothing generated or loaded there are no chunks and no settlements to list.
    EXPECT_EQ(Vector2i(call(o, "get_chunk_count")), Vector2i(0, 0));
    EXPECT_EQ(godot::Array(call(o, "get_settlements", {0})).size(), 0);
}

// 433.0127 is 500 x √3 / 2, the vertical step between rows of 500 m hexes. 577.35 is 500 x 2 / √3,
// a hex's full height, and 288.68 is half of that.
TEST_F(EngineTest, geometry_constants_and_conversions_need_no_map) {
    quarn_host::EngineObject* o = create();
    EXPECT_EQ(float(call(o, "get_hex_width")), 500.0f);
    // The row spacing comes back as the float nearest to 433.0127.
    EXPECT_EQ(float(call(o, "get_row_spacing")), 433.0126953125f);
    // A chunk spans 64 columns of 500 m, so 32000 m, and 64 rows. Chunk (1, 2) therefore starts at
    // x = 32000 and y = 128 rows x 433.0127.
    EXPECT_EQ(Vector2(call(o, "get_chunk_origin", {Vector2i(1, 2)})), Vector2(32000.0f, float(128 * 433.01270189221935)));
    EXPECT_EQ(Vector2(call(o, "get_chunk_origin", {Vector2i(-1, 0)})), Vector2(-32000.0f, 0.0f));
    // Chunk numbers whose metre position exceeds 32-bit integers.
    EXPECT_EQ(Vector2(call(o, "get_chunk_origin", {Vector2i(1 << 30, -(1 << 30))})),
              Vector2(float(1073741824.0 * 32000.0), float(-1073741824.0 * 64 * 433.01270189221935)));
    // A hex centre is col x 500 + 250, plus another 250 on odd rows, and row x 433.0127 + 288.68.
    // For (2, 1): 1000 + 250 + 250 = 1500.
    EXPECT_EQ(Vector2(call(o, "hex_to_world", {Vector2i(2, 1)})), Vector2(1500.0f, float(433.01270189221935 + 288.6751345948129)));
    // A negative odd row is shifted like a positive odd one.
    EXPECT_EQ(Vector2(call(o, "hex_to_world", {Vector2i(-1, -1)})), Vector2(0.0f, float(-433.01270189221935 + 288.6751345948129)));
    // Hex (0, 0) is centred at (250, 288.68) with its bottom tip at y = 577.35. A point at y = 578
    // lies just past that tip, inside row 1.
    EXPECT_EQ(Vector2i(call(o, "world_to_hex", {Vector2(250.0f, 578.0f)})), Vector2i(0, 1));
    // The origin is 144 m from the centre of hex (-1, -1), which is (0, -144.3), and 381 m from
    // the centre of hex (0, 0). It therefore falls in row -1.
    EXPECT_EQ(Vector2i(call(o, "world_to_hex", {Vector2(0.0f, 0.0f)})), Vector2i(-1, -1));
    // NaN and values far beyond any map give the off-map hex rather than a wrapped integer.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Vector2i(call(o, "world_to_hex", {Vector2(nan, 5.0f)})),
              Vector2i(quarn::kOffMapHex.col, quarn::kOffMapHex.row));
    EXPECT_EQ(Vector2i(call(o, "world_to_hex", {Vector2(3e38f, -3e38f)})),
              Vector2i(quarn::kOffMapHex.col, quarn::kOffMapHex.row));
}

// generate takes a seed and the chunk counts across and down, and reports its statistics under
// keys in a fixed order.
TEST_F(EngineTest, generate_reports_statistics_in_order_and_sets_the_map_flag) {
    quarn_host::EngineObject* o = create();
    const Dictionary d = call(o, "generate", {1989, 1, 1});
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"ms_total", "ms_terrain", "ms_roads", "hexes", "memory_mb",
                                                     "settlements", "cities", "road_hexes", "rail_hexes",
                                                     "river_hexes"}));
    EXPECT_EQ(int64_t(d.get("hexes", 0)), 4096);
    // 0.032768 is 4096 hexes at eight bytes each, counted in millions of bytes.
    EXPECT_EQ(float(d.get("memory_mb", 0.0)), 0.032768f);
    // Here ms_total is a float; a file load instead reports the integer 0.
    EXPECT_EQ(d.get("ms_total", 0).get_type(), Variant::FLOAT);
    const godot::QuarnWorld& w = world_of(o);
    EXPECT_TRUE(w.map_loaded);
    EXPECT_EQ(w.world.seed, 1989u);
    EXPECT_EQ(int64_t(d.get("settlements", -1)), int64_t(w.world.map.settlements.size()));
    EXPECT_EQ(godot::Array(call(o, "get_settlements", {0})).size(), int64_t(w.world.map.settlements.size()));
    // One chunk has 64 columns and 64 rows: 64 x 500 + 250 = 32250 wide, and 63 x 433.0127 +
    // 577.35 ≈ 27857.15 high.
    EXPECT_EQ(Vector2(call(o, "get_world_size")), Vector2(32250.0f, float(63 * 433.01270189221935 + 577.3502691896258)));
    EXPECT_EQ(Vector2(call(o, "get_world_size")).y, 27857.15f);
}

TEST_F(EngineTest, generate_takes_the_seed_as_its_unsigned_32_bits) {
    quarn_host::EngineObject* o = create();
    // -1 is kept as its low 32 bits, 0xFFFFFFFF.
    call(o, "generate", {-1, 1, 1});
    EXPECT_EQ(world_of(o).world.seed, 0xFFFFFFFFu);
}

TEST_F(EngineTest, generate_clamps_each_chunk_count_into_1_to_4096) {
    quarn_host::EngineObject* o = create();
    // A count of 0 or -3 is raised to 1; a count already in range, such as 2, stays.
    call(o, "generate", {5, 0, -3});
    EXPECT_EQ(Vector2i(call(o, "get_chunk_count")), Vector2i(1, 1));
    call(o, "generate", {5, -100, 2});
    EXPECT_EQ(Vector2i(call(o, "get_chunk_count")), Vector2i(1, 2));
}

TEST_F(EngineTest, generate_of_more_than_4096_chunks_answers_empty_and_changes_nothing) {
    quarn_host::EngineObject* o = create();
    // A valid 2 x 1 map with matching contours, so the refused calls below can be shown to leave
    // both untouched.
    call(o, "generate", {5, 2, 1});
    godot::QuarnWorld& w = world_of(o);
    give_contours(w, 2, 1);
    // A copy of the cells, compared byte for byte after the refused calls.
    const std::vector<quarn::MapCell> cells = w.world.map.cells;
    // 65 x 64 = 4160 is refused although each count alone is within 4096, so the limit is on the
    // product. INT32_MAX x 2 checks that a product too large for 32 bits is refused as well.
    for (const auto& counts : {std::pair{65, 64}, std::pair{4097, 4097}, std::pair{INT32_MAX, 2}}) {
        const Dictionary d = call(o, "generate", {77, counts.first, counts.second});
        EXPECT_TRUE(d.is_empty()) << counts.first << " x " << counts.second;
    }
    EXPECT_EQ(Vector2i(call(o, "get_chunk_count")), Vector2i(2, 1));
    EXPECT_EQ(w.world.seed, 5u);
    EXPECT_TRUE(w.map_loaded);
    EXPECT_TRUE(w.world.map.cells.size() == cells.size() &&
                std::memcmp(w.world.map.cells.data(), cells.data(), cells.size() * sizeof(quarn::MapCell)) == 0);
    EXPECT_TRUE(w.contours.has_contours());
}

// generate keeps contours only when the new chunk counts equal theirs. Dropping them clears the
// chunk counts.
TEST_F(EngineTest, generate_keeps_contours_of_the_same_chunk_counts_and_drops_others) {
    quarn_host::EngineObject* o = create();
    godot::QuarnWorld& w = world_of(o);
    give_contours(w, 1, 1);
    call(o, "generate", {5, 1, 1});
    EXPECT_TRUE(w.contours.has_contours());
    call(o, "generate", {5, 2, 1});
    EXPECT_FALSE(w.contours.has_contours());
    EXPECT_EQ(w.contours.chunks_x, 0u);
    EXPECT_EQ(w.contours.pixel_size, 90.0f);  // the pixel size survives emptying
}

// A refused file leaves the world's map and game as they were, so the object goes on answering for
// that map: the map-loaded state stays, and only the contour store is emptied.
TEST_F(EngineTest, refused_map_file_answers_only_ok_false_and_keeps_the_old_map_usable) {
    quarn_host::EngineObject* o = create();
    call(o, "generate", {5, 1, 1});
    call(o, "setup_scenario", {1, 0});
    godot::QuarnWorld& w = world_of(o);
    // The minute before the refused loads, to show later that advance carries on from it.
    const int32_t minute = int32_t(call(o, "get_time_minutes"));
    give_contours(w, 1, 1);
    const size_t settlements = w.world.map.settlements.size();
    const size_t units = w.world.units.size();
    ASSERT_GT(units, 0u);
    PackedByteArray junk;
    for (char c : std::string("NOTAMAP!and some more bytes")) junk.push_back(uint8_t(c));
    // Both the bytes with a wrong start and an empty array must be refused the same way.
    for (const PackedByteArray& bytes : {junk, PackedByteArray()}) {
        const Dictionary d = call(o, "load_map_bytes", {bytes});
        EXPECT_EQ(keys_of(d), std::vector<std::string>{"ok"});
        EXPECT_FALSE(bool(d.get("ok", true)));
        EXPECT_TRUE(w.map_loaded);
        EXPECT_FALSE(w.contours.has_contours());
        EXPECT_EQ(w.world.map.settlements.size(), settlements);  // the map as it was
        EXPECT_EQ(w.world.units.size(), units);                  // and the game
        EXPECT_EQ(Vector2i(call(o, "get_chunk_count")), Vector2i(1, 1));
        // The contours are filled again so the next pass can see them dropped once more.
        give_contours(w, 1, 1);
    }
    // The methods that need a map still answer for the old one: the game runs on.
    EXPECT_EQ(int32_t(call(o, "advance", {10, 10000.0})), 10);
    EXPECT_EQ(int32_t(call(o, "get_time_minutes")), minute + 10);
    // An empty contour file is refused with false.
    EXPECT_FALSE(bool(call(o, "load_contour_bytes", {PackedByteArray()})));
    // 0-byte map and contour files reach no engine bounds check.
    EXPECT_TRUE(engine.errors.empty()) << engine.errors.front();
}

// A generated map with no scenario has no civilians, so the snapshot is an empty array.
TEST_F(EngineTest, empty_arrays_on_a_map_without_a_game_reach_no_bounds_check) {
    quarn_host::EngineObject* o = create();
    call(o, "generate", {1989, 1, 1});
    ASSERT_TRUE(world_of(o).world.civilians.empty());
    EXPECT_EQ(PackedFloat32Array(call(o, "get_civilians_snapshot")).size(), 0);
    // A 0-byte save file is refused with a reason.
    EXPECT_NE(String(call(o, "load_state", {PackedByteArray()})), String());
    EXPECT_TRUE(engine.errors.empty()) << engine.errors.front();
}

// A refused file with no earlier map leaves the object mapless, so advance moves 0 minutes and
// load_state names the missing map.
TEST_F(EngineTest, refused_map_file_before_any_map_leaves_no_map_loaded) {
    quarn_host::EngineObject* o = create();
    const Dictionary d = call(o, "load_map_bytes", {PackedByteArray()});
    EXPECT_FALSE(bool(d.get("ok", true)));
    EXPECT_FALSE(world_of(o).map_loaded);
    EXPECT_EQ(int32_t(call(o, "advance", {10, 10000.0})), 0);
    EXPECT_EQ(String(call(o, "load_state", {PackedByteArray()})), String("no map loaded"));
    // Nor does the snapshot of a world without units.
    EXPECT_EQ(PackedFloat32Array(call(o, "get_units_snapshot")).size(), 0);
    EXPECT_TRUE(engine.errors.empty()) << engine.errors.front();
}

// The keys differ in order from generate's: ok comes first and ms_total last.
TEST_F(EngineTest, minimal_version_1_file_loads_with_counts_and_ms_total_int_zero) {
    quarn_host::EngineObject* o = create();
    godot::QuarnWorld& w = world_of(o);
    // The contours match the file's 1 x 1 chunks, yet a load drops them, unlike a generate of the
    // same counts.
    give_contours(w, 1, 1);
    const PackedByteArray file = v1_file();
    ASSERT_EQ(file.size(), 32792);
    const Dictionary d = call(o, "load_map_bytes", {file});
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"ok", "hexes", "memory_mb", "settlements", "cities", "road_hexes",
                                                     "rail_hexes", "river_hexes", "ms_total"}));
    EXPECT_TRUE(bool(d.get("ok", false)));
    EXPECT_EQ(int64_t(d.get("hexes", 0)), 4096);
    EXPECT_EQ(float(d.get("memory_mb", 0.0)), 0.032768f);
    EXPECT_EQ(int64_t(d.get("settlements", -1)), 0);
    EXPECT_EQ(int64_t(d.get("road_hexes", -1)), 0);
    const Variant ms = d.get("ms_total", Variant());
    EXPECT_EQ(ms.get_type(), Variant::INT);
    EXPECT_EQ(int64_t(ms), 0);
    EXPECT_TRUE(w.map_loaded);
    EXPECT_FALSE(w.contours.has_contours());
    const Dictionary info = call(o, "get_map_info");
    // A file without a map name is reported as "Unnamed".
    EXPECT_EQ(String(info.get("name", "")), String("Unnamed"));
    EXPECT_EQ(int64_t(info.get("cols", 0)), 64);
    EXPECT_EQ(int64_t(info.get("rows", 0)), 64);
}

TEST_F(EngineTest, loaded_counts_and_settlements_by_population) {
    quarn_host::EngineObject* o = create();
    // Town tuples follow the Settled layout: column, row, population, radius, name.
    const std::vector<Settled> towns = {{3, 4, 500, 0, "Dorf"}, {10, 11, 70000, 3, "Gro\xC3\x9F" "stadt"},
                                        {20, 5, 60000, 2, "Mittel"}};
    const Dictionary d = call(o, "load_map_bytes", {v1_file(towns, 5)});
    ASSERT_TRUE(bool(d.get("ok", false)));
    EXPECT_EQ(int64_t(d.get("settlements", -1)), 3);
    // The city count takes populations above 59999, so 70000 and 60000 count and 500 does not.
    EXPECT_EQ(int64_t(d.get("cities", -1)), 2);  // more than 59999 inhabitants: 70000 and 60000
    EXPECT_EQ(int64_t(d.get("road_hexes", -1)), 5);
    // The argument is a least population: 0 lists all three settlements in file order, so
    // Großstadt is at index 1.
    const godot::Array all = call(o, "get_settlements", {0});
    ASSERT_EQ(all.size(), 3);
    const Dictionary big = all[1];
    EXPECT_EQ(keys_of(big), (std::vector<std::string>{"name", "population", "radius", "pos"}));
    EXPECT_EQ(String(big.get("name", "")).utf8().str(), "Gro\xC3\x9Fstadt");
    EXPECT_EQ(int64_t(big.get("population", 0)), 70000);
    EXPECT_EQ(int64_t(big.get("radius", 0)), 3);
    // Column 10 on odd row 11: 10 x 500 + 250 + 250 = 5500, and 11 x 433.0127 + 288.68.
    EXPECT_EQ(Vector2(big.get("pos", Variant())), Vector2(float(10.5 * 500 + 250), float(11 * 433.01270189221935 + 288.6751345948129)));
    // Only populations at or above the argument are listed: 60000 keeps two, -5 keeps all, and
    // 70001 keeps none.
    EXPECT_EQ(godot::Array(call(o, "get_settlements", {60000})).size(), 2);
    EXPECT_EQ(godot::Array(call(o, "get_settlements", {-5})).size(), 3);
    EXPECT_EQ(godot::Array(call(o, "get_settlements", {70001})).size(), 0);
    const godot::Array mid = call(o, "get_settlements", {501});
    ASSERT_EQ(mid.size(), 2);
    EXPECT_EQ(String(Dictionary(mid[0]).get("name", "")), String::utf8("Gro\xC3\x9F" "stadt"));
    EXPECT_EQ(String(Dictionary(mid[1]).get("name", "")), String("Mittel"));
}

}  // namespace
}  // namespace quarn_test
