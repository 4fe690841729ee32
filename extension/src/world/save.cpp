#include "world/save.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstring>
#include <type_traits>
#include <utility>

#include "world/check.h"
#include "world/world.h"

namespace quarn {

// ---------------------------------------------------------------------------------------------
// Items

void SaveWriter::write_u16(uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    bytes.insert(bytes.end(), b, b + 2);
}

void SaveWriter::write_u32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    bytes.insert(bytes.end(), b, b + 4);
}

void SaveWriter::write_u64(uint64_t v) {
    write_u32(uint32_t(v));
    write_u32(uint32_t(v >> 32));
}

void SaveWriter::write_string(const std::string& s) {
    write_u32(uint32_t(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
}

namespace {

// 32-bit elements: copied as a block where the machine is little-endian already, item by item elsewhere.
template <class T>
void append_words(std::vector<uint8_t>& bytes, const std::vector<T>& list) {
    static_assert(sizeof(T) == 4);
    if constexpr (std::endian::native == std::endian::little) {
        const size_t at = bytes.size();
        bytes.resize(at + list.size() * 4);
        if (!list.empty()) std::memcpy(bytes.data() + at, list.data(), list.size() * 4);
    } else {
        for (T v : list) {
            const uint32_t w = std::bit_cast<uint32_t>(v);
            const uint8_t b[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
            bytes.insert(bytes.end(), b, b + 4);
        }
    }
}

template <class T>
void take_words(ByteReader& in, std::vector<T>& list, uint32_t count) {
    static_assert(sizeof(T) == 4);
    const uint8_t* p = in.take(size_t(count) * 4);
    if (p == nullptr) return;
    list.resize(count);
    if constexpr (std::endian::native == std::endian::little) {
        if (count > 0) std::memcpy(list.data(), p, size_t(count) * 4);
    } else {
        for (uint32_t i = 0; i < count; ++i, p += 4) {
            list[i] = std::bit_cast<T>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                       (uint32_t(p[3]) << 24));
        }
    }
}

}  // namespace

void SaveWriter::write_ints(const std::vector<int32_t>& list) {
    write_u32(uint32_t(list.size()));
    append_words(bytes, list);
}

void SaveWriter::write_floats(const std::vector<float>& list) {
    write_u32(uint32_t(list.size()));
    append_words(bytes, list);
}

void SaveWriter::write_waypoints(const std::vector<Waypoint>& list) {
    write_u32(uint32_t(list.size()));
    for (const Waypoint& w : list) {
        write_u32(uint32_t(w.hex.col));
        write_u32(uint32_t(w.hex.row));
        write_u8(uint8_t(w.mode));
        write_u16(uint16_t(w.halt));
        write_u8(uint8_t(w.shape));
    }
}

uint32_t SaveReader::read_count(uint32_t cap, size_t min_bytes) {
    const uint32_t n = read_u32();
    if (!ok()) return 0;
    if (n > cap || uint64_t(n) * min_bytes > uint64_t(in.remaining)) {
        fail();
        return 0;
    }
    return n;
}

void SaveReader::read_string(std::string& s) {
    const uint32_t n = read_u32();
    if (!ok()) return;
    if (n > kSaveMaxString) {
        fail();
        return;
    }
    const uint8_t* p = in.take(n);
    if (p != nullptr) s.assign(reinterpret_cast<const char*>(p), n);
}

void SaveReader::read_ints(std::vector<int32_t>& list) {
    list.clear();
    const uint32_t n = read_u32();
    if (!ok()) return;
    if (n > kSaveMaxInts) {
        fail();
        return;
    }
    take_words(in, list, n);
}

void SaveReader::read_floats(std::vector<float>& list) {
    list.clear();
    const uint32_t n = read_u32();
    if (!ok() || n > kSaveMaxFloats) return;  // an over-long list reads as empty, and reading goes on
    take_words(in, list, n);
    for (float v : list) non_finite |= !std::isfinite(v);
}

void SaveReader::read_waypoints(std::vector<Waypoint>& list) {
    list.clear();
    const uint32_t n = read_u32();
    if (!ok()) return;
    if (n > kSaveMaxWaypoints || uint64_t(n) * kSaveWaypointBytes > uint64_t(in.remaining)) {
        fail();
        return;
    }
    list.resize(n);
    for (Waypoint& w : list) {
        w.hex.col = int32_t(read_u32());
        w.hex.row = int32_t(read_u32());
        w.mode = MoveMode(read_u8());
        w.halt = int16_t(read_u16());
        w.shape = int8_t(read_u8());
    }
}

// ---------------------------------------------------------------------------------------------
// The reader's archive over the field lists, and the size count.

namespace {

struct Reading {
    SaveReader& r;
    // While set, a value outside its range fails the reader, as a short save does.
    bool early = false;

    template <ByteField T> void byte(T& v) {
        const uint8_t b = r.read_u8();
        if (!r.ok()) return;
        if constexpr (std::is_same_v<T, bool>) {
            v = b != 0;
        } else {
            v = T(b);
        }
    }
    template <ByteField T> void byte(T& v, Range range) {
        byte(v);
        check(range.holds(int64_t(uint8_t(v))));
    }
    template <ByteField T> void byte(T& v, bool (*allowed)(uint8_t)) {
        byte(v);
        check(allowed(uint8_t(v)));
    }
    void int8(std::same_as<int8_t> auto& v) { word(v, r.read_u8()); }
    void int8(std::same_as<int8_t> auto& v, Range range) {
        int8(v);
        check(range.holds(v));
    }
    void int32(std::same_as<int32_t> auto& v) { word(v, r.read_u32()); }
    void int32(std::same_as<int32_t> auto& v, Range range) {
        int32(v);
        check(range.holds(v));
    }
    void uint32(std::same_as<uint32_t> auto& v) { word(v, r.read_u32()); }
    void float32(std::same_as<float> auto& v) {
        const float f = std::bit_cast<float>(r.read_u32());
        if (!r.ok()) return;
        r.non_finite |= !std::isfinite(f);
        v = f;
    }
    void int64(std::same_as<int64_t> auto& v) {
        const int64_t m = int64_t(r.read_u64());
        if (!r.ok()) return;
        r.far_minute |= m < -kSaveFarMinutes || m > kSaveFarMinutes;
        v = m;
    }
    void int64(std::same_as<int64_t> auto& v, Range range) {
        int64(v);
        check(range.holds(v));
    }
    void uint64(std::same_as<uint64_t> auto& v) { word(v, r.read_u64()); }
    void uint64(std::same_as<uint64_t> auto& v, Range range) {
        uint64(v);
        check(v <= uint64_t(INT64_MAX) && range.holds(int64_t(v)));
    }
    void float64(std::same_as<double> auto& v) {
        const double d = std::bit_cast<double>(r.read_u64());
        if (!r.ok()) return;
        r.non_finite |= !std::isfinite(d);
        v = d;
    }
    void hex(HexCoord& h) {
        const uint32_t col = r.read_u32();
        const uint32_t row = r.read_u32();
        if (!r.ok()) return;
        h = HexCoord{int32_t(col), int32_t(row)};
        r.far_hex |= h.col < -r.map_cols || h.col >= 2 * r.map_cols || h.row < -r.map_rows || h.row >= 2 * r.map_rows;
    }
    void hex(HexCoord& h, const Map& on) {
        hex(h);
        check(on.in_bounds(h));
    }
    void str(std::string& s) { r.read_string(s); }
    void ints(std::vector<int32_t>& list) { r.read_ints(list); }
    void ints(std::vector<int32_t>& list, Range each, size_t longest = kSaveMaxInts) {
        r.read_ints(list);
        if (!r.ok()) return;
        // Kept free of early exits, the loop vectorises: a load runs it over every stored path.
        const int64_t lo = std::max<int64_t>(each.lo, INT32_MIN);
        int64_t outside = 0;  // negative once an element lies outside
        for (int32_t v : list) outside |= (v - lo) | (each.hi - v);
        const bool held = list.size() <= longest && outside >= 0;
        check(held);
    }
    void floats(std::vector<float>& list) { r.read_floats(list); }
    void waypoints(std::vector<Waypoint>& list) { r.read_waypoints(list); }
    void waypoints(std::vector<Waypoint>& list, const Map& on) {
        r.read_waypoints(list);
        if (!r.ok()) return;
        for (const Waypoint& w : list) {
            check(on.in_bounds(w.hex) && Range::index(kMoveModes).holds(int64_t(w.mode)) &&
                  Range::between(0, kMaxWaypointHalt).holds(w.halt) &&
                  Range::index_or_minus_one(kGroupShapes).holds(w.shape));
        }
    }
    void early_checks(bool on) { early = on; }
    template <class T, class G> void table(std::vector<T>& records, uint32_t cap, const G& game);

    template <class T, class W> void word(T& v, W raw) {
        if (r.ok()) v = T(raw);
    }
    // A breach found by a read that failed is no breach: that read gave no value.
    void check(bool held) {
        if (held || !r.ok()) return;
        if (early) {
            r.fail();
        } else {
            r.out_of_range = true;
        }
    }
};

// Counts the bytes the writer would append. With `minimum` set every text and list counts as empty:
// that gives the smallest size a record can have in a file, whatever its defaults hold.
struct SaveSize {
    size_t bytes = 0;
    bool minimum = false;
    void byte(uint8_t) { bytes += 1; }
    void int8(int8_t) { bytes += 1; }
    void uint32(uint32_t) { bytes += 4; }
    void int32(int32_t) { bytes += 4; }
    void float32(float) { bytes += 4; }
    void int64(int64_t) { bytes += 8; }
    void uint64(uint64_t) { bytes += 8; }
    void float64(double) { bytes += 8; }
    void hex(HexCoord) { bytes += 8; }
    void count(size_t) { bytes += 4; }
    void str(const std::string& s) { bytes += 4 + (minimum ? 0 : s.size()); }
    void ints(const std::vector<int32_t>& list) { bytes += 4 + (minimum ? 0 : 4 * list.size()); }
    void floats(const std::vector<float>& list) { bytes += 4 + (minimum ? 0 : 4 * list.size()); }
    void waypoints(const std::vector<Waypoint>& list) {
        bytes += 4 + (minimum ? 0 : kSaveWaypointBytes * list.size());
    }
};

// A game with no map and no tables, for walking a record on its own: the ranges it gives hold nothing.
const World& no_game() {
    static const World game;
    return game;
}

template <class T>
size_t minimum_record_bytes() {
    SaveSize size;
    size.minimum = true;
    SavedItems<SaveSize> items{size};
    const T record{};
    visit(items, record, no_game());
    return size.bytes;
}

template <class T, class G>
void Reading::table(std::vector<T>& records, uint32_t cap, const G& game) {
    const uint32_t n = r.read_count(cap, minimum_record_bytes<T>());
    // Every record starts from its defaults and then takes every field of the file.
    records.assign(n, T{});
    for (T& record : records) {
        if (!r.ok()) break;  // a failed read consumes nothing, so stopping early changes no outcome
        visit(*this, record, game);
    }
}

}  // namespace

void SaveWriter::write_unit(const Unit& unit) {
    SavedItems<SaveWriter> items{*this};
    visit(items, unit, no_game());
}

void SaveWriter::float32(float v) { write_u32(std::bit_cast<uint32_t>(v)); }
void SaveWriter::float64(double v) { write_u64(std::bit_cast<uint64_t>(v)); }

void SaveReader::read_unit(Unit& unit) {
    Reading a{*this};
    visit(a, unit, no_game());  // only the items: a unit on its own has no game to be checked against
}

// ---------------------------------------------------------------------------------------------
// Writer

std::vector<uint8_t> save_world(const World& world) {
    SaveSize size;
    visit_saved_state(world, size);
    SaveWriter out;
    out.bytes.reserve(8 + size.bytes);  // the only allocation
    for (size_t i = 0; i < 8; ++i) out.write_u8(uint8_t(kSaveMagic[i]));
    visit_saved_state(world, out);
    return std::move(out.bytes);
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

// A random state of 0 would stay 0 for ever.
constexpr uint64_t kZeroStateReplacement = 0x9E3779B97F4A7C15ULL;

bool refuse(std::string* message, const char* text) {
    if (message != nullptr) *message = text;
    return false;
}

// Swaps what a save does not hold: the map, the derived caches, the tick's scratch, the counters,
// the events and the test hook. The staged game borrows them from the world while it is read and
// checked, so that the field lists and check_game see the map, and hands them back if refused.
void swap_unsaved(World& a, World& b) {
    std::swap(a.map, b.map);
    std::swap(a.derived, b.derived);
    std::swap(a.scratch, b.scratch);
    std::swap(a.stats, b.stats);
    std::swap(a.events, b.events);
    std::swap(a.phase_trace, b.phase_trace);
}

// Installs a checked game that holds the world's unsaved parts: the two swap whole, and what is
// derived from the game is rebuilt. The old game is released with `staged`, after the new one is in.
void install(World& w, World& staged) {
    std::swap(w, staged);
    if (w.rng == 0) w.rng = kZeroStateReplacement;
    if (w.civ_rng == 0) w.civ_rng = kZeroStateReplacement;
    w.rebuild_civilian_counts();
    w.stats.civilian_count = uint32_t(w.civilians.size());
    w.events.clear();
    w.rebuild_buckets();
    const int32_t holder = w.company_commander(w.minute - w.minute % 60);
    w.derived.trains_holder = holder >= 0 && w.units[size_t(holder)].type != UnitType::HQ ? holder : -1;
}

}  // namespace

bool load_world(World& world, const uint8_t* bytes, size_t length, std::string* message) {
    // Magic.
    if (bytes == nullptr || length < 8 || std::memcmp(bytes, kSaveMagic, kSaveFamilyBytes) != 0) {
        return refuse(message, kSaveNotQuarn);
    }
    if (bytes[7] != uint8_t(kSaveMagic[7])) return refuse(message, kSaveOlderVersion);

    // Map identity: the same name, byte for byte, and the same size.
    SaveReader reader(bytes + 8, length - 8);
    std::string name;
    reader.read_string(name);
    const uint32_t cols = reader.read_u32();
    const uint32_t rows = reader.read_u32();
    if (!reader.ok()) return refuse(message, kSaveTruncated);
    const Map& map = world.map;
    if (name != map.name || int64_t(cols) != int64_t(map.cols()) || int64_t(rows) != int64_t(map.rows())) {
        return refuse(message, kSaveOtherMap);
    }

    // The rest into a staged game that borrows the world's map, down to the trailer; a failure only
    // clears ok.
    reader.map_cols = map.cols();
    reader.map_rows = map.rows();
    World staged;
    swap_unsaved(world, staged);
    Reading reading{reader};
    visit_game(reading, staged);
    const char* refusal = nullptr;
    if (!reader.ok()) {
        refusal = kSaveTruncatedOrCorrupt;
    } else if (reader.non_finite || reader.far_hex || reader.far_minute || reader.out_of_range ||
               !check_game(staged, UnitPaths::HeldAlready).empty()) {
        refusal = kSaveCorrupt;
    }
    if (refusal != nullptr) {
        swap_unsaved(world, staged);
        return refuse(message, refusal);
    }
    install(world, staged);
    return true;
}

}  // namespace quarn
