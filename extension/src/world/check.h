#pragma once
// Invariant and hash checks over a whole world, for tests, fuzz targets and save round trips.

#include <cstdint>
#include <string>

#include "world/world.h"

namespace quarn {

// What must always hold between ticks: every stored index in its table or negative, carrier and
// team pointing at each other, group and formation member lists agreeing with the units' own
// fields, no live unit off the map or on water, the caches sized to the map and the counters
// consistent. Answers a description of the first broken invariant, or an empty text when the
// world is sound, so a test reads EXPECT_EQ(check_world(w), "").
std::string check_world(const World& world);

// The part of check_world that reads only the game a save holds and the map: the load runs it on a
// staged game before installing it, and refuses what it refuses. The units' paths are the bulk of a
// game; a load has held every cell of them to the map as it read them, and may say so.
enum class UnitPaths : uint8_t { Check, HeldAlready };
std::string check_game(const World& world, UnitPaths paths = UnitPaths::Check);

// 64-bit FNV-1a hash of exactly the state a save holds (visit_saved_state of world/save.h), fed
// as little-endian values in file order: two worlds that save alike hash alike, and derived
// caches, tick scratch, statistics and events do not count.
uint64_t hash_world(const World& world);

}  // namespace quarn
