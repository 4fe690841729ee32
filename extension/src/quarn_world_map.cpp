// Map methods: making or reading the map, its size and geometry, hex conversions, settlements.

#include "quarn_world.h"
#include "quarn_world_values.h"

#include <algorithm>

#include "map/generator.h"
#include "map/hex.h"
#include "map/hex_round.h"

namespace godot {

namespace {

void insert_counts(Dictionary& d, const quarn::Map& map, const quarn::GenStats& stats) {
    d["hexes"] = int64_t(map.cells.size());
    d["memory_mb"] = float(double(map.cells.size()) * 8.0 / 1000000.0);
    d["settlements"] = int64_t(stats.settlements);
    d["cities"] = int64_t(stats.cities);
    d["road_hexes"] = int64_t(stats.road_hexes);
    d["rail_hexes"] = int64_t(stats.rail_hexes);
    d["river_hexes"] = int64_t(stats.river_hexes);
}

}  // namespace

Dictionary QuarnWorld::generate(int32_t seed, int32_t chunks_x, int32_t chunks_y) {
    const int32_t cx = std::clamp(chunks_x, 1, quarn::kMaxChunksPerSide);
    const int32_t cy = std::clamp(chunks_y, 1, quarn::kMaxChunksPerSide);
    // A larger map could exhaust memory: refused rather than shrunk.
    if (int64_t(cx) * cy > quarn::kMaxGeneratedChunks) return Dictionary();

    const quarn::GenStats stats = world.generate(uint32_t(seed), cx, cy);
    map_loaded = true;
    // Contours made for another map size must not be handed out for this one.
    if (int64_t(contours.chunks_x) != world.map.chunks_x || int64_t(contours.chunks_y) != world.map.chunks_y) {
        contours.clear();
    }

    Dictionary d;
    d["ms_total"] = float(stats.ms_total);
    d["ms_terrain"] = float(stats.ms_terrain);
    d["ms_roads"] = float(stats.ms_roads + stats.ms_rail);
    insert_counts(d, world.map, stats);
    return d;
}

Dictionary QuarnWorld::load_map_bytes(const PackedByteArray& bytes) {
    // An empty array has no element to point at; the reader refuses 0 bytes without reading.
    const bool ok = world.load_map_bytes(bytes.is_empty() ? nullptr : bytes.ptr(), size_t(bytes.size()));
    // A refused file leaves the world's map and game as they were, so they stay usable.
    if (ok) map_loaded = true;
    contours.clear();
    Dictionary d;
    d["ok"] = ok;
    if (!ok) return d;
    quarn::GenStats stats{};
    world.map.count_stats(stats);
    insert_counts(d, world.map, stats);
    d["ms_total"] = int64_t(0);  // a loaded map has no generation time
    return d;
}

Dictionary QuarnWorld::get_map_info() const {
    const quarn::Map& map = world.map;
    const quarn::Point2 origin = map.grid_origin();
    Dictionary d;
    d["name"] = utf8_text(map.name);
    d["epsg"] = int32_t(map.epsg);
    d["cols"] = map.cols();
    d["rows"] = map.rows();
    d["width_km"] = float((map.cols() + 0.5) * quarn::kHexWidth / 1000.0);
    d["height_km"] = float(((map.rows() - 1) * quarn::kRowHeight + quarn::kHexTall) / 1000.0);
    d["settlements"] = int64_t(map.settlements.size());
    d["grid_e0"] = float(origin.x);
    d["grid_n0"] = float(origin.y);
    return d;
}

Vector2i QuarnWorld::get_map_size() const { return Vector2i(world.map.cols(), world.map.rows()); }

Vector2i QuarnWorld::get_chunk_count() const { return Vector2i(world.map.chunks_x, world.map.chunks_y); }

Vector2 QuarnWorld::get_world_size() const {
    const quarn::Map& map = world.map;
    return Vector2(float((map.cols() + 0.5) * quarn::kHexWidth),
                   float((map.rows() - 1) * quarn::kRowHeight + quarn::kHexTall));
}

Vector2 QuarnWorld::get_chunk_origin(const Vector2i& chunk) const {
    // In doubles: a script's chunk number times 64 can exceed the 32-bit range.
    return Vector2(float(double(chunk.x) * quarn::kChunkSize * quarn::kHexWidth),
                   float(double(chunk.y) * quarn::kChunkSize * quarn::kRowHeight));
}

Vector2 QuarnWorld::hex_to_world(const Vector2i& hex) const {
    const quarn::Point2 c = quarn::hex_center(quarn::HexCoord{hex.x, hex.y});
    return Vector2(float(c.x), float(c.y));
}

Vector2i QuarnWorld::world_to_hex(const Vector2& pos) const {
    const quarn::HexCoord h = quarn::world_to_hex(double(pos.x), double(pos.y));
    return Vector2i(h.col, h.row);
}

float QuarnWorld::get_hex_width() const { return float(quarn::kHexWidth); }

float QuarnWorld::get_row_spacing() const { return float(quarn::kRowHeight); }

Array QuarnWorld::get_settlements(int32_t min_population) const {
    Array out;
    for (const quarn::Settlement& s : world.map.settlements) {
        if (s.population < min_population) continue;
        const quarn::Point2 c = quarn::hex_center(s.hex);
        Dictionary d;
        d["name"] = utf8_text(s.name);
        d["population"] = s.population;
        d["radius"] = s.radius;
        d["pos"] = Vector2(float(c.x), float(c.y));
        out.append(d);
    }
    return out;
}

}  // namespace godot
