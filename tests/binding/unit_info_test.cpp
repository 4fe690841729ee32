// The unit panel as scripts read it: which keys each kind of unit shows, what the player's side may
// know of another side's unit, the values the panel works out itself (crew, arrival, fire-support
// counts, names of every table, also for bytes outside them) and the route arrays it hands out in
// the keys the route reader takes back.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "binding_fixture.h"
#include "support/test_world.h"
#include "world/check.h"

namespace quarn_test {
namespace {

using godot::Array;
using godot::Dictionary;
using godot::PackedVector2Array;
using godot::String;
using godot::Variant;
using godot::Vector2;
using godot::Vector2i;
using quarn::HexCoord;
using quarn::OrderKind;
using quarn::Side;
using quarn::UnitType;

using Keys = std::vector<std::string>;

// Joins the key groups in the given order into one list, matching how the panel appends its keys.
Keys cat(std::initializer_list<Keys> parts) {
    Keys out;
    for (const Keys& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The key groups of the panel, in their order.
const Keys kHead = {"id", "side", "alive", "type", "type_name", "mobility"};
// These are the only keys after the head for another side's unit, and only once it has been seen.
const Keys kForeign = {"name", "seen", "last_seen_minutes_ago", "location"};
// Every company unit's panel carries this group straight after the head.
const Keys kFighting = {"name", "formation", "formation_id", "crew", "equipment", "strength", "elements_active",
                        "elements_max", "acquire_min", "cycle_min", "engage_factor", "engage_readiness",
                        "engage_morale", "engage_ammo", "engage_supp", "suppression", "pinned", "engage_night",
                        "element_noun", "morale", "fuel", "ammo", "readiness", "zone", "engaged", "location", "hex",
                        "spot_range_km", "weapon_range_km"};
// Only for indirect-fire types whose equipment names a known gun.
const Keys kGun = {"gun_name", "gun_range_km"};
const Keys kStance = {"order", "mode", "mode_name", "roe", "roe_name", "break_contact", "break_contact_name",
                      "resting", "stance_pending"};
// Appended after the stance keys only while a stance change is pending.
const Keys kStancePending = {"stance_in", "pending_roe", "pending_break_contact"};
const Keys kDelay = {"command_delay", "group_id"};
// Present only when the unit has a superior.
const Keys kSuperior = {"hq_name", "hq_dist_km", "hq_zone_km", "in_zone"};
const Keys kOwnZone = {"own_zone_km"};
const Keys kLink = {"command_link", "can_dismount", "can_mount"};
// For a unit with a dismount team. The next group follows only while the team is out and alive.
const Keys kTeam = {"squads_max", "squad_men", "squads_aboard", "squads_out"};
const Keys kTeamOut = {"squads_name", "squads_km", "squads_count", "squads_mounting"};
const Keys kCarrier = {"carrier_id", "carrier_name", "carrier_alive", "carrier_km", "carrier_vehicles", "mounting"};
const Keys kRadio = {"radio_km", "fs_role", "fs_status"};
const Keys kFsBattery = {"fs_battery", "fs_battery_km"};
const Keys kFsVia = {"fs_via", "fs_via_km"};
const Keys kFsRelayMin = {"fs_relay_min"};
const Keys kFsCounts = {"fs_direct_count", "fs_relay_count", "fs_cut_count"};
// Every company unit carries the standoff keys. "pending_standoff" follows only while a stance
// change is pending.
const Keys kStandoff = {"standoff_setting", "standoff_hexes", "standoff_pending"};
const Keys kPendingStandoff = {"pending_standoff"};
const Keys kOrderable = {"orderable"};
const Keys kHolding = {"holding"};
const Keys kConvoy = {"convoy_state", "convoy_state_name", "convoy_route", "cargo_l", "cargo_t", "cargo_kg",
                      "cargo_tonnes", "capacity_t"};
// Only for a supply column whose route index falls inside the route table.
const Keys kRouteNames = {"route_source", "route_dest"};
const Keys kPendingFlags = {"militia", "pending"};
// Present only while an order is pending. The route and adjust keys apply to a pending move alone.
const Keys kPending = {"pending_kind", "pending_in", "pending_target", "pending_route", "pending_adjust"};
const Keys kRoute = {"route", "wp_index", "route_paused"};
// Present only while the unit still has path cells ahead of it.
const Keys kMoving = {"eta_minutes", "route_km"};
const Keys kPath = {"path"};

// A unit that calls for fire through a relay: the battery named, the relay named.
const Keys kRelayed = cat({kFsBattery, kFsVia, kFsRelayMin});

class UnitInfo : public WorldMethods {
protected:
    // Asks the binding for one unit's panel, by unit id.
    Dictionary info(int32_t id) { return call(o, "get_unit_info", {id}); }
    // The map's storage index for a hex, the form the unit paths hold.
    int32_t cell(HexCoord h) const { return w->map.cell_index(h); }
    // A supply route from holding 0 to the trains, worked by the column.
    void give_supply_route(int32_t column) {
        quarn::SupplyRoute route;
        route.active = true;
        route.source = 0;
        route.dest = -1;
        route.convoy = column;
        w->supply_routes.push_back(route);
        unit(column).convoy_route = int32_t(w->supply_routes.size()) - 1;
    }
};

// Sets up one unit of each shape the panel tells apart, then checks each panel's keys in order,
// followed by a few values the setup fixes.
TEST_F(UnitInfo, each_kind_of_unit_shows_exactly_its_keys) {
    // A settlement and a holding at (40, 40) give a location name for the seen hostile and a
    // source name for the column's route.
    w->map.settlements.push_back(quarn::Settlement{"Korin", {40, 40}, 2000, 1});
    w->holdings.push_back(quarn::Holding{});
    w->holdings[0].name = "Korin";
    w->holdings[0].centre = {40, 40};
    w->holdings[0].owner = 0;

    const int32_t hq = add(Side::Company, UnitType::HQ, {20, 20}, "Quarn HQ", "2x UAZ-469");
    const int32_t tank = add(Side::Company, UnitType::TankPlt, {24, 20}, "1st Tank", "4x T-55A");
    const int32_t carrier = add(Side::Company, UnitType::MechPlt, {21, 22}, "1st Mech", "3x BMP-1");
    // Adds the carrier's dismount team, whose id the carrier then holds in its team field.
    w->add_dismounts(carrier);
    const int32_t aboard = unit(carrier).team;
    const int32_t carrier2 = add(Side::Company, UnitType::MechPlt, {19, 22}, "2nd Mech", "3x BMP-1");
    w->add_dismounts(carrier2);
    const int32_t on_foot = unit(carrier2).team;
    // Dismounts the second carrier's team, so that team is alive and on foot and the carrier shows
    // the team-out keys.
    w->execute_dismount(unit(carrier2));
    const int32_t column = add(Side::Company, UnitType::SupplyCol, {18, 20}, "Supply Col", "6x Ural-375");
    const int32_t battery = add(Side::Company, UnitType::ArtyBty, {22, 18}, "Battery", "4x 2S1 Gvozdika");
    const int32_t militia = add(Side::Company, UnitType::RiflePlt, {20, 24}, "Korin Militia", "2 squads");
    unit(militia).militia = true;
    unit(militia).holding = 0;
    const int32_t ordered = add(Side::Company, UnitType::TankPlt, {25, 21}, "2nd Tank", "4x T-55A");
    const int32_t seen = add(Side::Hostile, UnitType::TankPlt, {40, 40}, "7G 1st Tank", "3x T-72M");
    // Visible until two minutes from now, so the hostile counts as seen at this minute.
    unit(seen).visible_until[0] = w->minute + 2;
    unit(seen).last_seen[0] = w->minute;
    unit(seen).last_known[0] = {40, 40};
    // No sighting is set for this one, so it has no panel at all.
    const int32_t never = add(Side::Hostile, UnitType::RiflePlt, {50, 50}, "7G 1st Rifles");

    give_supply_route(column);
    unit(column).convoy_state = quarn::ConvoyState::ToSource;
    // Starting paths makes both units move, so their panels gain the arrival keys.
    w->start_path(unit(column), {38, 40}, OrderKind::Move, false);
    w->start_path(unit(carrier), {30, 22}, OrderKind::Move, false);
    ASSERT_FALSE(unit(column).halted());
    ASSERT_FALSE(unit(carrier).halted());
    // The order and the stance change each return a positive delay, which leaves this tank with a
    // pending move and a pending stance.
    ASSERT_GT(int64_t(call(o, "order_move", {ordered, Vector2i(30, 30), 1})), 0);
    ASSERT_GT(int64_t(call(o, "set_stance", {ordered, 1, 2})), 0);
    // The world is rebuilt and checked as consistent before any panel is read, so a failure points
    // at the panel and not the setup.
    w->rebuild_buckets();
    ASSERT_EQ(quarn::check_world(*w), "");

    // A unit of the company that calls for fire through a relay and answers to the HQ.
    const Keys command = cat({kDelay, kSuperior, kLink});
    struct Case {
        const char* name;
        int32_t id;
        Keys keys;
    };
    const Case cases[] = {
        {"seen hostile", seen, cat({kHead, kForeign})},
        {"never-seen hostile", never, {}},
        {"headquarters", hq,
         cat({kHead, kFighting, kStance, kDelay, kOwnZone, kLink, kRadio, kFsBattery, kFsRelayMin, kStandoff,
              kOrderable, kPendingFlags, kRoute, kPath})},
        {"halted tank", tank,
         cat({kHead, kFighting, kStance, command, kRadio, kRelayed, kStandoff, kOrderable, kPendingFlags, kRoute,
              kPath})},
        {"moving carrier with its team aboard", carrier,
         cat({kHead, kFighting, kStance, command, kTeam, kRadio, kRelayed, kStandoff, kOrderable, kPendingFlags,
              kRoute, kMoving, kPath})},
        {"carrier with its team out", carrier2,
         cat({kHead, kFighting, kStance, command, kTeam, kTeamOut, kRadio, kRelayed, kStandoff, kOrderable,
              kPendingFlags, kRoute, kPath})},
        {"team on foot", on_foot,
         cat({kHead, kFighting, kStance, command, kCarrier, kRadio, kRelayed, kStandoff, kOrderable, kPendingFlags,
              kRoute, kPath})},
        {"team aboard", aboard,
         cat({kHead, kFighting, kStance, command, kCarrier, {"radio_km", "fs_role"}, kStandoff, kOrderable,
              kPendingFlags, kRoute, kPath})},
        {"supply column on a route", column,
         cat({kHead, kFighting, kStance, command, kRadio, kRelayed, kStandoff, kOrderable, kConvoy, kRouteNames,
              kPendingFlags, kRoute, kMoving, kPath})},
        {"battery", battery,
         cat({kHead, kFighting, kGun, kStance, command, kRadio, kFsBattery, kFsRelayMin, kFsCounts, kStandoff,
              kOrderable, kPendingFlags, kRoute, kPath})},
        {"militia", militia,
         cat({kHead, kFighting, kStance, command, kRadio, kRelayed, kStandoff, kOrderable, kHolding, kPendingFlags,
              kRoute, kPath})},
        {"tank with a pending move and stance", ordered,
         cat({kHead, kFighting, kStance, kStancePending, command, kRadio, kRelayed, kStandoff, kPendingStandoff,
              kOrderable, kPendingFlags, kPending, kRoute, kPath})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys_of(info(c.id)), c.keys);
    }

    Dictionary h = info(seen);
    // A foreign unit is named by side and type, never by its own name.
    EXPECT_EQ(String(h["name"]), String("Hostile Tank Plt"));
    EXPECT_TRUE(bool(h["seen"]));
    EXPECT_EQ(String(h["location"]), String("in Korin"));
    Dictionary c = info(column);
    EXPECT_EQ(String(c["route_source"]), String("Korin"));
    EXPECT_EQ(String(c["route_dest"]), String("the trains"));
    EXPECT_EQ(String(c["convoy_state_name"]), String("To the source"));
    EXPECT_FALSE(bool(c["orderable"]));
    // Capacity is 4.5 t for each active element; the column has six.
    EXPECT_DOUBLE_EQ(double(c["capacity_t"]), 6 * 4.5);
    Dictionary m = info(carrier);
    EXPECT_EQ(int64_t(m["squads_aboard"]), 3);
    EXPECT_FALSE(bool(m["squads_out"]));
    const PackedVector2Array path = m["path"];
    // The path has one entry more than the unit's path cells, because its own hex comes first.
    EXPECT_EQ(path.size(), int64_t(unit(carrier).path.size()) + 1);  // its own hex first
    EXPECT_EQ(path[0], centre_of({21, 22}));
    EXPECT_EQ(path[path.size() - 1], centre_of({30, 22}));
    Dictionary t = info(on_foot);
    EXPECT_EQ(int64_t(t["carrier_id"]), carrier2);
    EXPECT_TRUE(bool(t["carrier_alive"]));
    Dictionary p = info(ordered);
    // order_move's last argument, 1, is road march, and a pending move is named by its mode.
    EXPECT_EQ(String(p["pending_kind"]), String("Road march"));
    EXPECT_EQ(p["pending_target"], Variant(centre_of({30, 30})));
    // set_stance's two arguments come back as the pending rules of engagement and the pending
    // break-contact setting.
    EXPECT_EQ(int64_t(p["pending_roe"]), 1);
    EXPECT_EQ(int64_t(p["pending_break_contact"]), 2);
}

// A rival's unit needs a sighting before it gets a panel. Revealing hostiles counts only in
// sandbox mode.
TEST_F(UnitInfo, another_sides_unit_is_described_only_once_seen) {
    w->map.settlements.push_back(quarn::Settlement{"Korin", {40, 40}, 2000, 1});
    quarn::Formation rival;
    rival.name = "Free Corps";
    rival.side = Side::Rival;
    w->formations.push_back(rival);
    const int32_t id = add(Side::Rival, UnitType::ReconSect, {10, 50}, "Free Corps Recon");
    ASSERT_GE(id, 0);
    w->minute = 1000;
    // An unseen unit gives the same empty panel as an id below zero or past the end of the table.
    EXPECT_EQ(keys_of(info(id)), Keys{});  // never seen: as for an id outside the table
    EXPECT_EQ(keys_of(info(-1)), Keys{});
    EXPECT_EQ(keys_of(info(int32_t(w->units.size()))), Keys{});
    call(o, "set_reveal_hostiles", {true});
    EXPECT_EQ(keys_of(info(id)), Keys{});  // revealing needs the sandbox as well
    w->sandbox = true;
    EXPECT_EQ(keys_of(info(id)), cat({kHead, kForeign}));
    call(o, "set_reveal_hostiles", {false});
    EXPECT_EQ(keys_of(info(id)), Keys{});

    // Seen 500 minutes ago at Korin and lost since: the old sighting, not where it is now.
    unit(id).last_seen[0] = 500;
    unit(id).last_known[0] = {40, 40};
    unit(id).alive = false;  // a destroyed unit is still described
    Dictionary d = info(id);
    EXPECT_EQ(keys_of(d), cat({kHead, kForeign}));
    EXPECT_FALSE(bool(d["alive"]));
    EXPECT_EQ(String(d["name"]), String("Hostile Recon Sect"));  // "Hostile" for the rival too
    EXPECT_FALSE(bool(d["seen"]));
    EXPECT_EQ(int64_t(d["last_seen_minutes_ago"]), 500);
    EXPECT_EQ(String(d["location"]), String("in Korin"));
    EXPECT_EQ(int64_t(d["mobility"]), 1);
}

// Crew, spotting range, command distance and the engaged flag are worked out by the panel, not
// copied from the unit.
TEST_F(UnitInfo, the_panel_works_out_crew_fighting_range_and_command) {
    const int32_t hq = add(Side::Company, UnitType::HQ, {20, 20}, "Quarn HQ");
    const int32_t tank = add(Side::Company, UnitType::TankPlt, {24, 20}, "1st Tank", "4x T-55A");
    quarn::Unit& u = unit(tank);
    u.strength = 53.125f;  // 16 men x 0.53125 = 8.5, rounded away from zero
    u.zone = quarn::Zone::Hot;
    // Hour 22 is past 20, so it is night, and the spotting range of 8 hexes at 0.5 km each is cut
    // to 0.35 of itself.
    w->minute = 22 * 60;  // night
    Dictionary d = info(tank);
    EXPECT_EQ(int64_t(d["crew"]), 9);
    EXPECT_EQ(String(d["zone"]), String("Hot"));
    EXPECT_EQ(String(d["element_noun"]), String("vehicles"));
    EXPECT_DOUBLE_EQ(double(d["spot_range_km"]), 8 * 0.5 * 0.35);
    EXPECT_DOUBLE_EQ(double(d["weapon_range_km"]), 2.5);
    EXPECT_DOUBLE_EQ(double(d["radio_km"]), 20.0);
    EXPECT_EQ(String(d["hq_name"]), String("Quarn HQ"));
    // The tank is 4 hexes from the HQ, 2.0 km, inside the HQ's zone of 8 hexes, 4.0 km, so the
    // link is 1.
    EXPECT_DOUBLE_EQ(double(d["hq_dist_km"]), 2.0);
    EXPECT_DOUBLE_EQ(double(d["hq_zone_km"]), 4.0);
    EXPECT_TRUE(bool(d["in_zone"]));
    EXPECT_EQ(int64_t(d["command_link"]), 1);
    EXPECT_EQ(String(d["order"]), String("Holding"));
    // At noon the range goes back to a full 4.0 km. At 9 hexes the tank lies outside the zone, so
    // the link is 2 but still within radio range.
    u.strength = 46.875f;  // 7.5 men: 8
    u.hex = {29, 20};      // 9 hexes: outside the HQ's zone of 8
    w->minute = 12 * 60;
    d = info(tank);
    EXPECT_EQ(int64_t(d["crew"]), 8);
    EXPECT_DOUBLE_EQ(double(d["spot_range_km"]), 4.0);
    EXPECT_FALSE(bool(d["in_zone"]));
    EXPECT_EQ(int64_t(d["command_link"]), 2);
    EXPECT_EQ(int64_t(info(hq)["command_link"]), -1);  // an HQ outside a team answers to nobody

    // Engaged while any of the three minutes lies within the last 14.
    struct Case {
        int64_t fired, hit, fired_upon;
        bool engaged;
    };
    const int64_t now = w->minute;
    // Engagement includes the boundary: 14 minutes ago still counts, 15 does not, for each of the
    // three times on its own.
    const Case cases[] = {
        {now - 14, -1000, -1000, true}, {now - 15, -1000, -1000, false}, {-1000, now - 14, -1000, true},
        {-1000, now - 15, -1000, false}, {-1000, -1000, now - 14, true}, {-1000, -1000, now - 15, false},
    };
    for (const Case& c : cases) {
        u.last_fired = c.fired;
        u.last_hit = c.hit;
        u.last_fired_upon = c.fired_upon;
        EXPECT_EQ(bool(info(tank)["engaged"]), c.engaged) << c.fired << " " << c.hit << " " << c.fired_upon;
    }
}

// The panel's flag is the unit's own rule and leaves `alive` to its own key; the method that
// answers whether an order would be taken asks both.
TEST_F(UnitInfo, orderable_is_the_units_own_rule_whether_or_not_it_is_alive) {
    w->map.settlements.push_back(quarn::Settlement{"Korin", {40, 40}, 2000, 1});
    w->holdings.push_back(quarn::Holding{});
    w->holdings[0].name = "Korin";
    w->holdings[0].centre = {40, 40};
    w->holdings[0].owner = 0;
    add(Side::Company, UnitType::HQ, {20, 20}, "Quarn HQ");
    const int32_t tank = add(Side::Company, UnitType::TankPlt, {24, 20}, "1st Tank");
    const int32_t lost = add(Side::Company, UnitType::TankPlt, {26, 20}, "2nd Tank");
    unit(lost).alive = false;
    const int32_t carrier = add(Side::Company, UnitType::MechPlt, {21, 22}, "1st Mech");
    w->add_dismounts(carrier);
    const int32_t aboard = unit(carrier).team;
    // A freshly added team rides aboard and is not alive.
    ASSERT_FALSE(unit(aboard).alive);
    const int32_t militia = add(Side::Company, UnitType::RiflePlt, {20, 24}, "Korin Militia");
    unit(militia).militia = true;
    unit(militia).holding = 0;
    const int32_t free_column = add(Side::Company, UnitType::SupplyCol, {18, 20}, "Supply Col");
    const int32_t working = add(Side::Company, UnitType::SupplyCol, {18, 22}, "Supply Col 2");
    // A column that works a route is not orderable, while a free column is.
    give_supply_route(working);

    struct Case {
        const char* name;
        int32_t id;
        bool alive, panel, method;
    };
    // A destroyed unit and a team aboard keep a true panel flag, but is_orderable refuses them. A
    // militia and a column working a route are refused by both.
    const Case cases[] = {
        {"live tank", tank, true, true, true},
        {"destroyed tank", lost, false, true, false},
        {"team aboard its carrier", aboard, false, true, false},
        {"militia", militia, true, false, false},
        {"free supply column", free_column, true, true, true},
        {"supply column working a route", working, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary d = info(c.id);
        EXPECT_EQ(bool(d["alive"]), c.alive);
        EXPECT_EQ(bool(d["orderable"]), c.panel);
        EXPECT_EQ(bool(call(o, "is_orderable", {c.id})), c.method);
    }
}

// --- A second reading of the panel, from its rules alone, compared over many unit states ---

// The type each key is handed out as.
const std::map<std::string, Variant::Type>& key_types() {
    // Built once on first use. Every key the panel may hand out must appear here, or the
    // randomised test fails on the missing key.
    static const std::map<std::string, Variant::Type> types = [] {
        std::map<std::string, Variant::Type> t;
        const auto put = [&](Variant::Type type, std::initializer_list<const char*> keys) {
            for (const char* k : keys) t[k] = type;
        };
        put(Variant::INT, {"id", "side", "type", "mobility", "last_seen_minutes_ago", "formation_id", "crew",
                           "elements_active", "elements_max", "mode", "roe", "break_contact", "stance_in",
                           "pending_roe", "pending_break_contact", "command_delay", "group_id", "group_color",
                           "group_leader", "group_shape", "command_link", "squads_max", "squad_men", "squads_aboard",
                           "squads_count", "carrier_id", "carrier_vehicles", "fs_role", "fs_status", "fs_relay_min",
                           "fs_direct_count", "fs_relay_count", "fs_cut_count", "standoff_setting", "standoff_hexes",
                           "pending_standoff", "holding", "convoy_state", "convoy_route", "pending_in", "wp_index",
                           "route_halt_in", "eta_minutes"});
        put(Variant::FLOAT, {"strength", "acquire_min", "cycle_min", "engage_factor", "engage_readiness",
                             "engage_morale", "engage_ammo", "engage_supp", "suppression", "engage_night", "morale",
                             "fuel", "ammo", "readiness", "spot_range_km", "weapon_range_km", "gun_range_km",
                             "group_spacing_km", "hq_dist_km", "hq_zone_km", "own_zone_km", "squads_km", "carrier_km",
                             "radio_km", "fs_battery_km", "fs_via_km", "cargo_l", "cargo_t", "cargo_kg",
                             "cargo_tonnes", "capacity_t", "route_km"});
        put(Variant::BOOL, {"alive", "seen", "pinned", "engaged", "resting", "stance_pending", "in_zone",
                            "can_dismount", "can_mount", "squads_out", "squads_mounting", "carrier_alive", "mounting",
                            "standoff_pending", "orderable", "militia", "pending", "pending_adjust"});
        put(Variant::STRING, {"type_name", "name", "location", "formation", "equipment", "element_noun", "zone",
                              "gun_name", "order", "mode_name", "roe_name", "break_contact_name", "group_name",
                              "group_role", "group_shape_name", "hq_name", "squads_name", "carrier_name", "fs_battery",
                              "fs_via", "convoy_state_name", "route_source", "route_dest", "pending_kind",
                              "route_paused"});
        put(Variant::VECTOR2I, {"hex"});
        put(Variant::VECTOR2, {"pending_target"});
        put(Variant::ARRAY, {"pending_route", "route"});
        put(Variant::PACKED_VECTOR2_ARRAY, {"path"});
        return t;
    }();
    return types;
}

// Returns null for a negative group index, one past the table, or an inactive group, so none of
// these cases shows team keys.
const quarn::Group* active_group_of(const quarn::World& w, const quarn::Unit& u) {
    if (u.group < 0 || size_t(u.group) >= w.groups.size() || !w.groups[size_t(u.group)].active) return nullptr;
    return &w.groups[size_t(u.group)];
}

// A unit counts as moving while its path index has not reached the end of its path.
bool model_moving(const quarn::Unit& u) { return u.path_index < u.path.size(); }

// A hex centre in map metres, worked out in double precision and handed out in single.
Vector2 model_centre(HexCoord h) {
    // Odd rows are shifted half a hex east. For example, (1, 1) lies at x = 1.5 x 500 + 250 =
    // 1000.
    const double x = (double(h.row & 1) * 0.5 + h.col) * 500.0 + 250.0;
    const double y = h.row * 433.01270189221935 + 288.6751345948129;
    return Vector2(float(x), float(y));
}

// A route array entry by entry: the waypoints from `first` on, each with its hex's centre.
void expect_route_array(const Array& got, const std::vector<quarn::Waypoint>& route, size_t first) {
    // A start index at or past the end gives an empty array.
    ASSERT_EQ(size_t(got.size()), first < route.size() ? route.size() - first : 0);
    for (size_t i = first; i < route.size(); ++i) {
        Dictionary e = got[int64_t(i - first)];
        const quarn::Waypoint& wp = route[i];
        EXPECT_EQ(e["hex"], Variant(Vector2i(wp.hex.col, wp.hex.row)));
        EXPECT_EQ(e["pos"], Variant(model_centre(wp.hex)));
        EXPECT_EQ(int64_t(e["mode"]), int64_t(wp.mode));
        EXPECT_EQ(int64_t(e["halt"]), int64_t(wp.halt));
        EXPECT_EQ(int64_t(e["shape"]), int64_t(wp.shape));
    }
}

// The link towards the superior: -1 for an HQ unless it follows a team leader, 0 without a superior.
int32_t model_command_link(const quarn::World& w, const quarn::Unit& u, int32_t superior) {
    const quarn::Group* g = active_group_of(w, u);
    if (u.type == UnitType::HQ && (g == nullptr || g->leader == u.id)) return -1;
    if (superior < 0) return 0;
    const int32_t d = quarn::hex_distance(u.hex, w.units[size_t(superior)].hex);
    if (u.radio_range() < d) return 3;
    if (w.command_zone(superior) < d) return 2;
    return 1;
}

// The keys a unit's panel holds, in order: each row under its own condition or that of the row above.
Keys model_keys(const quarn::World& w, const quarn::Unit& u, bool reveal) {
    Keys k = kHead;
    if (u.side != Side::Company) {
        // A last sighting at or below -100000 counts as never seen, unless hostiles are revealed
        // in sandbox mode.
        if (u.last_seen[0] <= -100000 && !(reveal && w.sandbox)) return {};
        return cat({k, kForeign});
    }
    k = cat({k, kFighting});
    // A gun shows only for an indirect-fire type whose equipment text names a known gun.
    if (quarn::unit_type_info(u.type).indirect && quarn::find_gun(u.equipment) != nullptr) k = cat({k, kGun});
    k = cat({k, kStance});
    if (u.stance_pending) k = cat({k, kStancePending});
    k = cat({k, kDelay});
    const quarn::Group* g = active_group_of(w, u);
    if (g != nullptr) {
        k = cat({k, {"group_name", "group_color", "group_leader", "group_role", "group_shape", "group_shape_name",
                     "group_spacing_km"}});
    }
    if (w.superior_of(u.id) != -1) k = cat({k, kSuperior});
    // An HQ always has its own zone, and so does any team leader, whatever its type.
    if (u.type == UnitType::HQ || (g != nullptr && g->leader == u.id)) k = cat({k, kOwnZone});
    k = cat({k, kLink});
    if (u.team >= 0) {
        k = cat({k, kTeam});
        // The team-out keys follow only while the team is alive, meaning on foot.
        if (w.units[size_t(u.team)].alive) k = cat({k, kTeamOut});
    }
    if (u.carrier >= 0) k = cat({k, kCarrier});
    // Every company unit shows its radio range and its fire-support role, even with no link.
    k = cat({k, {"radio_km", "fs_role"}});
    const quarn::FireSupportLink fs = w.fire_support_link(u.id);
    // Status and relay minutes come with any role. The battery and relay names come only when the
    // link has one. The force counts belong only to role 0, the battery itself.
    if (fs.role != -1) k = cat({k, {"fs_status"}});
    if (fs.battery != -1) k = cat({k, kFsBattery});
    if (fs.relay != -1) k = cat({k, kFsVia});
    if (fs.role != -1) k = cat({k, kFsRelayMin});
    if (fs.role == 0) k = cat({k, kFsCounts});
    k = cat({k, kStandoff});
    if (u.stance_pending) k = cat({k, kPendingStandoff});
    k = cat({k, kOrderable});
    // An out-of-range holding index gives no holding key.
    if (u.holding >= 0 && size_t(u.holding) < w.holdings.size()) k = cat({k, kHolding});
    if (u.type == UnitType::SupplyCol) {
        k = cat({k, kConvoy});
        if (u.convoy_route >= 0 && size_t(u.convoy_route) < w.supply_routes.size()) k = cat({k, kRouteNames});
    }
    k = cat({k, kPendingFlags});
    if (u.pending) {
        k = cat({k, {"pending_kind", "pending_in", "pending_target"}});
        if (u.pending_kind == OrderKind::Move) k = cat({k, {"pending_route", "pending_adjust"}});
    }
    k = cat({k, kRoute});
    // The halt countdown shows only while a waypoint remains, the unit halts at it, and the halt
    // ends strictly after now.
    if (u.wp_index < int64_t(u.route.size()) && u.halted_at_waypoint && u.halt_until > w.minute) {
        k = cat({k, {"route_halt_in"}});
    }
    if (model_moving(u)) k = cat({k, kMoving});
    return cat({k, kPath});
}

// What the panel works out itself, each from its rule: the keys that are there must hold these.
void expect_model_values(const quarn::World& w, const quarn::Unit& u, Dictionary d) {
    const int64_t now = w.minute;
    // Keeps the low 32 bits as a signed int and widens the result back, matching the 32-bit
    // integers the panel hands out.
    const auto low32 = [](int64_t v) { return int64_t(int32_t(uint32_t(uint64_t(v)))); };
    if (u.side != Side::Company) {
        EXPECT_EQ(bool(d["seen"]), now < u.visible_until[0]);
        // Both minutes are cut to 32 bits before subtracting. For example, now 1000 and a sighting
        // at 500 give 500.
        EXPECT_EQ(int64_t(d["last_seen_minutes_ago"]), low32(int64_t(uint32_t(now)) - int64_t(uint32_t(u.last_seen[0]))));
        EXPECT_EQ(String(d["name"]), String("Hostile ") + String(quarn::unit_type_info(u.type).name));
        return;
    }
    const quarn::UnitTypeInfo& info = quarn::unit_type_info(u.type);
    // Worked in float like the panel. lround sends halves away from zero, so 8.5 men become 9.
    const float men = float(info.men) * u.strength / 100.0f;
    EXPECT_EQ(int64_t(d["crew"]), int64_t(std::lround(men)));
    EXPECT_EQ(bool(d["engaged"]),
              now - u.last_fired <= 14 || now - u.last_hit <= 14 || now - u.last_fired_upon <= 14);
    // The double modulo keeps the hour of day between 0 and 23 even for negative minutes. Night is
    // before 05:00 or after 20:00.
    const int64_t hour = ((now % 1440) + 1440) % 1440 / 60;
    const bool night = hour < 5 || hour > 20;
    EXPECT_DOUBLE_EQ(double(d["spot_range_km"]), info.spot_range * 0.5 * (night ? 0.35 : 1.0));
    // A type byte outside the seven-row table reads "vehicles".
    static const char* const nouns[] = {"vehicles", "vehicles", "vehicles", "squads", "vehicles", "guns", "trucks"};
    EXPECT_EQ(String(d["element_noun"]), String(uint8_t(u.type) < 7 ? nouns[uint8_t(u.type)] : "vehicles"));
    // Any zone byte other than Warm or Hot reads as Cold, including bytes outside the enum.
    EXPECT_EQ(String(d["zone"]), String(u.zone == quarn::Zone::Warm ? "Warm" : u.zone == quarn::Zone::Hot ? "Hot" : "Cold"));
    static const char* const modes[] = {"Hasty", "Road march", "Deliberate", "Assault"};
    static const char* const roes[] = {"Fire at will", "Return fire", "Hold fire"};
    static const char* const breaks[] = {"Heavy losses", "Light losses", "Never"};
    static const char* const kinds[] = {"Hold", "Move", "Fall back", "Regroup", "Rest & resupply", "Dismount",
                                        "Mount up", "Rejoin team"};
    // Names are checked only for bytes inside their tables. Bytes outside them are checked
    // separately against fixed texts.
    if (uint8_t(u.move_mode) < 4) {
        EXPECT_EQ(String(d["mode_name"]), String(modes[uint8_t(u.move_mode)]));
    }
    if (uint8_t(u.roe) < 3) {
        EXPECT_EQ(String(d["roe_name"]), String(roes[uint8_t(u.roe)]));
    }
    if (uint8_t(u.break_contact) < 3) {
        EXPECT_EQ(String(d["break_contact_name"]), String(breaks[uint8_t(u.break_contact)]));
    }
    if (u.stance_pending) {
        EXPECT_EQ(int64_t(d["stance_in"]), low32(u.stance_due - now));
    }

    const quarn::Group* g = active_group_of(w, u);
    // Without an active group the id reads -1, even when the unit's group field holds another
    // number.
    EXPECT_EQ(int64_t(d["group_id"]), g != nullptr ? u.group : -1);
    if (g != nullptr) {
        EXPECT_EQ(String(d["group_role"]),
                  String(g->leader == u.id ? "leader" : u.in_formation ? "in formation" : "detached"));
        // Group spacing is given in hexes of 0.5 km.
        EXPECT_DOUBLE_EQ(double(d["group_spacing_km"]), g->spacing * 0.5);
    }
    const int32_t superior = w.superior_of(u.id);
    if (superior != -1) {
        const int32_t dist = quarn::hex_distance(u.hex, w.units[size_t(superior)].hex);
        EXPECT_DOUBLE_EQ(double(d["hq_dist_km"]), dist * 0.5);
        // The zone includes its edge: a superior whose zone is exactly the distance still counts
        // as in zone.
        EXPECT_EQ(bool(d["in_zone"]), w.command_zone(superior) >= dist);
    }
    EXPECT_EQ(int64_t(d["command_link"]), model_command_link(w, u, superior));
    if (u.team >= 0) {
        const quarn::Unit& t = w.units[size_t(u.team)];
        // Squads count as aboard only while the team rides. Otherwise it is 0, whether the team is
        // on foot or lost.
        EXPECT_EQ(int64_t(d["squads_aboard"]), t.aboard ? t.elements_active : 0);
        EXPECT_EQ(bool(d["squads_out"]), t.alive);
        if (t.alive) {
            EXPECT_EQ(int64_t(d["squads_count"]), t.elements_active);
        }
    }

    const quarn::FireSupportLink fs = w.fire_support_link(u.id);
    if (fs.role == 0) {
        // Over the whole unit table, not the force's member list.
        int64_t direct = 0, relayed = 0, cut = 0;
        for (const quarn::Unit& m : w.units) {
            // Only living units of the same formation count, and never the battery itself.
            if (m.formation != u.formation || m.id == u.id || !m.alive) continue;
            const quarn::FireSupportLink l = w.fire_support_link(m.id);
            // Units with no link, and other batteries, are skipped. Status 2 counts as direct, 1
            // as relayed, and any other status as cut.
            if (l.role == -1 || l.role == 0) continue;
            (l.status == 2 ? direct : l.status == 1 ? relayed : cut) += 1;
        }
        EXPECT_EQ(int64_t(d["fs_direct_count"]), direct);
        EXPECT_EQ(int64_t(d["fs_relay_count"]), relayed);
        EXPECT_EQ(int64_t(d["fs_cut_count"]), cut);
    }
    EXPECT_EQ(bool(d["standoff_pending"]), u.stance_pending && u.pending_standoff != u.standoff_setting);
    if (u.type == UnitType::SupplyCol) {
        // The parts are summed in double, so a small tolerance is allowed.
        EXPECT_NEAR(double(d["cargo_tonnes"]), u.cargo_l / 1190.0 + u.cargo_t + u.cargo_kg / 1000.0, 1e-9);
        EXPECT_DOUBLE_EQ(double(d["capacity_t"]), u.elements_active * 4.5);
        if (u.convoy_route >= 0 && size_t(u.convoy_route) < w.supply_routes.size()) {
            const quarn::SupplyRoute& r = w.supply_routes[size_t(u.convoy_route)];
            // A route with no source, index below zero, names an empty string, and one with no
            // destination names "the trains".
            EXPECT_EQ(String(d["route_source"]),
                      String(r.source < 0 ? "" : w.holdings[size_t(r.source)].name.c_str()));
            EXPECT_EQ(String(d["route_dest"]),
                      String(r.dest < 0 ? "the trains" : w.holdings[size_t(r.dest)].name.c_str()));
        }
    }
    if (u.pending) {
        // A pending move in any mode but hasty is named by its mode, and a hasty one by the order
        // table as "Move". Bytes outside either table are checked separately against a fixed text.
        const bool mode_named = u.pending_kind == OrderKind::Move && u.pending_mode != quarn::MoveMode::Hasty;
        if (mode_named && uint8_t(u.pending_mode) < 4) {
            EXPECT_EQ(String(d["pending_kind"]), String(modes[uint8_t(u.pending_mode)]));
        } else if (!mode_named && uint8_t(u.pending_kind) < 8) {
            EXPECT_EQ(String(d["pending_kind"]), String(kinds[uint8_t(u.pending_kind)]));
        }
        EXPECT_EQ(int64_t(d["pending_in"]), low32(u.due_at - now));
    }
    // A negative waypoint index reads the route from its start.
    expect_route_array(d["route"], u.route, u.wp_index < 0 ? 0 : size_t(u.wp_index));
    if (d.has("pending_route")) expect_route_array(d["pending_route"], u.pending_route, 0);
    if (d.has("pending_target")) {
        EXPECT_EQ(d["pending_target"], Variant(model_centre(u.pending_target)));
    }
    if (d.has("route_halt_in")) {
        EXPECT_EQ(int64_t(d["route_halt_in"]), low32(u.halt_until - now));
    }
    const PackedVector2Array path = d["path"];
    if (model_moving(u)) {
        // Single precision throughout: what is left of the step, then each step ahead.
        float minutes = u.step_cost - u.step_progress;
        for (size_t i = size_t(u.path_index); i + 1 < u.path.size(); ++i) {
            // Each step ahead is costed from the unit's own state, the way the world costs it, and
            // added in float.
            const float step = w.unit_step_cost(u, u.path[i], u.path[i + 1], false);
            minutes = minutes + step;
        }
        // The sum is truncated, not rounded, so 8.75 minutes reads as 8.
        EXPECT_EQ(int64_t(d["eta_minutes"]), int64_t(std::trunc(minutes)));
        // Every path cell left, the one under way included, counts 0.5 km.
        EXPECT_DOUBLE_EQ(double(d["route_km"]), double(u.path.size() - u.path_index) * 0.5);
        ASSERT_EQ(size_t(path.size()), u.path.size() - size_t(u.path_index) + 1);
        EXPECT_EQ(path[0], model_centre(u.hex));
        for (size_t i = size_t(u.path_index); i < u.path.size(); ++i) {
            const int32_t c = u.path[i];
            // Chunk storage order: 64 x 64 cells a chunk, column fastest inside it.
            const HexCoord h{(c >> 12) % w.map.chunks_x * 64 + (c & 63), (c >> 12) / w.map.chunks_x * 64 + ((c >> 6) & 63)};
            EXPECT_EQ(path[int64_t(i - size_t(u.path_index)) + 1], model_centre(h));
        }
    } else {
        EXPECT_EQ(path.size(), 0);
    }
}

// Across 400 seeded rounds of random unit states, every panel must match the second reading's
// keys, the declared type of each key, and the worked-out values.
TEST_F(UnitInfo, keys_and_worked_out_values_agree_with_a_second_reading_over_many_states) {
    quarn::test::make_test_world(*w, 2, 1, true);  // room for a path on either side of the chunk edge
    w->map.settlements.push_back(quarn::Settlement{"Korin", {40, 30}, 2000, 1});
    for (const char* name : {"Korin", "Ostrava"}) {
        quarn::Holding h;
        h.name = name;
        h.centre = {40, 30};
        w->holdings.push_back(h);
    }
    std::vector<int32_t> own;
    // Adds a company unit, keeps its id in the list that the rounds vary, and returns it.
    const auto put = [&](UnitType type, HexCoord hex, const char* name, const char* equipment) {
        own.push_back(add(Side::Company, type, hex, name, equipment));
        return own.back();
    };
    put(UnitType::HQ, {30, 20}, "Quarn HQ", "2x UAZ-469");
    put(UnitType::TankPlt, {34, 20}, "1st Tank", "4x T-55A");
    const int32_t mech = put(UnitType::MechPlt, {31, 22}, "1st Mech", "3x BMP-1");
    w->add_dismounts(mech);
    const int32_t team = unit(mech).team;
    // The team joins the varied units, but its hex and life follow the carrier further down.
    own.push_back(team);
    put(UnitType::RiflePlt, {28, 24}, "1st Rifles", "");
    put(UnitType::ReconSect, {36, 26}, "1st Recon", "2x BRDM-2");
    put(UnitType::ArtyBty, {27, 18}, "Battery", "4x 2S1 Gvozdika");
    const int32_t column = put(UnitType::SupplyCol, {26, 20}, "Supply Col", "6x Ural-375");
    const int32_t militia = put(UnitType::RiflePlt, {40, 30}, "Korin Militia", "2 squads");
    unit(militia).militia = true;
    const int32_t hostile = add(Side::Hostile, UnitType::TankPlt, {50, 40}, "7G 1st Tank", "3x T-72M");
    const int32_t rival = add(Side::Rival, UnitType::RiflePlt, {60, 40}, "Free Corps Rifles");
    // Route 0 runs from holding 0 to the trains, and route 1 from no source to holding 1, so both
    // name branches are reached.
    for (int i = 0; i < 2; ++i) {
        quarn::SupplyRoute r;
        r.active = true;
        r.source = i == 0 ? 0 : -1;
        r.dest = i == 0 ? -1 : 1;
        w->supply_routes.push_back(r);
    }
    for (int i = 0; i < 2; ++i) {
        quarn::Group g;
        g.name = i == 0 ? "Team A" : "Team B";
        g.spacing = 1 + i * 3;
        g.color = uint8_t(i + 2);
        g.shape = quarn::GroupShape(i * 2);
        w->groups.push_back(g);
    }

    // A fixed seed makes every run draw the same states, so any failure can be repeated.
    std::mt19937 rng(19);
    // pick gives a value from 0 to n - 1, and chance is true about once in every `in` draws.
    const auto pick = [&](uint32_t n) { return int32_t(rng() % n); };
    const auto chance = [&](uint32_t in) { return rng() % in == 0; };
    int64_t compared = 0, moving = 0, pending = 0, hidden = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        w->minute = 360 + pick(3000);
        const int64_t now = w->minute;
        w->sandbox = chance(3);
        const bool reveal = chance(2);
        call(o, "set_reveal_hostiles", {reveal});
        for (quarn::Group& g : w->groups) {
            g.active = !chance(3);
            // Any varied unit may lead, including itself, and the member lists are cleared, since
            // the panel reads membership from each unit's group field.
            g.leader = own[size_t(pick(uint32_t(own.size())))];
            g.members.clear();
        }
        for (int32_t id : own) {
            quarn::Unit& u = unit(id);
            if (id != team) u.hex = {10 + pick(100), 4 + pick(56)};
            // Multiples of 3.125 percent give exact half men for a 16-man type, which tests
            // lround's rounding of halves away from zero.
            u.strength = chance(4) ? float(pick(33)) * 3.125f : float(pick(100001)) / 1000.0f;
            u.zone = quarn::Zone(pick(4));
            u.last_fired = chance(2) ? now - pick(30) : -1000;
            u.last_hit = chance(2) ? now - pick(30) : -1000;
            u.last_fired_upon = chance(2) ? now - pick(30) : -1000;
            // Move mode 4 lies outside the mode table, so the "Unknown" branch is drawn as well.
            u.move_mode = quarn::MoveMode(pick(5));
            u.roe = quarn::Roe(pick(3));
            u.break_contact = quarn::BreakContact(pick(3));
            u.stance_pending = chance(3);
            u.stance_due = now + pick(40) - 5;
            u.standoff_setting = chance(3) ? uint8_t(pick(21)) : chance(2) ? uint8_t(254) : uint8_t(255);
            u.pending_standoff = chance(2) ? u.standoff_setting : uint8_t(pick(21));
            const int32_t groups[] = {-1, 0, 1, 5};
            // Group 5, holding 3, route 9 and order kind 8 all lie outside their tables, so the
            // range checks are drawn too.
            u.group = groups[pick(4)];
            u.in_formation = chance(2);
            const int32_t holdings[] = {-1, 0, 1, 3};
            u.holding = id == militia ? holdings[pick(4)] : -1;
            const int32_t routes[] = {-1, 0, 1, 9};
            u.convoy_route = id == column ? routes[pick(4)] : -1;
            u.cargo_l = pick(3) * 1190.5;
            u.cargo_t = pick(5) * 0.75;
            u.cargo_kg = pick(4) * 333.0;
            u.pending = chance(2);
            u.pending_kind = OrderKind(pick(9));
            u.pending_mode = quarn::MoveMode(pick(5));
            u.due_at = now + pick(60) - 10;
            u.pending_target = {pick(128), pick(64)};
            const auto waypoints = [&](size_t n) {
                std::vector<quarn::Waypoint> list(n);
                for (quarn::Waypoint& wp : list) {
                    // Waypoint shapes range from -1 to 3.
                    wp = {{pick(128), pick(64)}, quarn::MoveMode(pick(4)), int16_t(pick(61)), int8_t(pick(5) - 1)};
                }
                return list;
            };
            u.pending_route = waypoints(size_t(pick(4)));
            u.route = waypoints(size_t(pick(5)));
            // The waypoint index runs from -2 to 5, covering negative values, values inside the
            // route and values past its end.
            u.wp_index = pick(8) - 2;
            u.halted_at_waypoint = chance(2);
            // The halt ends anywhere from 4 minutes ago to 9 minutes ahead, so both running and
            // expired halts occur.
            u.halt_until = now + pick(14) - 4;
            u.route_paused = uint8_t(pick(4));
            u.path.clear();
            u.path_index = 0;
            // The team gets no path, so its hex stays tied to the carrier.
            if (id != team && chance(2)) {
                // A straight run east or west along the row, across the chunk edge at times.
                const int32_t dir = chance(2) ? 1 : -1;
                const int32_t n = 1 + pick(9);
                // Hex columns from 10 to 109, plus at most 9 steps either way, stay inside the 128
                // columns of the two chunks.
                for (int32_t s = 1; s <= n; ++s) u.path.push_back(w->map.cell_index(HexCoord{u.hex.col + dir * s, u.hex.row}));
                // A path index equal to the path length means the unit has finished its path and
                // is not moving.
                u.path_index = uint64_t(pick(uint32_t(n) + 1));
                u.step_cost = 1.0f + float(pick(400)) / 64.0f;
                u.step_progress = float(pick(400)) / 97.0f;
            }
            u.resting = chance(4);
            if (id != team) u.alive = !chance(6);
        }
        // The dismount team aboard, on foot or lost, and the carrier alive or not.
        quarn::Unit& t = unit(team);
        // State 0 rides aboard, 1 is on foot and sometimes mounting, and 2 is lost.
        const int32_t state = pick(3);
        t.aboard = state == 0;
        t.alive = state == 1;
        t.mounting = state == 1 && chance(2);
        t.hex = unit(mech).hex;
        if (t.alive) t.hex.col += pick(3);
        for (int32_t id : {hostile, rival}) {
            quarn::Unit& h = unit(id);
            h.visible_until[0] = chance(2) ? now + pick(5) - 2 : -1;
            // Never seen (also below the mark, as a save may hold it), seen just after it, or seen in play.
            const int64_t sightings[] = {-100000, -100001, -99999, now - pick(4000)};
            // Sightings at the mark, just below it, just above it, and in play cover every side of
            // the never-seen test.
            h.last_seen[0] = sightings[pick(4)];
            h.last_known[0] = {pick(128), pick(64)};
        }
        // Buckets are rebuilt after every unit has moved and before any panel is read.
        w->rebuild_buckets();

        for (const quarn::Unit& u : w->units) {
            SCOPED_TRACE(u.name);
            Dictionary d = info(u.id);
            const Keys want = model_keys(*w, u, reveal);
            ASSERT_EQ(keys_of(d), want);
            for (const auto& e : d.ordered_entries()) {
                const std::string key = String(e.first).utf8().str();
                // A key with no declared type fails here, so a new panel key must be added to the
                // type table.
                const auto type = key_types().find(key);
                ASSERT_NE(type, key_types().end()) << key;
                EXPECT_EQ(e.second.get_type(), type->second) << key;
            }
            if (want.empty()) {
                ++hidden;
                continue;
            }
            expect_model_values(*w, u, d);
            ++compared;
            moving += d.has("eta_minutes") ? 1 : 0;
            pending += d.has("pending_kind") ? 1 : 0;
        }
    }
    // Every branch was met often enough for the comparison to mean something.
    EXPECT_GT(compared, 3000);
    // The counts show that enough sampled panels reached the moving, pending and hidden branches.
    EXPECT_GT(moving, 1000);
    EXPECT_GT(pending, 1000);
    EXPECT_GT(hidden, 100);
}

TEST_F(UnitInfo, arrival_counts_what_is_left_of_the_step_under_way_and_the_steps_ahead) {
    const int32_t id = add(Side::Company, UnitType::TankPlt, {11, 10}, "1st Tank", "4x T-55A");
    quarn::Unit& u = unit(id);
    // Five cells along the row; the tank left the first and is half-way into the second.
    for (int32_t col = 11; col <= 15; ++col) u.path.push_back(cell({col, 10}));
    u.path_index = 1;
    u.order = OrderKind::Move;
    u.move_mode = quarn::MoveMode::RoadMarch;
    u.step_cost = 2.5f;
    u.step_progress = 1.25f;
    // Open flat ground, tracked, off road: 2.5 minutes a step; road march pays no off-road penalty
    // when moving. 1.25 + 3 x 2.5 = 8.75 minutes.
    Dictionary d = info(id);
    // 1.25 + 3 x 2.5 = 8.75 minutes, truncated to 8.
    EXPECT_EQ(int64_t(d["eta_minutes"]), 8);
    // Four cells remain from index 1 onward, 4 x 0.5 = 2.0 km.
    EXPECT_DOUBLE_EQ(double(d["route_km"]), 2.0);
    const PackedVector2Array path = d["path"];
    // The unit's own hex plus the four cells ahead.
    ASSERT_EQ(path.size(), 5);
    EXPECT_EQ(path[0], centre_of({11, 10}));
    EXPECT_EQ(path[1], centre_of({12, 10}));
    EXPECT_EQ(path[4], centre_of({15, 10}));

    // Deliberate: 1.5 times, 3.75 a step. What is left of the step, 1 - 0.25000006 = 0.74999994, plus
    // 3.75 rounds to 4.5 in single precision, so the sum is 12 exactly (11.99999994 in exact
    // arithmetic, which would truncate to 11).
    u.move_mode = quarn::MoveMode::Deliberate;
    u.step_cost = 1.0f;
    u.step_progress = 0.25000006f;
    EXPECT_EQ(int64_t(info(id)["eta_minutes"]), 12);
    // 0.5 + 3 x 3.75 = 11.75, which truncates to 11.
    u.step_progress = 0.5f;  // 0.5 + 11.25
    EXPECT_EQ(int64_t(info(id)["eta_minutes"]), 11);

    u.path_index = 5;  // at the end: halted
    d = info(id);
    EXPECT_EQ(keys_of(d).back(), "path");
    EXPECT_FALSE(d.has("eta_minutes"));
    EXPECT_FALSE(d.has("route_km"));
    EXPECT_EQ(PackedVector2Array(d["path"]).size(), 0);
}

// The battery counts the living units of its force by how each one reaches it. The destroyed recon
// section counts in none of the three.
TEST_F(UnitInfo, a_battery_counts_how_its_force_reaches_it) {
    const int32_t hq = add(Side::Company, UnitType::HQ, {12, 10}, "Quarn HQ");
    const int32_t battery = add(Side::Company, UnitType::ArtyBty, {10, 10}, "Battery", "4x 2S1 Gvozdika");
    const int32_t rifles = add(Side::Company, UnitType::RiflePlt, {14, 10}, "1st Rifles");
    const int32_t tank = add(Side::Company, UnitType::TankPlt, {60, 60}, "1st Tank", "4x T-55A");
    const int32_t dead = add(Side::Company, UnitType::ReconSect, {11, 11}, "Recon");
    unit(dead).alive = false;
    (void)hq;

    Dictionary b = info(battery);
    EXPECT_EQ(int64_t(b["fs_role"]), 0);
    EXPECT_EQ(int64_t(b["fs_status"]), 2);
    EXPECT_EQ(String(b["fs_battery"]), String("Battery"));
    // The battery is 0 km from itself.
    EXPECT_DOUBLE_EQ(double(b["fs_battery_km"]), 0.0);
    EXPECT_EQ(int64_t(b["fs_relay_min"]), 2);
    EXPECT_EQ(int64_t(b["fs_direct_count"]), 1);  // the HQ talks to it directly
    EXPECT_EQ(int64_t(b["fs_relay_count"]), 1);   // the rifles through the HQ
    EXPECT_EQ(int64_t(b["fs_cut_count"]), 1);     // the tank beyond every radio
    EXPECT_EQ(String(b["gun_name"]), String("122 mm SP howitzer 2S1"));
    // The gun range is stored as a float and compared after widening it to double.
    EXPECT_DOUBLE_EQ(double(b["gun_range_km"]), double(15.3f));
    EXPECT_EQ(String(b["element_noun"]), String("guns"));

    Dictionary r = info(rifles);
    EXPECT_EQ(int64_t(r["fs_role"]), 2);
    EXPECT_EQ(int64_t(r["fs_status"]), 1);
    EXPECT_EQ(String(r["fs_battery"]), String("Battery"));
    // The rifles lie 4 hexes, 2.0 km, from the battery, and 2 hexes, 1.0 km, from the HQ that
    // relays for them.
    EXPECT_DOUBLE_EQ(double(r["fs_battery_km"]), 2.0);
    EXPECT_EQ(String(r["fs_via"]), String("Quarn HQ"));
    EXPECT_DOUBLE_EQ(double(r["fs_via_km"]), 1.0);
    EXPECT_EQ(String(r["element_noun"]), String("squads"));
    Dictionary t = info(tank);
    // Status 0 is cut. The battery is still named, but with no relay there are no relay keys.
    EXPECT_EQ(int64_t(t["fs_status"]), 0);
    EXPECT_TRUE(t.has("fs_battery"));
    EXPECT_FALSE(t.has("fs_via"));
    EXPECT_FALSE(t.has("fs_direct_count"));
}

// In a team the leader becomes every other member's superior, the HQ included, and team keys
// appear for each member.
TEST_F(UnitInfo, a_team_shows_who_leads_who_keeps_formation_and_who_left_it) {
    const int32_t hq = add(Side::Company, UnitType::HQ, {10, 10}, "Quarn HQ");
    const int32_t leader = add(Side::Company, UnitType::TankPlt, {14, 10}, "1st Tank", "4x T-55A");
    const int32_t member = add(Side::Company, UnitType::MechPlt, {15, 10}, "1st Mech", "3x BMP-1");
    const int32_t left = add(Side::Company, UnitType::ReconSect, {16, 10}, "1st Recon");
    quarn::Group g;
    g.active = true;
    g.name = "Team A";
    g.leader = leader;
    g.members = {member, left, hq};
    g.shape = quarn::GroupShape::Wedge;
    g.spacing = 3;
    g.color = 4;
    w->groups.push_back(g);
    for (int32_t id : {hq, leader, member, left}) unit(id).group = 0;
    unit(member).in_formation = true;

    struct Case {
        int32_t id;
        const char* role;
        int32_t superior;
        bool own_zone;
    };
    const Case cases[] = {
        {leader, "leader", hq, true}, {member, "in formation", leader, false}, {left, "detached", leader, false},
        {hq, "detached", leader, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        Dictionary d = info(c.id);
        EXPECT_EQ(int64_t(d["group_id"]), 0);
        EXPECT_EQ(String(d["group_name"]), String("Team A"));
        EXPECT_EQ(int64_t(d["group_color"]), 4);
        EXPECT_EQ(int64_t(d["group_leader"]), leader);
        EXPECT_EQ(String(d["group_role"]), String(c.role));
        EXPECT_EQ(String(d["group_shape_name"]), String("Wedge"));
        // A spacing of 3 hexes is 1.5 km.
        EXPECT_DOUBLE_EQ(double(d["group_spacing_km"]), 1.5);
        EXPECT_EQ(String(d["hq_name"]), String(unit(c.superior).name.c_str()));
        EXPECT_EQ(d.has("own_zone_km"), c.own_zone);
    }
    // A leader commands 2 hexes around it; an HQ 8, also inside a team. The HQ, one hex past the
    // leader's zone, follows the leader: outside its zone but within radio range.
    EXPECT_DOUBLE_EQ(double(info(leader)["own_zone_km"]), 1.0);
    EXPECT_DOUBLE_EQ(double(info(hq)["own_zone_km"]), 4.0);
    // At (11, 10) the HQ is 3 hexes from the leader, past its 2-hex zone, so the link is 2. At
    // (12, 10) it is 2 hexes away, so the link is 1.
    unit(hq).hex = {11, 10};
    EXPECT_EQ(int64_t(info(hq)["command_link"]), 2);
    unit(hq).hex = {12, 10};
    EXPECT_EQ(int64_t(info(hq)["command_link"]), 1);
    w->groups[0].active = false;  // a dissolved team shows nothing of itself
    Dictionary d = info(member);
    EXPECT_EQ(int64_t(d["group_id"]), -1);
    EXPECT_FALSE(d.has("group_name"));
    // With the team gone, the member answers to the HQ again, and the HQ answers to nobody.
    EXPECT_EQ(String(d["hq_name"]), String("Quarn HQ"));
    EXPECT_EQ(int64_t(info(hq)["command_link"]), -1);
}

TEST_F(UnitInfo, pending_kind_names_the_mode_of_a_pending_move_else_the_order) {
    const int32_t id = add(Side::Company, UnitType::TankPlt, {10, 10}, "1st Tank", "4x T-55A");
    quarn::Unit& u = unit(id);
    u.pending = true;
    u.due_at = w->minute + 6;
    struct Case {
        uint8_t kind;
        uint8_t mode;
        const char* text;
    };
    // Kind 1 is a move, named by its mode. Kinds 8 and 255, and modes 4 and 200 on a move, fall
    // outside their tables and read "Unknown".
    const Case cases[] = {
        {1, 0, "Move"},       {1, 1, "Road march"},      {1, 2, "Deliberate"},      {1, 3, "Assault"},
        {0, 2, "Hold"},       {2, 1, "Fall back"},       {3, 0, "Regroup"},         {4, 3, "Rest & resupply"},
        {5, 0, "Dismount"},   {6, 0, "Mount up"},        {7, 1, "Rejoin team"},     {8, 0, "Unknown"},
        {255, 1, "Unknown"},  {1, 4, "Unknown"},         {1, 200, "Unknown"},
    };
    for (const Case& c : cases) {
        u.pending_kind = OrderKind(c.kind);
        u.pending_mode = quarn::MoveMode(c.mode);
        Dictionary d = info(id);
        EXPECT_EQ(String(d["pending_kind"]), String(c.text)) << int(c.kind) << " " << int(c.mode);
        EXPECT_EQ(int64_t(d["pending_in"]), 6);
        // Only a pending move, kind 1, hands out a pending route.
        EXPECT_EQ(d.has("pending_route"), c.kind == 1);
    }
}

// Every byte outside its table reads a fixed text, and out-of-range indices drop the keys that
// would need them.
TEST_F(UnitInfo, bytes_outside_their_tables_read_defined_texts) {
    const int32_t tank = add(Side::Company, UnitType::TankPlt, {10, 10}, "1st Tank", "4x T-55A");
    const int32_t column = add(Side::Company, UnitType::SupplyCol, {12, 10}, "Supply Col", "6x Ural-375");
    quarn::Unit& u = unit(tank);
    u.move_mode = quarn::MoveMode(9);
    u.roe = quarn::Roe(3);
    u.break_contact = quarn::BreakContact(200);
    u.zone = quarn::Zone(3);
    u.route_paused = 9;
    // An order byte outside the table reads "Holding".
    u.order = OrderKind(40);
    quarn::Group g;
    g.active = true;
    g.name = "Team A";
    g.leader = tank;
    // A shape byte outside the table reads "Keep layout", and below a convoy state byte outside
    // the table reads "With the trains".
    g.shape = quarn::GroupShape(12);
    w->groups.push_back(g);
    u.group = 0;
    unit(column).convoy_state = quarn::ConvoyState(77);
    // An out-of-range route index is still handed out as it stands, but the route names are
    // dropped.
    unit(column).convoy_route = 5;  // beyond the route table

    Dictionary d = info(tank);
    EXPECT_EQ(int64_t(d["mode"]), 9);
    EXPECT_EQ(String(d["mode_name"]), String("Unknown"));
    EXPECT_EQ(String(d["roe_name"]), String("Unknown"));
    EXPECT_EQ(String(d["break_contact_name"]), String("Unknown"));
    EXPECT_EQ(String(d["zone"]), String("Cold"));
    EXPECT_EQ(String(d["route_paused"]), String(""));
    EXPECT_EQ(String(d["order"]), String("Holding"));
    EXPECT_EQ(String(d["group_role"]), String("leader"));
    EXPECT_EQ(String(d["group_shape_name"]), String("Keep layout"));
    Dictionary c = info(column);
    EXPECT_EQ(String(c["convoy_state_name"]), String("With the trains"));
    EXPECT_EQ(int64_t(c["convoy_route"]), 5);
    EXPECT_FALSE(c.has("route_source"));

    // A type byte beyond the table reads as the first row; its elements are "vehicles".
    u.type = UnitType(9);
    d = info(tank);
    EXPECT_EQ(int64_t(d["type"]), 9);
    EXPECT_EQ(String(d["type_name"]), String("HQ"));
    EXPECT_EQ(String(d["element_noun"]), String("vehicles"));
    // A group index past the table counts as no group.
    u.group = 7;  // beyond the group table
    EXPECT_EQ(int64_t(info(tank)["group_id"]), -1);
}

TEST_F(UnitInfo, route_paused_and_halt_at_a_waypoint) {
    const int32_t id = add(Side::Company, UnitType::TankPlt, {10, 10}, "1st Tank", "4x T-55A");
    quarn::Unit& u = unit(id);
    u.route = {quarn::Waypoint{{12, 10}}, quarn::Waypoint{{14, 10}}};
    u.wp_index = 1;
    u.halted_at_waypoint = true;
    u.halt_until = w->minute + 7;
    // Pause reasons 0, 1 and 2 read as these texts, in this order.
    const char* const reasons[] = {"", "enemy ahead", "stand-off"};
    for (uint8_t reason = 0; reason < 3; ++reason) {
        u.route_paused = reason;
        EXPECT_EQ(String(info(id)["route_paused"]), String(reasons[reason]));
    }
    Dictionary d = info(id);
    EXPECT_EQ(int64_t(d["route_halt_in"]), 7);
    // The route is read from waypoint index 1, so one entry remains.
    EXPECT_EQ(Array(d["route"]).size(), 1);  // from the current waypoint
    // A halt that ends exactly now is over, because the countdown needs an end strictly later than
    // now.
    u.halt_until = w->minute;                // the halt has run out
    EXPECT_FALSE(info(id).has("route_halt_in"));
    u.halt_until = w->minute + 7;
    u.wp_index = 2;  // past the last waypoint
    d = info(id);
    EXPECT_FALSE(d.has("route_halt_in"));
    EXPECT_EQ(Array(d["route"]).size(), 0);
    // A negative waypoint index reads the route from its start.
    u.wp_index = -3;  // read from the start
    EXPECT_EQ(Array(info(id)["route"]).size(), 2);
}

// Compares waypoints field by field, so a mismatch reports which field and which index differ.
void expect_same_waypoints(const std::vector<quarn::Waypoint>& got, const std::vector<quarn::Waypoint>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].hex, want[i].hex);
        EXPECT_EQ(got[i].mode, want[i].mode);
        EXPECT_EQ(got[i].halt, want[i].halt);
        EXPECT_EQ(got[i].shape, want[i].shape);
    }
}

TEST_F(UnitInfo, route_arrays_read_back_by_the_route_reader_give_the_same_waypoints) {
    using quarn::MoveMode;
    const std::vector<quarn::Waypoint> route = {
        {{3, 4}, MoveMode::RoadMarch, 0, -1},
        {{5, 6}, MoveMode::Assault, 60, 2},
        {{7, 8}, MoveMode::Hasty, 15, 3},
        {{9, 9}, MoveMode::Deliberate, 1, 0},
    };
    // The second argument is the first waypoint to hand out. An index past the end gives an empty
    // array, and -1 reads from the start.
    const Array all = godot::QuarnWorld::waypoints_to_array(route, 0);
    ASSERT_EQ(all.size(), 4);
    Dictionary first = all[0];
    EXPECT_EQ(keys_of(first), (Keys{"hex", "pos", "mode", "halt", "shape"}));
    EXPECT_EQ(first["hex"], Variant(Vector2i(3, 4)));
    EXPECT_EQ(first["pos"], Variant(centre_of({3, 4})));
    // Reading the array back must give the same hex, mode, halt and shape for each waypoint.
    expect_same_waypoints(godot::QuarnWorld::parse_route(all), route);

    const Array tail = godot::QuarnWorld::waypoints_to_array(route, 2);
    expect_same_waypoints(godot::QuarnWorld::parse_route(tail), {route[2], route[3]});
    EXPECT_EQ(godot::QuarnWorld::waypoints_to_array(route, 4).size(), 0);
    EXPECT_EQ(godot::QuarnWorld::waypoints_to_array(route, 1000).size(), 0);
    EXPECT_EQ(godot::QuarnWorld::waypoints_to_array(route, -1).size(), 4);
    EXPECT_EQ(godot::QuarnWorld::waypoints_to_array({}, 0).size(), 0);
}

TEST_F(UnitInfo, an_ordered_route_comes_back_as_it_was_given_pending_and_current) {
    const int32_t hq = add(Side::Company, UnitType::HQ, {8, 10}, "Quarn HQ");
    const int32_t id = add(Side::Company, UnitType::TankPlt, {10, 10}, "1st Tank", "4x T-55A");
    (void)hq;
    Array given;
    const int32_t hexes[3][2] = {{14, 10}, {18, 14}, {22, 14}};
    for (int i = 0; i < 3; ++i) {
        Dictionary wp;
        wp["hex"] = Vector2i(hexes[i][0], hexes[i][1]);
        wp["mode"] = i == 1 ? 2 : 0;
        wp["halt"] = i == 0 ? 5 : 0;
        wp["shape"] = -1;
        given.push_back(wp);
    }
    // The route is parsed here the same way the order reads it, so it can be compared with what
    // the panel hands back.
    const std::vector<quarn::Waypoint> ordered = godot::QuarnWorld::parse_route(given);
    // The returned value is the delay in minutes before the order takes effect.
    const int64_t delay = call(o, "order_route", {id, given});
    ASSERT_GT(delay, 0);
    Dictionary d = info(id);
    EXPECT_EQ(String(d["pending_kind"]), String("Move"));
    EXPECT_FALSE(bool(d["pending_adjust"]));
    expect_same_waypoints(godot::QuarnWorld::parse_route(d["pending_route"]), ordered);
    // While the order is pending, the new route sits only in "pending_route" and the current route
    // stays empty.
    EXPECT_EQ(Array(d["route"]).size(), 0);

    // Ticking through the delay, both ends included, lets the order take effect, and the world
    // must stay consistent after every tick.
    for (int64_t t = 0; t <= delay; ++t) {
        w->tick();
        ASSERT_EQ(quarn::check_world(*w), "");
    }
    d = info(id);
    EXPECT_FALSE(bool(d["pending"]));
    EXPECT_TRUE(d.has("eta_minutes"));
    const quarn::Unit& u = unit(id);
    ASSERT_TRUE(u.has_waypoint_left());
    // The waypoints the unit has not yet passed, from its current index on, must equal the tail of
    // the route as it was given.
    const std::vector<quarn::Waypoint> left(ordered.begin() + u.wp_index, ordered.end());
    expect_same_waypoints(godot::QuarnWorld::parse_route(d["route"]), left);
    EXPECT_EQ(int64_t(d["wp_index"]), u.wp_index);
}

}  // namespace
}  // namespace quarn_test
