#pragma once
// The save: the whole game state of a world as one byte string, and its reader.
//
// Items are packed little-endian one after another, never a record copied as memory, so the bytes
// do not depend on the layout of the records. Each record has one field list (`visit` in save.cpp)
// that the writer, the reader and the size count all walk, so they cannot drift apart.
//
// The reader trusts nothing: every count is checked against its cap and against the bytes that are
// left before anything is allocated, the whole save is read into temporaries and checked against
// itself and the loaded map, and only then installed. A refused save leaves the world as it was.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "map/byte_reader.h"
#include "world/waypoint.h"

namespace quarn {

struct World;
struct Unit;

// The 7-byte family prefix and the version letter of the format this build writes.
inline constexpr char kSaveFamily[] = "QUARNSV";
inline constexpr char kSaveVersion = 'C';

// The six refusals of the reader.
inline constexpr const char* kSaveNotQuarn = "not a Quarn save";
inline constexpr const char* kSaveOlderVersion = "save is from an older version of the game";
inline constexpr const char* kSaveTruncated = "save is truncated";
inline constexpr const char* kSaveOtherMap = "save was made on a different map";
inline constexpr const char* kSaveTruncatedOrCorrupt = "save is truncated or corrupt";
inline constexpr const char* kSaveCorrupt = "save is corrupt";

// Largest table counts the reader accepts; whatever creates records of these tables stays within them.
inline constexpr uint32_t kSaveMaxFormations = 4096;
inline constexpr uint32_t kSaveMaxUnits = 1048576;
inline constexpr uint32_t kSaveMaxGroups = 4096;
inline constexpr uint32_t kSaveMaxHoldings = 65536;
inline constexpr uint32_t kSaveMaxSupplyRoutes = 4096;
inline constexpr uint32_t kSaveMaxMarkings = 500;
inline constexpr uint32_t kSaveMaxCivilians = 100000;
inline constexpr uint32_t kSaveMaxDangerSpots = 1048576;
inline constexpr uint32_t kSaveMaxEmergencyScenes = 1048576;
// Largest lengths of the text and list items.
inline constexpr uint32_t kSaveMaxString = 65536;
inline constexpr uint32_t kSaveMaxInts = 67108864;
inline constexpr uint32_t kSaveMaxFloats = 65536;  // a longer float list reads as empty, not as a failure
inline constexpr uint32_t kSaveMaxWaypoints = 16;
// Bytes of one waypoint in the file: hex (8), mode (1), halt (2), shape (1).
inline constexpr size_t kSaveWaypointBytes = 12;

// The output buffer. Appending never fails.
struct SaveWriter {
    std::vector<uint8_t> bytes;
    bool ok = true;

    void write_u8(uint8_t v) { bytes.push_back(v); }
    void write_u16(uint16_t v);
    void write_u32(uint32_t v);
    void write_u64(uint64_t v);
    void write_string(const std::string& s);
    void write_ints(const std::vector<int32_t>& list);
    void write_floats(const std::vector<float>& list);
    void write_waypoints(const std::vector<Waypoint>& list);
    void write_unit(const Unit& unit);
};

// The bounded reader over the save bytes. Once it has failed every later read consumes nothing and
// gives no value: a single item keeps its previous value, a list is left empty. A save that ends
// early thus fails as a whole, and the reading code needs no test after each item.
struct SaveReader {
    ByteReader in;  // its ok is the reader's: false from the first failure on
    // A real that is not finite was read; a complete save with one is refused as corrupt.
    bool non_finite = false;

    SaveReader(const uint8_t* bytes, size_t length) : in(bytes, length) {}

    bool ok() const { return in.ok; }
    // Used by the checks that run before the trailer.
    void fail() { in.ok = false; }
    size_t remaining() const { return in.ok ? in.remaining : 0; }

    uint8_t read_u8() { return in.u8(); }
    uint16_t read_u16() { return in.u16(); }
    uint32_t read_u32() { return in.u32(); }
    uint64_t read_u64() { return in.u64(); }
    // A count above `cap`, or one whose records (each `min_bytes` at the least) could not fit in what
    // is left, fails at once and gives 0: a table is only ever allocated for records that can exist.
    uint32_t read_count(uint32_t cap, size_t min_bytes);
    void read_string(std::string& s);
    void read_ints(std::vector<int32_t>& list);
    void read_floats(std::vector<float>& list);
    void read_waypoints(std::vector<Waypoint>& list);
    void read_unit(Unit& unit);
};

// The save of the world's current state; the world is not changed. Saving the same state twice gives
// identical bytes: nothing is drawn and no time stamp is written.
std::vector<uint8_t> save_world(const World& world);

// Reads, checks and installs a save made on the world's current map. True when it was installed;
// false when it was refused, with one of the six texts above written into `message` when one is
// given, and the world untouched.
bool load_world(World& world, const uint8_t* bytes, size_t length, std::string* message);

}  // namespace quarn
