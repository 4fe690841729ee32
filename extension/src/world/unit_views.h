#pragma once
// What the views say about a unit: its activity in words, its command link and its centre, the
// packed snapshot and the panel of one unit. Shared by the unit snapshot, the unit panel and the
// order of battle, and the rules of the game's panels (order of battle, objectives, statistics);
// the binding only turns these into the engine's values.

#include <cstddef>
#include <cstdint>
#include <string>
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

// The slots of a unit's record in the packed unit snapshot, in record order. A unit of another
// side shows only the slots it can be seen by (the writer says which); the rest read -1.
enum SnapshotSlot : size_t {
    kSlotId = 0,
    kSlotSide,
    kSlotType,
    kSlotX,                // centre of its hex (a ghost's last known hex), metres
    kSlotY,
    kSlotStrength,         // percent
    kSlotZone,             // 0 Cold, 1 Warm, 2 Hot
    kSlotFlags,            // the kSnapshotFlag bits, or exactly kSnapshotGhost
    kSlotMorale,
    kSlotPendingDue,       // minutes until the pending order is due, -1 none
    kSlotFormation,
    kSlotMoveMode,         // while moving, else -1
    kSlotRoe,
    kSlotOrder,            // the current order kind, kSnapshotMountingOrder while mounting
    kSlotLastFired,        // absolute minute
    kSlotLastTarget,       // unit id, -1 none
    kSlotLastFiredUpon,    // absolute minute
    kSlotEngage,           // the product of the engage factors
    kSlotElementsActive,
    kSlotElementsMax,
    kSlotGroup,            // its active group, -1 none
    kSlotGroupRole,        // 2 leader, 1 in formation, 0 detached, -1 no group
    kSlotGroupColour,
    kSlotCommandZone,      // hexes, for an HQ or a group's leader, else 0
    kSlotStandoff,         // the stand-off in force, hexes
    kSlotSuperior,         // unit id, -1 none
    kSlotCommandLink,      // command_link towards the superior
    kSlotFireRole,         // fire-support role, -1 none
    kSlotFireStatus,
    kSlotFireBattery,      // unit id, -1 none
    kSlotFireRelay,        // unit id, -1 none
    kSlotBatteryRange,     // hexes, for the battery itself, else 0
    kSlotTeamAboard,       // squads of its dismount team while aboard, 0 when out, -1 no team
    kSlotTeamOrCarrier,    // its dismount team while out, else its live carrier; -1 none
    kSlotSuppression,      // 0 to 100, plus kSnapshotPinned while pinned
    kSlotMilitia,          // 1 militia, else 0
    kSlotConvoyState,      // a supply column's leg state, else -1
    kSlotCargoTonnes,      // a supply column's cargo, else -1
    kSlotStandoffSetting,  // 255 the world default, 254 weapon range, else hexes
    kSnapshotSlots,
};

// Floats a unit in the packed unit snapshot.
inline constexpr size_t kSnapshotStride = kSnapshotSlots;
static_assert(kSnapshotStride == 39, "scripts read records of 39 floats");

// Bits of kSlotFlags; a ghost's flags are exactly kSnapshotGhost.
inline constexpr int32_t kSnapshotFlagLive = 1;
inline constexpr int32_t kSnapshotGhost = 2;
inline constexpr int32_t kSnapshotFlagMoving = 4;
inline constexpr int32_t kSnapshotFlagPending = 8;
inline constexpr int32_t kSnapshotFlagFallingBack = 16;
inline constexpr int32_t kSnapshotFlagFired = 32;
inline constexpr int32_t kSnapshotFlagHit = 64;
// Minutes within which a unit's firing or a hit on it sets its flag.
inline constexpr int64_t kSnapshotFlagMinutes = 2;
// kSlotOrder while the unit mounts up (not the Mount up kind itself).
inline constexpr float kSnapshotMountingOrder = 5.0f;
// Added to kSlotSuppression while the unit is pinned.
inline constexpr float kSnapshotPinned = 1000.0f;
// kSlotLastFired and kSlotLastFiredUpon where the player may not know the minute.
inline constexpr float kSnapshotNever = -1000000.0f;

// Writes the snapshot record of every unit the player may see, in id order, and answers how many
// were written; `out` holds room for kSnapshotStride floats for every unit of the table. Units of
// other sides are listed while side 0 sees them (or everything, with the sandbox and the
// reveal-hostiles flag both set), and as ghosts at their last known hex for 60 minutes after.
size_t write_units_snapshot(const World& world, bool reveal_hostiles, float* out);

// Centre of the unit's hex in map metres.
inline Point2 unit_centre(const Unit& unit) { return hex_center(unit.hex); }

// A minute count as the views hand it out: the low 32 bits of the difference.
inline int32_t low_32(int64_t minutes) { return int32_t(uint32_t(uint64_t(minutes))); }

// Minutes within which a unit that fired, was hit or was fired upon counts as engaged.
inline constexpr int64_t kEngagedMinutes = 14;

// Whether the unit fired, was hit or was fired upon within kEngagedMinutes of `now` (a minute
// ahead of now counts too). Written without the subtraction a crafted minute could overflow.
inline bool recently_engaged(const Unit& u, int64_t now) {
    const int64_t since = now - kEngagedMinutes;
    return u.last_fired >= since || u.last_hit >= since || u.last_fired_upon >= since;
}

// --- The unit panel ---

// Whether the panel may describe the unit at all: every unit of the player's side, a unit of
// another side once the player's side has seen it, and every unit in the sandbox with the
// reveal-hostiles flag. A unit never seen is not told apart from an id outside the table.
bool panel_shows_unit(const World& world, const Unit& unit, bool reveal_hostiles);

// "Cold", "Warm", "Hot"; any other value reads "Cold".
const char* zone_name(uint8_t zone);
// What a type's elements are called: "vehicles", "squads", "guns", "trucks"; "vehicles" above 6.
const char* element_noun(uint8_t type);
// "enemy ahead", "stand-off", "" for any other reason.
const char* route_paused_text(uint8_t reason);
// The pending order in words: the mode of a pending Move that is not Hasty, else the kind's name;
// a byte outside either table reads "Unknown".
const char* pending_kind_text(const Unit& unit);

// Minutes the unit still needs to the end of its path, in single precision: what is left of the
// step under way, then every step of the path ahead at today's costs. 0 when halted.
float arrival_minutes(const World& world, const Unit& unit);

// What the panel of a unit of the player's side works out beyond the unit's own fields. Records
// are pointed at only when the panel shows them (a null pointer leaves their keys out).
struct UnitPanel {
    EngageFactors engage;
    int32_t crew = 0;            // the type's men at the unit's strength
    bool engaged = false;        // fired, hit or fired upon within the last 14 minutes
    double spot_range_km = 0.0;  // the type's spot range, shortened at night
    const GunInfo* gun = nullptr;  // the gun an indirect-fire type names, nullptr none
    int32_t command_delay = 0;

    const Group* group = nullptr;  // its group while that is valid and active
    const char* group_role = "";   // "leader", "in formation" or "detached"
    const Unit* superior = nullptr;
    int32_t superior_distance = 0;  // hexes
    int32_t superior_zone = 0;      // the superior's command zone, hexes
    bool commands = false;          // an HQ or its active group's leader: it has a zone of its own
    int32_t own_zone = 0;           // hexes
    int32_t command_link = 0;       // command_link towards the superior
    bool can_dismount = false;
    bool can_mount = false;
    const Unit* team = nullptr;     // its dismount team
    const Unit* carrier = nullptr;  // the carrier of a dismount team

    FireSupportLink fire;
    const Unit* battery = nullptr;  // the battery of the link
    const Unit* relay = nullptr;    // the relay of the link
    // A battery's own panel: the other live members of its force that call for fire, by link status.
    int32_t fire_direct = 0;
    int32_t fire_relayed = 0;
    int32_t fire_cut = 0;

    int32_t standoff_hexes = 0;
    bool standoff_pending = false;  // a pending stance changes the stand-off setting
    bool orderable = false;
    const Holding* holding = nullptr;        // a militia unit's holding
    const SupplyRoute* supply_route = nullptr;  // a supply column's route, when within the table
    std::string route_source;  // the route's source holding, "" none
    std::string route_dest;    // the route's destination holding, "the trains" for the trains

    const char* pending_kind = "";
    float arrival_minutes = 0.0f;  // while moving
    int32_t eta_minutes = 0;       // arrival_minutes truncated toward zero
};

UnitPanel unit_panel(const World& world, const Unit& unit);

// --- Order of battle ---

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
