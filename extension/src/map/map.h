#pragma once
// The hex map: cells stored chunk after chunk, and the settlements that name places.

#include <cstdint>
#include <string>
#include <vector>

#include "map/hex.h"

namespace quarn {

enum class TerrainClass : uint8_t {
    Water = 0,
    OpenGround = 1,
    Farmland = 2,
    Forest = 3,
    Marsh = 4,
    BuiltUp = 5,
};

const char* terrain_name(uint8_t terrain_class);

// Cell flag bits.
inline constexpr uint16_t kFlagRoad = 1u << 0;
inline constexpr uint16_t kFlagMajorRoad = 1u << 1;
inline constexpr uint16_t kFlagRail = 1u << 2;
inline constexpr uint16_t kFlagRiver = 1u << 3;
inline constexpr uint16_t kFlagBridge = 1u << 4;
inline constexpr uint16_t kFlagMajorRiver = 1u << 5;
inline constexpr int kRoadLinkBase = 6;   // bits 6..8: road towards directions 0..2
inline constexpr int kRailLinkBase = 9;   // bits 9..11
inline constexpr int kRiverLinkBase = 12; // bits 12..14
inline constexpr uint16_t kNoSettlement = 0xFFFF;

// Map size limits, in chunks of 64 x 64 hexes. Every map has 1 to 4096 chunks a side; a map file
// holds fewer than 2^19 chunks, so every cell index fits a signed 32-bit integer; a generated map
// has at most 4096 chunks in all (16.8 million hexes).
inline constexpr int32_t kMaxChunksPerSide = 4096;
inline constexpr int64_t kMaxFileChunks = int64_t(1) << 19;
inline constexpr int64_t kMaxGeneratedChunks = 4096;
inline constexpr int kMaxSettlements = 65534;

enum LinkKind : int { kLinkRoad = 0, kLinkRail = 1, kLinkRiver = 2 };
inline constexpr int kLinkKinds = 3;

// The one enumeration of the three networks, in LinkKind order: presence flag and first link bit.
inline constexpr uint16_t kNetworkFlag[kLinkKinds] = {kFlagRoad, kFlagRail, kFlagRiver};
inline constexpr int kLinkBase[kLinkKinds] = {kRoadLinkBase, kRailLinkBase, kRiverLinkBase};
inline constexpr uint16_t kAnyNetwork = kFlagRoad | kFlagRail | kFlagRiver;
// The bit that joins a cell to its neighbour in direction 0..2 on a network.
inline constexpr uint16_t link_bit(int kind, int direction) { return uint16_t(1u << (kLinkBase[kind] + direction)); }

// One hex; also the map file's cell layout.
struct MapCell {
    int16_t elevation = 0;   // metres; below 0 the depth of a sea or lake bottom
    uint8_t terrain = 1;     // TerrainClass
    uint8_t cover = 0;       // cover height in metres; 20 or more is tall cover
    uint16_t flags = 0;      // kFlag* bits and the link bits
    uint16_t settlement = kNoSettlement;  // built-up area's settlement, 0xFFFF none

    bool is_land() const { return terrain != 0; }
    bool has(uint16_t flag) const { return (flags & flag) != 0; }
};
static_assert(sizeof(MapCell) == 8, "MapCell is the 8-byte cell of the map file");

struct Settlement {
    std::string name;
    HexCoord hex;
    int32_t population = 0;
    int32_t radius = 0;  // built-up radius in hexes: 0, 1, 2, 3 or 5
};
// The largest built-up radius a settlement has, in hexes.
inline constexpr int32_t kMaxSettlementRadius = 5;

struct Map {
    std::vector<Settlement> settlements;  // index is the settlement id
    std::string name;
    uint32_t epsg = 0;      // 3035 for ETRS89-LAEA metres, 0 for a generated map
    double grid_e0 = 0.0;   // grid easting of the north-west corner
    double grid_n0 = 0.0;   // grid northing of the north-west corner
    int32_t chunks_x = 0;
    int32_t chunks_y = 0;
    std::vector<MapCell> cells;  // chunks_x * chunks_y * 4096, storage order

    int32_t cols() const { return chunks_x * kChunkSize; }
    int32_t rows() const { return chunks_y * kChunkSize; }

    bool in_bounds(int32_t col, int32_t row) const {
        return col >= 0 && row >= 0 && col < chunks_x * kChunkSize && row < chunks_y * kChunkSize;
    }
    bool in_bounds(HexCoord h) const { return in_bounds(h.col, h.row); }

    // Defined only for hexes in bounds.
    int32_t cell_index(int32_t col, int32_t row) const {
        return ((row >> 6) * chunks_x + (col >> 6)) * kChunkCells + (row & 63) * 64 + (col & 63);
    }
    int32_t cell_index(HexCoord h) const { return cell_index(h.col, h.row); }

    HexCoord index_to_hex(int32_t i) const {
        return HexCoord{((i >> 12) % chunks_x) * 64 + (i & 63), ((i >> 12) / chunks_x) * 64 + ((i >> 6) & 63)};
    }

    MapCell& cell(HexCoord h) { return cells[size_t(cell_index(h))]; }
    const MapCell& cell(HexCoord h) const { return cells[size_t(cell_index(h))]; }
    MapCell& cell(int32_t col, int32_t row) { return cells[size_t(cell_index(col, row))]; }
    const MapCell& cell(int32_t col, int32_t row) const { return cells[size_t(cell_index(col, row))]; }

    // Width and height of the whole map in metres.
    double width_m() const { return (cols() + 0.5) * kHexWidth; }
    double height_m() const { return (rows() - 1) * kRowHeight + kHexTall; }

    // Sizes the cell vector (every cell fresh) and empties the settlements; name, EPSG and origin stay.
    void reset(int32_t new_chunks_x, int32_t new_chunks_y);

    // Joins two adjacent cells in one network (LinkKind); nothing changes if they are not neighbours.
    void link(HexCoord a, HexCoord b, int kind);

    int32_t nearest_settlement(HexCoord hex, int32_t max_distance) const;

    // Grid coordinates of the north-west corner.
    Point2 grid_origin() const;

    // --- Map file (map_file.cpp) ---

    // Reads a whole map file; a refused file leaves the map exactly as it was.
    bool load_bytes(const uint8_t* bytes, size_t length);
    // Adds link bits between every adjacent pair that carries a network's flag.
    void rebuild_links();
    // Writes the map as a version-3 file; false when the path cannot be opened or a write fails.
    bool save_file(const std::string& path) const;
    // Reads a whole file and hands it to load_bytes; false when it cannot be opened or read, or is refused.
    bool load_file(const std::string& path);

    // --- Generator (generator*.cpp) ---

    // Draws one river from `from` towards `to` (both clamped into the map), meandering by the seed.
    void trace_river(HexCoord from, HexCoord to, uint32_t seed, bool major);
    // Sets the settlement and cell counts of stats from the map's content; the times stay.
    // (GenStats is defined in map/generator.h.)
    void count_stats(struct GenStats& stats) const;

    // --- Images and meshes (map_images.cpp, chunk_mesh.cpp) ---

    // Base colour of a hex by its terrain (colour_rgba bytes); the hex must be on the map.
    uint32_t hex_colour(int32_t col, int32_t row) const;
    // Steepest grade to an in-map neighbour in percent; direction gets the steepest descent, -1 none.
    double slope_at(int32_t col, int32_t row, int32_t& direction) const;
    // Resize the buffer to cols * rows * 4 bytes and fill it, RGBA8 row after row from the north-west hex.
    void build_overview_image(std::vector<uint8_t>& buffer) const;
    void build_hex_data_image(std::vector<uint8_t>& buffer) const;
    // Links of one network of a hex on the map; false when none.
    bool hex_links(int32_t col, int32_t row, LinkKind network, uint16_t major_mask, struct HexLinks& out) const;
    // Appends the line work of the up to 64 x 64 hexes from that corner, cut to the map.
    void build_chunk_linework(int32_t first_col, int32_t first_row, struct ChunkMesh& mesh) const;
    // Empties the mesh, sets its origin to the chunk's and draws the chunk's line work.
    void build_chunk_mesh(int32_t chunk_x, int32_t chunk_y, struct ChunkMesh& mesh) const;
    // As build_chunk_mesh with a filled hexagon under every hex and, with outline, three edges of each.
    void build_chunk_full(int32_t chunk_x, int32_t chunk_y, bool outline, struct ChunkMesh& mesh) const;

    // --- end of Map members ---
};

}  // namespace quarn
