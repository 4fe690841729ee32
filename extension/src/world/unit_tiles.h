#pragma once
// A fine grid over the units the bucket grid lists, for the phases that ask, unit by unit, for the
// enemies a few hexes away (spotting, fire, the hostile side's contact test, the nearest enemy a
// beaten unit falls back from). With thousands of units round one town a 3 x 3-bucket window
// holds tens of thousands of them, and walking the whole window for every unit makes those phases
// quadratic.
//
// An entry is one listing of a unit in a bucket (a unit can be listed twice after a bucket_add),
// numbered in the order visit_buckets walks the grid: bucket by bucket in row-major order, then in
// stored order. A bucket window is a rectangle of the grid, so the walk of any window visits its
// entries in ascending number. A query marks the numbers of the entries it finds near the asker and
// then visits the marks in ascending order: the same units in the same order as the whole-window
// walk, less those too far off, so the random draws and sight tests of the phases do not change.
//
// Entries sit in square tiles by the unit's hex at the build, and by side group within a tile;
// units dead at the build keep their number but no place, since none comes back to life there.
// The tiles are valid while no unit moves, comes into play or is listed anew: the phases that use
// them take them for their run (World::TilesForPhase), and the tick holds one build from the looks
// to the hostile side's decisions (World::TilesHeld), where only deaths change who is listed alive.

#include <cstdint>
#include <climits>
#include <vector>

#include "map/hex.h"
#include "world/unit.h"

namespace quarn {

// A question to the tiles: the entries listing a unit alive at the build whose side byte is not
// `own`, in the bucket
// window of `reach` round the centre, whose hex lies farther than `beyond` and at most `radius`
// hexes off, numbered below `before`. With an `unseen` list (below UnitTiles::kUnseenLists, for a
// side below kSides) also less the units that are dead or that `own` sees until `seen_until` or
// later: the list forgets those for the rest of the build, so the caller must pass over them now
// and in every later query (its sightings only lengthen and its dead stay dead).
struct NearQuery {
    HexCoord centre;
    Side own = Side::Company;
    int32_t radius = 0;
    int64_t reach = 0;
    int32_t beyond = -1;
    int32_t before = INT32_MAX;
    int32_t unseen = -1;
    int64_t seen_until = 0;
};

// A "who is nearest" question of the phases and the known-enemy queries: the live units of another
// side than `own` listed in the bucket window of `reach` round the centre, the nearest whose
// distance lies below `limit`, the first in window order among equals. With `seen_by` (a side
// below kSides) only units that side sees now count. With a `memory` of 0 or more a unit counts
// at the position `own` knows it at (its true hex while seen, else its last known hex for `memory`
// minutes) and its distance is taken from `from`; otherwise at its true hex, from the centre.
// While the tiles are built a true-position question is answered ring by ring outwards through
// them (`rings`, radii in hexes, each clipped to the limit); a pure question that the rings leave
// unanswered walks the rest of the window.
struct NearestQuery {
    HexCoord centre;
    Side own = Side::Company;
    int64_t reach = 0;
    int32_t limit = INT32_MAX;
    int32_t seen_by = -1;
    int32_t rings[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    int64_t memory = -1;
    HexCoord from = {};
};

// The answer: the unit's id (-1 none), its distance and the position it was measured at, and the
// tag its accept test gave it (0 without a test).
struct NearestEnemy {
    int32_t id = -1;
    int32_t distance = 0;
    HexCoord position;
    int32_t tag = 0;
};

// How a query is answered: not at all while the tiles are unbuilt, by a cursor, or by marks.
enum class NearOpen : uint8_t { Unbuilt, Merge, Marks };

// A query's bucket window, clipped to the grid, and the box of tiles that holds every hex within
// its radius.
struct NearBox {
    int64_t wr0 = 0, wr1 = -1, wc0 = 0, wc1 = -1;  // bucket rows and columns
    int64_t tr0 = 0, tr1 = -1, tc0 = 0, tc1 = -1;  // tile rows and columns
};

// A query answered by merging the box's lists, each in number order, so that its finds come one at
// a time in number order and a visit that stops early leaves the rest of the box unread. It serves
// queries whose box holds few lists; larger ones go through the marks.
struct NearCursor {
    static constexpr int32_t kLists = 12;
    NearQuery query;
    NearBox box;
    int32_t lists = 0;
    int32_t head[kLists];  // number of each list's next entry, INT32_MAX once it is used up
    int32_t at[kLists];    // index of that entry
    int32_t end[kLists];
    bool check_side[kLists];  // the list of side bytes out of range, whose own side must be read
};

struct UnitTiles {
    static constexpr int32_t kGroups = kSides + 1;  // the sides, then one for side bytes out of range

    struct Entry {
        int32_t number = 0;       // place in the bucket walk
        HexCoord hex;             // the unit's hex at the build
        uint16_t bucket_col = 0;  // bucket listing it; a grid has at most 8192 buckets a side
        uint16_t bucket_row = 0;
    };  // 16 bytes

    // The enemies of one side by tile, less those taken out for good: dead, or seen by that side
    // until at least `seen_until`. Spotting keeps one for each side and reveal time, since an
    // observer passes over the units its side already sees long enough.
    struct Unseen {
        bool built = false;
        uint8_t side = 0;
        int64_t seen_until = 0;
        std::vector<int32_t> start;  // entries of tile t from start[t] up to end[t]
        std::vector<int32_t> end;
        std::vector<Entry> entries;  // by tile, in no order within one
    };
    static constexpr int32_t kUnseenLists = 2 * kSides;

    bool ready = false;
    int32_t shift = 2;              // tiles are 2^shift hexes a side
    int64_t col0 = 0;               // hex column and row where tile (0, 0) starts
    int64_t row0 = 0;
    int32_t cols = 0;               // tiles a row, spanning the listed units' hexes only
    int32_t rows = 0;
    std::vector<int32_t> unit;      // unit id by entry number
    std::vector<int32_t> start;     // entries of tile t and side group g from start[t * kGroups + g]
    std::vector<Entry> entries;     // by tile, side group, then number
    std::vector<Entry> walk;        // the build's entries in walk order
    std::vector<uint8_t> group;     // side group by entry number, for the build
    // One bit per entry number: the finds of the running query, cleared as they are visited, and
    // the hex distance of each find from the query's centre.
    mutable std::vector<uint64_t> marks;
    mutable std::vector<int32_t> distance;
    mutable Unseen unseen[kUnseenLists];
};

}  // namespace quarn
