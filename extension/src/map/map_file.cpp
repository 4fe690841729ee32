// The map file: magic "QUARNMAP", versions 1 to 3, little-endian, no alignment gaps.
//
// The reader works on a scratch map and moves it in only once the whole file has been read, so a refused
// file never leaves a half-filled map behind. Every count read from the file is checked against the bytes
// that remain, in 64 bits, before anything is allocated for it.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "map/byte_reader.h"
#include "map/map.h"

namespace quarn {

namespace {

constexpr uint8_t kMagic[8] = {'Q', 'U', 'A', 'R', 'N', 'M', 'A', 'P'};
constexpr uint64_t kCellBytes = 8;
constexpr uint64_t kSettlementFixedBytes = 16;
constexpr uint64_t kSettlementMinBytes = kSettlementFixedBytes + 2;  // with an empty name
constexpr int32_t kMaxRadius = 5;
constexpr size_t kFilePiece = 64 * 1024;

static_assert(offsetof(MapCell, elevation) == 0 && offsetof(MapCell, terrain) == 2 &&
                  offsetof(MapCell, cover) == 3 && offsetof(MapCell, flags) == 4 &&
                  offsetof(MapCell, settlement) == 6,
              "MapCell must match the file's cell record");

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

void decode_cells(const uint8_t* src, MapCell* dst, size_t count) {
    if constexpr (kLittleEndian) {
        // The in-memory cell is the file's record: one block copy.
        std::memcpy(static_cast<void*>(dst), src, count * kCellBytes);
    } else {
        for (size_t i = 0; i < count; ++i, src += kCellBytes) {
            dst[i].elevation = int16_t(uint16_t(src[0] | (src[1] << 8)));
            dst[i].terrain = src[2];
            dst[i].cover = src[3];
            dst[i].flags = uint16_t(src[4] | (src[5] << 8));
            dst[i].settlement = uint16_t(src[6] | (src[7] << 8));
        }
    }
}

void encode_cells(const MapCell* src, uint8_t* dst, size_t count) {
    if constexpr (kLittleEndian) {
        std::memcpy(dst, static_cast<const void*>(src), count * kCellBytes);
    } else {
        for (size_t i = 0; i < count; ++i, dst += kCellBytes) {
            const uint16_t e = uint16_t(src[i].elevation);
            dst[0] = uint8_t(e);
            dst[1] = uint8_t(e >> 8);
            dst[2] = src[i].terrain;
            dst[3] = src[i].cover;
            dst[4] = uint8_t(src[i].flags);
            dst[5] = uint8_t(src[i].flags >> 8);
            dst[6] = uint8_t(src[i].settlement);
            dst[7] = uint8_t(src[i].settlement >> 8);
        }
    }
}

// Little-endian field writer for the header and the settlement table.
struct ByteWriter {
    std::vector<uint8_t> out;
    void u16(uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    }
    void f64(double d) {
        uint64_t v;
        std::memcpy(&v, &d, sizeof v);
        for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
    }
    void raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    // A text as its 16-bit length (modulo 65536) and that many of its bytes.
    void text(const std::string& s) {
        const uint16_t n = uint16_t(s.size());
        u16(n);
        raw(s.data(), n);
    }
};

bool write_all(std::FILE* f, const void* p, size_t n) { return n == 0 || std::fwrite(p, 1, n, f) == n; }

}  // namespace

bool Map::load_bytes(const uint8_t* bytes, size_t length) {
    ByteReader in(bytes, length);

    // 1. Magic.
    const uint8_t* magic = in.take(sizeof kMagic);
    if (magic == nullptr || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return false;

    // 2. Version.
    const uint32_t version = in.u32();
    if (!in.ok || version < 1 || version > 3) return false;

    // 3. Size in chunks.
    const uint32_t file_chunks_x = in.u32();
    if (!in.ok) return false;
    const uint32_t file_chunks_y = in.u32();
    if (!in.ok) return false;

    // 4. Each side 1..4096, and the whole map addressable by a 32-bit cell index.
    if (file_chunks_x < 1 || file_chunks_x > uint32_t(kMaxChunksPerSide) || file_chunks_y < 1 ||
        file_chunks_y > uint32_t(kMaxChunksPerSide))
        return false;
    const uint64_t chunk_count = uint64_t(file_chunks_x) * file_chunks_y;
    if (chunk_count >= uint64_t(kMaxFileChunks)) return false;

    // 5. Identity: fixed for version 1, read for versions 2 and 3.
    Map next;
    if (version == 1) {
        next.epsg = 0;
        next.grid_e0 = 0.0;
        next.grid_n0 = 0.0;
        next.name = "Unnamed";
    } else {
        next.epsg = in.u32();
        if (!in.ok) return false;
        next.grid_e0 = in.f64();
        if (!in.ok) return false;
        next.grid_n0 = in.f64();
        if (!in.ok) return false;
        const uint16_t name_length = in.u16();
        if (!in.ok) return false;
        const uint8_t* name_bytes = in.take(name_length);
        if (name_bytes == nullptr) return false;
        next.name.assign(reinterpret_cast<const char*>(name_bytes), name_length);
    }

    // 6. Cells, checked against the bytes left before the cell vector is sized.
    const uint64_t cell_count = chunk_count * kChunkCells;
    const uint64_t cell_bytes = cell_count * kCellBytes;
    if (!in.has(cell_bytes)) return false;
    const uint8_t* cell_src = in.take(size_t(cell_bytes));
    next.reset(int32_t(file_chunks_x), int32_t(file_chunks_y));
    decode_cells(cell_src, next.cells.data(), size_t(cell_count));

    // 7. Settlement count; room is reserved only for as many records as the bytes left could hold.
    const uint32_t settlement_count = in.u32();
    if (!in.ok || settlement_count > uint32_t(kMaxSettlements)) return false;
    next.settlements.reserve(size_t(std::min<uint64_t>(settlement_count, in.remaining / kSettlementMinBytes)));

    // 8. Settlement records. A record placed off the map, with a radius outside 0..5 or a negative
    //    population would send later code outside the map, so the file is refused.
    for (uint32_t i = 0; i < settlement_count; ++i) {
        if (!in.has(kSettlementFixedBytes)) return false;
        Settlement s;
        s.hex.col = in.i32();
        s.hex.row = in.i32();
        s.population = in.i32();
        s.radius = in.i32();
        if (!next.in_bounds(s.hex) || s.radius < 0 || s.radius > kMaxRadius || s.population < 0) return false;
        const uint16_t name_length = in.u16();
        if (!in.ok) return false;
        const uint8_t* name_bytes = in.take(name_length);
        if (name_bytes == nullptr) return false;
        s.name.assign(reinterpret_cast<const char*>(name_bytes), name_length);
        next.settlements.push_back(std::move(s));
    }

    // A cell may name only a settlement of this file, or none.
    for (const MapCell& c : next.cells) {
        if (c.settlement != kNoSettlement && c.settlement >= settlement_count) return false;
    }

    // 9. Files before version 3 carry network flags only.
    if (version != 3) next.rebuild_links();

    // The whole file was read: take its map.
    settlements.swap(next.settlements);
    name.swap(next.name);
    epsg = next.epsg;
    grid_e0 = next.grid_e0;
    grid_n0 = next.grid_n0;
    chunks_x = next.chunks_x;
    chunks_y = next.chunks_y;
    cells.swap(next.cells);
    return true;
}

void Map::rebuild_links() {
    const int32_t n_cols = cols();
    const int32_t n_rows = rows();
    // Map order, north to south and west to east; only directions 0..2, since each pair is met once
    // from the cell that carries its bit.
    for (int32_t row = 0; row < n_rows; ++row) {
        for (int32_t col = 0; col < n_cols; ++col) {
            const uint16_t flags = cell(col, row).flags;
            if ((flags & kAnyNetwork) == 0) continue;
            const HexCoord here{col, row};
            for (int kind = 0; kind < kLinkKinds; ++kind) {
                if ((flags & kNetworkFlag[kind]) == 0) continue;
                for (int d = 0; d < 3; ++d) {
                    const HexCoord there = hex_neighbour(here, d);
                    if (in_bounds(there) && cell(there).has(kNetworkFlag[kind])) link(here, there, kind);
                }
            }
        }
    }
}

bool Map::save_file(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;

    ByteWriter head;
    head.raw(kMagic, sizeof kMagic);
    head.u32(3);
    head.u32(uint32_t(chunks_x));
    head.u32(uint32_t(chunks_y));
    head.u32(epsg);
    head.f64(grid_e0);
    head.f64(grid_n0);
    head.text(name);
    bool ok = write_all(f, head.out.data(), head.out.size());

    // Cells in pieces, so a big map needs no second copy of itself.
    constexpr size_t piece_cells = kFilePiece / kCellBytes;
    std::vector<uint8_t> piece(kFilePiece);
    for (size_t first = 0; ok && first < cells.size(); first += piece_cells) {
        const size_t n = std::min(piece_cells, cells.size() - first);
        encode_cells(cells.data() + first, piece.data(), n);
        ok = write_all(f, piece.data(), n * kCellBytes);
    }

    ByteWriter tail;
    tail.u32(uint32_t(settlements.size()));
    for (const Settlement& s : settlements) {
        tail.u32(uint32_t(s.hex.col));
        tail.u32(uint32_t(s.hex.row));
        tail.u32(uint32_t(s.population));
        tail.u32(uint32_t(s.radius));
        tail.text(s.name);
    }
    ok = ok && write_all(f, tail.out.data(), tail.out.size());

    // A short write or a failed flush is a failed save, not a silent truncated file.
    const bool closed = std::fclose(f) == 0;
    return ok && closed;
}

bool Map::load_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::vector<uint8_t> bytes;
    size_t got = 0;
    do {
        const size_t old_size = bytes.size();
        bytes.resize(old_size + kFilePiece);
        got = std::fread(bytes.data() + old_size, 1, kFilePiece, f);
        bytes.resize(old_size + got);
    } while (got == kFilePiece);
    const bool read_failed = std::ferror(f) != 0;
    std::fclose(f);
    // A file that could not be read to its end is not handed on as if it were shorter.
    if (read_failed) return false;
    return load_bytes(bytes.data(), bytes.size());
}

}  // namespace quarn
