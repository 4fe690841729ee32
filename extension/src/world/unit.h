#pragma once
// One unit of any side; its index in the world's unit table is its id. A unit stays in the table
// until the whole table is replaced (new map, set-up, loaded save): in play it is only marked dead
// or removed, so every stored id stays valid.
//
// The defaults below are the values of a new unit; `new_unit` fills the fields that depend on the
// caller. Every place that makes a unit (placement, dismount teams, militia, the sandbox) starts
// from `new_unit` and then sets what its own rules say.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "map/hex.h"
#include "map/terrain_rules.h"
#include "world/supply_route.h"
#include "world/waypoint.h"

namespace quarn {

enum class Side : uint8_t {
    Company = 0,
    Hostile = 1,
    Rival = 2,  // only in the three-way scenario
};
inline constexpr int kSides = 3;

// The player's side: the one whose units take the player's orders and whose views the engine shows.
inline constexpr Side kPlayerSide = Side::Company;

// Index of a side in the per-side arrays; a byte out of range reads as side 0.
inline constexpr size_t side_index(Side s) { return size_t(s) < size_t(kSides) ? size_t(s) : 0; }
// The player's side's entry in the per-side arrays: what the views may show.
inline constexpr size_t kPlayerIndex = side_index(kPlayerSide);

enum class UnitType : uint8_t {
    HQ = 0,
    TankPlt = 1,
    MechPlt = 2,
    RiflePlt = 3,
    ReconSect = 4,
    ArtyBty = 5,
    SupplyCol = 6,
};
inline constexpr int kUnitTypes = 7;
// No unit the game makes has more elements; a save claiming more is refused, since fire draws per
// element every minute.
inline constexpr int32_t kMaxElements = 1000;

enum class OrderKind : uint8_t {
    Hold = 0,
    Move = 1,
    FallBack = 2,
    Regroup = 3,
    RestResupply = 4,
    Dismount = 5,
    MountUp = 6,
    RejoinTeam = 7,
};

// Rules of engagement.
enum class Roe : uint8_t {
    FireAtWill = 0,
    ReturnFire = 1,  // only when fired upon in the last 5 minutes
    HoldFire = 2,
};

// The losses at which a unit falls back on its own.
enum class BreakContact : uint8_t {
    HeavyLosses = 0,
    LightLosses = 1,
    Never = 2,
};

enum class Zone : uint8_t {
    Cold = 0,
    Warm = 1,
    Hot = 2,
};

// Why a route is paused.
inline constexpr uint8_t kRouteNotPaused = 0;
inline constexpr uint8_t kRouteEnemyAhead = 1;
inline constexpr uint8_t kRouteStandoff = 2;

// Stand-off setting bytes beside 0 (none) and 1..20 hexes.
inline constexpr uint8_t kStandoffWeaponRange = 254;
inline constexpr uint8_t kStandoffWorldDefault = 255;  // also "nothing pending" in pending_standoff

// `last_seen` of a side that has never seen the unit: long enough ago for every memory window.
inline constexpr int64_t kNeverSeen = -100000;

// A row of the unit-type table.
struct UnitTypeInfo {
    const char* name;
    int32_t mobility;           // Mobility
    int32_t spot_range;         // hexes
    int32_t weapon_range;       // hexes
    float firepower;
    float anti_armour;          // factor
    bool armoured;
    bool indirect;              // fires indirectly
    int32_t cycle_min;          // minutes between shots
    float fuel_per_hex;         // percent of a full tank a hex
    float fuel_l;               // litres for a full tank
    float ammo_t;               // tonnes for a full load
    int32_t men;
    int32_t shots_per_element;
    float ammo_per_shot;        // percent of the load; 0 means the fire rules' default
};

extern const UnitTypeInfo unit_type_table[kUnitTypes];

// The row of a type byte; a byte above 6 reads row 0.
const UnitTypeInfo& unit_type_info(uint8_t type);
inline const UnitTypeInfo& unit_type_info(UnitType type) { return unit_type_info(uint8_t(type)); }

// Elements of a type when its equipment text gives no number; 2 above 6.
int32_t default_elements(uint8_t type);

// The factors that lengthen target acquisition and the fire cycle, with their product.
struct EngageFactors {
    float base = 1.0f;  // acquire base, minutes
    int32_t cycle = 3;  // minutes
    float readiness = 1.0f;
    float morale = 1.0f;
    float ammo = 1.0f;
    float supp = 1.0f;
    float night = 1.0f;
    float engage = 1.0f;       // product of the factors
    float acquire_min = 1.0f;  // minutes
    float cycle_min = 3.0f;    // minutes
};

// A unit's link to its force's artillery.
struct FireSupportLink {
    int8_t role = -1;      // -1 none, 0 the unit is a battery, 1 an observer (HQ, Recon Sect), 2 any other
    uint8_t status = 0;    // 0 cut, 1 through a relay, 2 direct
    int32_t battery = -1;  // the battery that would fire for the unit
    int32_t relay = -1;    // the unit that passes the call on
    int32_t distance = 0;  // hexes to the relay when there is one, else to the battery
};

// Artillery catalogue row; the full name starts with the calibre in millimetres.
struct GunInfo {
    const char* designation;
    const char* full_name;
    float range_km;
};

// Infantry carrier catalogue row.
struct ApcInfo {
    const char* name;
    int32_t men;  // men one vehicle carries
};

inline constexpr int kGunCount = 47;
inline constexpr int kApcCount = 26;
extern const GunInfo gun_catalogue[kGunCount];
extern const ApcInfo apc_catalogue[kApcCount];

// First catalogue row, in table order, whose text occurs in `text` as a whole word (not next to an
// ASCII letter or digit on either side); nullptr when none does.
const GunInfo* find_gun(const std::string& text);
const ApcInfo* find_apc(const std::string& text);

// Radio range in hexes: a set carried on foot reaches less far.
inline constexpr int32_t kRadioRangeOnFoot = 12;
inline constexpr int32_t kRadioRangeMounted = 40;
inline int32_t radio_range_of(bool on_foot) { return on_foot ? kRadioRangeOnFoot : kRadioRangeMounted; }
// Reach of the radio link between two units: the shorter of their ranges.
inline int32_t radio_link(int32_t range_a, int32_t range_b) { return range_a < range_b ? range_a : range_b; }

struct Unit {
    int32_t id = 0;
    Side side = Side::Company;
    UnitType type = UnitType::HQ;  // a loaded value above 6 reads as row 0 of the type table
    std::string name;
    std::string equipment;  // vehicles or guns; read for element count, gun and carrier
    int32_t formation = 0;
    int32_t slot = 0;  // place in the formation's member list at creation

    // Position, path and route. clear_route resets the route and its progress as one; stop_path
    // (world/movement.cpp) takes the unit off its path.
    HexCoord hex;
    HexCoord prev_hex;     // the hex left with the last step
    HexCoord destination;  // goal of the current path, its own hex when none
    std::vector<int32_t> path;     // cell indices from the first step to the goal
    std::vector<Waypoint> route;   // at most 16
    int32_t wp_index = 0;
    int64_t halt_until = -1;       // minute
    bool halted_at_waypoint = false;
    uint8_t route_paused = kRouteNotPaused;
    HexCoord blocking_hex;         // where the enemy stood that paused the route
    int64_t recheck_at = 0;        // minute a paused route is tried again
    int64_t last_adjust = -100000; // minute of the last route adjustment
    int32_t adjust_count = 0;      // adjustments in the current 30-minute window
    uint64_t path_index = 0;       // next path cell; at or past the end the unit is halted
    float step_progress = 0.0f;    // minutes spent on the current step
    float step_cost = 1.0f;        // minutes the current step takes

    // Orders. pending .. pending_adjust are the single pending order, replaced whole by each
    // accepted order and made current by apply_pending_orders when due.
    OrderKind order = OrderKind::Hold;
    bool pending = false;
    OrderKind pending_kind = OrderKind::Hold;
    HexCoord pending_target;
    int64_t issued_at = 0;  // minute
    int64_t due_at = 0;     // minute
    MoveMode pending_mode = MoveMode::Hasty;
    std::vector<Waypoint> pending_route;
    bool pending_adjust = false;  // the pending route only adjusts the current one
    MoveMode move_mode = MoveMode::Hasty;

    // Stance: the pending stance travels like an order (stance_pending .. pending_standoff).
    Roe roe = Roe::FireAtWill;
    BreakContact break_contact = BreakContact::HeavyLosses;
    bool stance_pending = false;
    uint8_t pending_roe = 0;
    uint8_t pending_break_contact = 0;
    int64_t stance_due = 0;  // minute
    uint8_t pending_standoff = kStandoffWorldDefault;  // 255 none pending
    bool resting = false;
    int64_t last_fired_upon = -1000;  // minute

    // Strength and fire.
    int32_t elements_max = 0;
    int32_t elements_active = 0;
    int32_t target = -1;  // unit aimed at or fired on
    uint8_t standoff_setting = kStandoffWorldDefault;  // 255 world default, 254 weapon range, 0..20 hexes
    int64_t standoff_check_at = 0;  // minute of the next pull-back check
    int32_t group = -1;
    bool in_formation = false;  // follows its group leader in formation
    bool waiting = false;       // a group leader waits for its members this tick; not saved
    float strength = 100.0f;    // percent
    float morale = 65.0f;       // 0..90; company units start at 75
    float fuel = 100.0f;        // percent of a full tank
    float ammo = 100.0f;        // percent of a full load
    float readiness = 100.0f;   // 20..100
    Zone zone = Zone::Cold;
    int64_t hot_until = -1;     // minute until which it is Hot
    int32_t fire_cooldown = 0;  // minutes until it may act again in the fire phase
    int64_t last_fired = -1000;  // minute
    int64_t last_hit = -1000;    // minute
    int32_t last_target = -1;
    float suppression = 0.0f;        // 0..100
    int64_t suppression_hold = -1;   // minute before which suppression does not fade
    bool pinned = false;
    int64_t firing_since = -1;   // minute a battery began firing at its position
    int32_t displace_after = 0;  // minutes a battery fires at one position before it displaces
    bool alive = true;           // false once destroyed, removed, or while a team rides aboard
    bool removed = false;        // taken off the map in the sandbox; never alive again
    bool out_of_fuel_reported = false;

    // Mounting.
    int32_t carrier = -1;  // on a dismount team, its carrier
    int32_t team = -1;     // on a carrier, its dismount team
    bool aboard = false;
    bool mounting = false;   // a team walks back to board
    int64_t board_at = -1;   // minute a mounting team boards
    int32_t squad_men = 0;

    // Militia and convoys.
    bool militia = false;
    int32_t holding = -1;        // holding of a militia unit
    ConvoyState convoy_state = ConvoyState::WithTrains;  // of a supply column
    int32_t convoy_route = -1;   // supply route it works
    double cargo_l = 0.0;        // diesel aboard, litres
    double cargo_t = 0.0;        // ammunition aboard, tonnes
    double cargo_kg = 0.0;       // food aboard
    int64_t convoy_timer = -1;   // minute of the next convoy action
    int64_t loaded_at = -1;      // minute the cargo was loaded

    // Sightings by observing side (side_index): written by spotting, blocked moves and direct fire,
    // read back through the memory windows of world/spotting.h.
    std::array<int64_t, kSides> visible_until = {-1, -1, -1};             // side sees it while now is before
    std::array<int64_t, kSides> last_seen = {kNeverSeen, kNeverSeen, kNeverSeen};  // minute that side last saw it
    std::array<HexCoord, kSides> last_known = {};                         // where that side last saw it

    int64_t ai_next = 0;  // minute of its next hostile-AI decision

    const UnitTypeInfo& info() const { return unit_type_info(type); }
    // At or past the end of its path.
    bool halted() const { return path_index >= path.size(); }
    bool moving() const { return !halted(); }
    // Its type walks: it needs no fuel, and its radio reaches less far.
    bool on_foot() const { return info().mobility == kOnFoot; }
    // The unit-type table's name of its type ("HQ" for a type byte above 6).
    const char* type_name() const { return info().name; }
    // The route still has a waypoint to reach.
    bool has_waypoint_left() const { return wp_index >= 0 && size_t(wp_index) < route.size(); }

    // Elements from the equipment text.
    int32_t count_elements() const;
    // Hexes; a gun from the catalogue sets the range of an indirect-fire type.
    int32_t weapon_range() const;
    // Suppressive weight of one element.
    float fire_weight() const;
    // Builds up suppression towards 100 and holds it at least until `until`.
    void add_suppression(int64_t until, float intensity);
    // radio_range_of its type's mobility.
    int32_t radio_range() const;
    // A new route lies close enough to what is left of the current one to travel as an adjustment
    // (defined with the orders, world/orders.cpp).
    bool is_route_adjustment(const std::vector<Waypoint>& waypoints) const;
    // Drops the route and everything that tracks progress along it.
    void clear_route() {
        route.clear();
        wp_index = 0;
        halt_until = -1;
        halted_at_waypoint = false;
        route_paused = kRouteNotPaused;
    }
};

// A unit with the values of a new unit: the defaults above, the given identity and hex (also its
// previous hex, destination and every side's last known hex), morale 75 for the company and 65
// otherwise, and its elements counted from the equipment. `ai_next` is left to the caller.
Unit new_unit(int32_t id, int32_t formation, int32_t slot, Side side, UnitType type, std::string name,
              std::string equipment, HexCoord hex);

}  // namespace quarn
