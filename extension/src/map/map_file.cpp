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

// The header's version and size in chunks.
struct FileHeader {
    uint32_t version = 0;
    uint32_t chunks_x = 0;
    uint32_t chunks_y = 0;
};

// Magic, version 1..3 and the size: each side 1..4096, and the whole map addressable by a
// 32-bit cell index.
bool read_header(ByteReader& in, FileHeader& header) {
    const uint8_t* magic = in.take(sizeof kMagic);
    if (magic == nullptr || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return false;
    header.version = in.u32();
    if (!in.ok || header.version < 1 || header.version > 3) return false;
    header.chunks_x = in.u32();
    if (!in.ok) return false;
    header.chunks_y = in.u32();
    if (!in.ok) return false;
    if (header.chunks_x < 1 || header.chunks_x > uint32_t(kMaxChunksPerSide) || header.chunks_y < 1 ||
        header.chunks_y > uint32_t(kMaxChunksPerSide))
        return false;
    return uint64_t(header.chunks_x) * header.chunks_y < uint64_t(kMaxFileChunks);
}

// A name as the file stores it: a 16-bit length and that many bytes, taken as they are.
bool read_name(ByteReader& in, std::string& name) {
    const uint16_t length = in.u16();
    if (!in.ok) return false;
    const uint8_t* bytes = in.take(length);
    if (bytes == nullptr) return false;
    name.assign(reinterpret_cast<const char*>(bytes), length);
    return true;
}

// The map's identity: fixed for version 1, read for versions 2 and 3.
bool read_identity(ByteReader& in, uint32_t version, Map& next) {
    if (version == 1) {
        next.epsg = 0;
        next.grid_e0 = 0.0;
        next.grid_n0 = 0.0;
        next.name = "Unnamed";
        return true;
    }
    next.epsg = in.u32();
    if (!in.ok) return false;
    next.grid_e0 = in.f64();
    if (!in.ok) return false;
    next.grid_n0 = in.f64();
    if (!in.ok) return false;
    return read_name(in, next.name);
}

// The cells, checked against the bytes left before the cell vector is sized.
bool read_cells(ByteReader& in, const FileHeader& header, Map& next) {
    const uint64_t cell_count = uint64_t(header.chunks_x) * header.chunks_y * kChunkCells;
    const uint64_t cell_bytes = cell_count * kCellBytes;
    if (!in.has(cell_bytes)) return false;
    const uint8_t* cell_src = in.take(size_t(cell_bytes));
    next.reset(int32_t(header.chunks_x), int32_t(header.chunks_y));
    decode_cells(cell_src, next.cells.data(), size_t(cell_count));
    return true;
}

// The settlement table; room is reserved only for as many records as the bytes left could hold.
// A record placed off the map, with a radius outside 0..5 or a negative population would send
// later code outside the map, so the file is refused.
bool read_settlements(ByteReader& in, Map& next) {
    const uint32_t settlement_count = in.u32();
    if (!in.ok || settlement_count > uint32_t(kMaxSettlements)) return false;
    next.settlements.reserve(size_t(std::min<uint64_t>(settlement_count, in.remaining / kSettlementMinBytes)));
    for (uint32_t i = 0; i < settlement_count; ++i) {
        if (!in.has(kSettlementFixedBytes)) return false;
        Settlement s;
        s.hex.col = in.i32();
        s.hex.row = in.i32();
        s.population = in.i32();
        s.radius = in.i32();
        if (!next.in_bounds(s.hex) || s.radius < 0 || s.radius > kMaxSettlementRadius || s.population < 0) return false;
        if (!read_name(in, s.name)) return false;
        next.settlements.push_back(std::move(s));
    }
    return true;
}

// A cell may name only a settlement of the file, or none.
bool cells_name_known_settlements(const Map& next) {
    const size_t count = next.settlements.size();
    for (const MapCell& c : next.cells) {
        if (c.settlement != kNoSettlement && c.settlement >= count) return false;
    }
    return true;
}

}  // namespace

bool Map::load_bytes(const uint8_t* bytes, size_t length) {
    ByteReader in(bytes, length);
    FileHeader header;
    if (!read_header(in, header)) return false;
    Map next;
    if (!read_identity(in, header.version, next) || !read_cells(in, header, next) || !read_settlements(in, next) ||
        !cells_name_known_settlements(next)) {
        return false;
    }
    // Files before version 3 carry network flags only.
    if (header.version != 3) next.rebuild_links();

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
