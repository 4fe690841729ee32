#pragma once
// What the views say about a unit: its activity in words, its command link and its centre.
// Shared by the unit snapshot, the unit panel and the order of battle. Also the rules of the
// game's panels (order of battle, objectives, statistics), which the binding only formats.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "map/hex.h"
#include "world/world.h"

namespace quarn {

// A fixed English text of what the unit is doing, by its current order.
const char* unit_activity_text(const Unit& unit);

// The unit's link towards a superior: 0 no superior, 1 inside its command zone, 2 outside the zone
// but within radio range, 3 out of radio range; -1 for an HQ that is not a member of a team.
int32_t command_link(const World& world, int32_t unit, int32_t superior);

// Floats a unit in the packed unit snapshot.
inline constexpr size_t kSnapshotStride = 39;

// Writes the snapshot record of every unit the player may see, in id order, and answers how many
// were written; `out` holds room for kSnapshotStride floats for every unit of the table. Units of
// other sides are listed while side 0 sees them (or everything, with the sandbox and the
// reveal-hostiles flag both set), and as ghosts at their last known hex for 60 minutes after.
size_t write_units_snapshot(const World& world, bool reveal_hostiles, float* out);

// Centre of the unit's hex in map metres.
inline Point2 unit_centre(const Unit& unit) { return hex_center(unit.hex); }

// --- Order of battle ---

// Minutes within which a unit that fired, was hit or was fired upon counts as engaged.
inline constexpr int64_t kEngagedMinutes = 14;

enum class OobRole : uint8_t {
    None = 0,
    Hq = 1,      // a unit of the HQ type, commanding or not
    Acting = 2,  // the force's acting commander when that is not an HQ
    Leader = 3,  // the leader of its active team
};

// "", "hq", "acting", "leader"; any other value reads "".
const char* oob_role_text(OobRole role);

// One line of the order of battle: what the panel shows beyond the unit's own fields.
struct OobEntry {
    int32_t unit = -1;
    int32_t formation = -1;  // the force whose member list holds it
    bool present = false;    // alive, or a dismount team riding aboard its carrier
    int32_t holding = -1;    // a militia unit's holding within the table, else -1
    int32_t parent = -1;     // carrier of a dismount team, else its superior; -1 none
    OobRole role = OobRole::None;
    int32_t group = -1;      // its team while that is inside the table and active, else -1
    int32_t elements = 0;    // active elements, 0 once knocked out
    float strength = 0.0f;   // percent, 0 once knocked out
    const char* status = "";
    bool pending = false;    // an order is pending and the unit is alive
    int32_t link = -1;       // command link towards `parent` (command_link), -1 where none is shown
};

// "Knocked out", "Aboard", "Mounting up", "Pinned", "Engaged" (fired, hit or fired upon within
// kEngagedMinutes), else the activity text; the first that holds.
const char* oob_status_text(const World& world, const Unit& unit);

// The company's order of battle into `out` (cleared first): the units of side 0 that are members
// of the forces of side 0, forces in table order and members in list order.
void order_of_battle(const World& world, std::vector<OobEntry>& out);

// --- Objectives ---

// "ongoing", "victory", "defeat"; any other value reads "ongoing".
const char* outcome_name(Outcome outcome);

// A main force as the objectives show it; formation -1 (and counts 0) when there is none.
struct ForceStanding {
    int32_t formation = -1;
    int32_t effective = 0;  // combat-effective units now
    int32_t start = 0;      // effective units at set-up
};

// The worked-out part of the objectives panel; the rest are world fields read as they are.
struct ObjectivesView {
    bool hq_alive = false;         // the company has a live HQ
    int32_t acting_hq = -1;        // the company's acting commander when it is not an HQ, else -1
    int64_t handover_minutes = 0;  // minutes until command passes on; 0 when due, -1 nobody left
    bool has_own = false;          // the formation table is not empty
    ForceStanding own;             // the company, formation 0
    ForceStanding enemy;           // the first main force
    ForceStanding rival;           // the second main force
    std::string_view rival_from;   // the rival's town, "" when outside the map's settlements
    std::string_view home;         // the company's home town, "" when outside the map's settlements
};

ObjectivesView objectives_view(const World& world);

// --- Statistics ---

// The counts of the statistics panel that the view gathers itself.
struct StatsCounts {
    int32_t holdings_owned = 0;  // holdings of side 0
    int64_t trucks = 0;          // active elements of the live supply columns of side 0
    int32_t routes_active = 0;   // supply routes with the active flag, deleted or not
    int64_t units_total = 0;     // the whole unit table, dead and removed included
};

StatsCounts stats_counts(const World& world);

}  // namespace quarn
