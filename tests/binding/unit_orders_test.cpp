// The unit snapshot, the single-unit order methods with their route reader, and the route
// estimate and leg planning, called by name as scripts call them.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "binding_fixture.h"
#include "support/test_world.h"
#include "world/unit_views.h"

namespace quarn_test {
namespace {

using godot::Array;
using godot::Dictionary;
using godot::PackedFloat32Array;
using godot::PackedVector2Array;
using godot::Variant;
using godot::Vector2;
using godot::Vector2i;
using quarn::HexCoord;
using quarn::Side;
using quarn::UnitType;

// Checks the QuarnWorld script methods as scripts call them by name: the flat unit snapshot,
// command links and activity texts, the single-unit order methods and the waypoint dictionaries
// they read, and the route and leg estimates. Each test adds units, edits their fields directly
// through unit() and w, then calls a method and checks the returned Variant or the unit's pending
// fields. The snapshot helpers cut the flat float array into records of 39 slots and find records
// by their id slot, so checks can name slots by the quarn slot constants. The static_assert ties
// this length to the library's stride, so a change there stops the build instead of shifting every
// slot.
constexpr int kStride = 39;  // the record length scripts rely on
static_assert(kStride == int(quarn::kSnapshotStride));

// A QuarnWorld on a flat 64 x 64 map of open ground with a company force and a hostile force.
class UnitMethods : public WorldMethods {
protected:
    // Splits the flat array into records of kStride floats, record i taking elements i*kStride up
    // to i*kStride+38. A length that is not a multiple of the stride is reported as a failure, and
    // the integer division drops the partial tail.
    std::vector<std::array<float, kStride>> snapshot() {
        const PackedFloat32Array a = call(o, "get_units_snapshot");
        EXPECT_EQ(a.size() % kStride, 0);
        std::vector<std::array<float, kStride>> records(size_t(a.size() / kStride));
        for (size_t i = 0; i < records.size(); ++i) {
            for (int s = 0; s < kStride; ++s) records[i][size_t(s)] = a[int64_t(i) * kStride + s];
        }
        return records;
    }
    // Finds a record by a linear scan of the id slot and returns a pointer into records, so the
    // vector must outlive it. A nullptr result means the snapshot has no record for that unit,
    // which the tests use to prove a unit is hidden.
    const std::array<float, kStride>* record_of(const std::vector<std::array<float, kStride>>& records, int32_t id) {
        for (const auto& r : records) {
            // Ids are small integers, so the float comparison is exact.
            if (r[quarn::kSlotId] == float(id)) return &r;
        }
        return nullptr;
    }
};

// Hex centre x in map units: hexes 500 wide, odd rows shifted half a hex right, first centre at
// 250. For example, col 12, row 10 gives (0 + 12) * 500 + 250 = 6250.
float cx(HexCoord h) { return float(((h.row & 1) * 0.5 + h.col) * 500.0 + 250.0); }
// Hex centre y: rows 433.0127 apart (500 * sqrt 3 / 2), first centre at 288.675 (500 / sqrt 3).
// For example, row 10 gives 4330.127 + 288.675 = 4618.80.
float cy(HexCoord h) { return float(h.row * 433.01270189221935 + 288.6751345948129); }

// Compares all 39 slots with EXPECT_FLOAT_EQ and tags each failure with the label and slot number,
// so a golden mismatch points at the slot.
void expect_record(const std::array<float, kStride>& got, const std::array<float, kStride>& expected,
                   const char* what) {
    for (int s = 0; s < kStride; ++s) EXPECT_FLOAT_EQ(got[size_t(s)], expected[size_t(s)]) << what << " slot " << s;
}

// Units take ids 0 to 3 in the order they are added, and the snapshot lists them by id, so records
// 1 to 3 are the tank, the live hostile and the ghost.
TEST_F(UnitMethods, snapshot_golden_records_of_an_own_unit_a_live_unit_and_a_ghost) {
    const int32_t hq = add(Side::Company, UnitType::HQ, {10, 10}, "Quarn HQ");
    const int32_t tank = add(Side::Company, UnitType::TankPlt, {12, 10}, "1st Tank", "4x T-55A");
    const int32_t live = add(Side::Hostile, UnitType::TankPlt, {20, 20}, "7G 1st Tank", "3x T-72M");
    const int32_t ghost = add(Side::Hostile, UnitType::ReconSect, {30, 30}, "7G Recon", "BRDM-2");
    {
        // Gives the own tank an order in flight, a road-march mode, combat history and a standoff,
        // so the slots only an own unit fills carry values the golden record can check.
        quarn::Unit& t = unit(tank);
        t.path = {w->map.cell_index(13, 10)};
        t.order = quarn::OrderKind::Move;
        t.move_mode = quarn::MoveMode::RoadMarch;
        t.pending = true;
        t.due_at = 372;
        t.last_fired = 358;
        t.last_hit = 357;
        t.roe = quarn::Roe::ReturnFire;
        t.last_target = live;
        t.suppression = 25.0f;
        t.standoff_setting = 254;
    }
    {
        // Visible until minute 361, past the current minute 360, so this hostile shows live. Its
        // order, path, pending flag and hit time are set only to prove they stay out of its
        // record.
        quarn::Unit& e = unit(live);
        e.visible_until[0] = 361;
        e.path = {w->map.cell_index(21, 20)};
        e.order = quarn::OrderKind::FallBack;
        e.last_hit = 359;
        e.pending = true;  // never shown for another side
        e.militia = true;
    }
    // Last seen at minute 300 with a last known hex of (28, 29), so it shows as a ghost at the
    // remembered hex rather than at its true hex (30, 30).
    unit(ghost).last_seen[0] = 300;
    unit(ghost).last_known[0] = {28, 29};

    const auto records = snapshot();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0][quarn::kSlotId], float(hq));

    // The tank's own fields reappear here: last_fired 358, the live hostile as last target,
    // suppression 25 and standoff 254. The hex is given as map coordinates from cx and cy.
    const std::array<float, kStride> own = {
        1, 0, 1, cx({12, 10}), cy({12, 10}),
        100, 0, 1 + 4 + 8 + 32, 75, 12, 0, 1, 1, 1, 358, float(live), -1000,
        1.5f,  // suppression 25: factor 1.5, every other factor 1 at 06:00
        4, 4, -1, -1, -1, 0, 5, float(hq), 1,
        -1, 0, -1, -1, 0,  // no battery in the force
        -1, -1, 25, 0, -1, -1, 254};
    expect_record(records[1], own, "own");

    // Another side's live unit shows its true hex, but most state slots read -1, so its order,
    // pending flag and history stay hidden.
    const std::array<float, kStride> seen = {
        2, 1, 1, cx({20, 20}), cy({20, 20}),
        -1, 0, 1 + 4 + 16 + 64, -1, -1, -1, -1, -1, -1, -1000, -1, -1000000,
        -1, -1, -1, -1, -1, -1, 0, -1, -1, -1,
        -1, 0, -1, -1, 0,
        -1, -1, -1, 1, -1, -1, -1};
    expect_record(records[2], seen, "live");

    // A ghost sits at its last known hex with flags 2, and its two time slots hold -1000000 where
    // the live record has -1000 and -1000000.
    const std::array<float, kStride> remembered = {
        3, 1, 4, cx({28, 29}), cy({28, 29}),
        -1, 0, 2, -1, -1, -1, -1, -1, -1, -1000000, -1, -1000000,
        -1, -1, -1, -1, -1, -1, 0, -1, -1, -1,
        -1, 0, -1, -1, 0,
        -1, -1, -1, 0, -1, -1, -1};
    expect_record(records[3], remembered, "ghost");
}

// The current minute is 360. A visible_until above it shows live; one equal to it falls back to
// the ghost. A ghost last seen 60 minutes ago still shows, one seen 61 minutes ago drops out, and
// dead units never appear.
TEST_F(UnitMethods, snapshot_classes_at_their_boundaries) {
    const int32_t now_seen = add(Side::Hostile, UnitType::TankPlt, {20, 20});
    const int32_t until_now = add(Side::Hostile, UnitType::TankPlt, {21, 20});
    const int32_t sixty = add(Side::Hostile, UnitType::TankPlt, {22, 20});
    const int32_t sixty_one = add(Side::Hostile, UnitType::TankPlt, {23, 20});
    const int32_t dead = add(Side::Company, UnitType::TankPlt, {24, 20});
    unit(now_seen).visible_until[0] = 361;
    unit(now_seen).last_fired = 358;  // 2 minutes ago
    unit(until_now).visible_until[0] = 360;  // seen until this minute: no longer
    unit(until_now).last_seen[0] = 300;
    unit(until_now).last_known[0] = {5, 5};
    unit(sixty).last_seen[0] = 300;
    unit(sixty).last_known[0] = {6, 6};
    unit(sixty_one).last_seen[0] = 299;
    unit(dead).alive = false;
    const auto records = snapshot();
    ASSERT_EQ(records.size(), 3u);
    // Flag 1 marks a live record; 32 comes with the shot fired two minutes back.
    EXPECT_EQ((*record_of(records, now_seen))[quarn::kSlotFlags], 1.0f + 32.0f);
    EXPECT_EQ((*record_of(records, now_seen))[quarn::kSlotLastFired], 358.0f);
    EXPECT_EQ((*record_of(records, now_seen))[quarn::kSlotX], cx({20, 20}));
    // Flags 2 and the position of the last known hex (5, 5) mark the ghost.
    EXPECT_EQ((*record_of(records, until_now))[quarn::kSlotFlags], 2.0f);
    EXPECT_EQ((*record_of(records, until_now))[quarn::kSlotX], cx({5, 5}));
    EXPECT_EQ((*record_of(records, sixty))[quarn::kSlotFlags], 2.0f);
    EXPECT_EQ((*record_of(records, sixty))[quarn::kSlotY], cy({6, 6}));
    // Last seen at minute 299, 61 minutes back, leaves no record at all.
    EXPECT_EQ(record_of(records, sixty_one), nullptr);
    EXPECT_EQ(record_of(records, dead), nullptr);

    // Every other side's unit is shown live only with both the sandbox and the reveal flag.
    struct Case {
        bool sandbox, reveal;
        bool shown;
    };
    // Only the case with both flags set makes the unseen hostile appear.
    for (const Case& k : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                          Case{true, true, true}}) {
        w->sandbox = k.sandbox;
        world_of(o).reveal_hostiles = k.reveal;
        const auto r = snapshot();
        const auto* unseen = record_of(r, sixty_one);
        EXPECT_EQ(unseen != nullptr, k.shown) << k.sandbox << k.reveal;
        if (unseen != nullptr) {
            EXPECT_EQ((*unseen)[quarn::kSlotFlags], 1.0f);
            EXPECT_EQ((*unseen)[quarn::kSlotX], cx({23, 20}));
        }
        // The ghost turns live at its true hex too.
        EXPECT_EQ((*record_of(r, sixty))[quarn::kSlotFlags], k.shown ? 1.0f : 2.0f);
    }
    // Both flags are cleared before the next check. With every unit dead, the snapshot is an empty
    // array rather than a failure.
    world_of(o).reveal_hostiles = false;
    w->sandbox = false;
    for (quarn::Unit& u : w->units) u.alive = false;
    EXPECT_EQ(PackedFloat32Array(call(o, "get_units_snapshot")).size(), 0);
}

// add_dismounts gives the carrier a team that starts aboard. While aboard, the team has no record,
// the carrier's aboard slot reads 3, and its team-or-carrier slot is -1.
TEST_F(UnitMethods, snapshot_of_carriers_teams_groups_and_headquarters) {
    const int32_t hq = add(Side::Company, UnitType::HQ, {10, 10}, "Quarn HQ");
    const int32_t carrier = add(Side::Company, UnitType::MechPlt, {11, 10}, "1st Mech", "3x BMP-1");
    const int32_t battery = add(Side::Company, UnitType::ArtyBty, {14, 10}, "Battery", "4x 2S1 Gvozdika");
    w->add_dismounts(carrier);
    const int32_t team = unit(carrier).team;
    unit(carrier).mounting = true;
    auto records = snapshot();
    EXPECT_EQ(record_of(records, team), nullptr);  // aboard
    EXPECT_EQ((*record_of(records, carrier))[quarn::kSlotTeamAboard], 3.0f);
    EXPECT_EQ((*record_of(records, carrier))[quarn::kSlotTeamOrCarrier], -1.0f);
    EXPECT_EQ((*record_of(records, carrier))[quarn::kSlotOrder], 5.0f);  // the mounting flag shows as 5
    EXPECT_EQ((*record_of(records, hq))[quarn::kSlotCommandZone], 8.0f);       // an HQ's command zone
    EXPECT_EQ((*record_of(records, hq))[quarn::kSlotCommandLink], -1.0f);      // an HQ outside a team
    EXPECT_EQ((*record_of(records, battery))[quarn::kSlotFireRole], 0.0f);
    EXPECT_EQ((*record_of(records, battery))[quarn::kSlotBatteryRange], 30.0f);  // 2 x 15.3 km, truncated
    // With the team on the ground, the carrier's aboard slot drops to 0 and each of the pair names
    // the other's id. The team's own aboard slot reads -1.
    unit(team).aboard = false;
    unit(team).alive = true;
    records = snapshot();
    EXPECT_EQ((*record_of(records, carrier))[quarn::kSlotTeamAboard], 0.0f);
    EXPECT_EQ((*record_of(records, carrier))[quarn::kSlotTeamOrCarrier], float(team));
    EXPECT_EQ((*record_of(records, team))[quarn::kSlotTeamAboard], -1.0f);
    EXPECT_EQ((*record_of(records, team))[quarn::kSlotTeamOrCarrier], float(carrier));

    // A team led by the carrier, with the HQ and the battery as members.
    quarn::Group g;
    g.active = true;
    g.name = "Team A";
    g.leader = carrier;
    g.members = {hq, battery};
    g.color = 3;
    w->groups.push_back(g);
    for (int32_t id : {hq, carrier, battery}) unit(id).group = 0;
    unit(battery).in_formation = true;
    records = snapshot();
    // Group roles are 2 for the leader, 1 for a member in formation and 0 for one out of it. The
    // leader's command zone is 2 hexes, against an HQ's 8.
    EXPECT_EQ((*record_of(records, carrier))[quarn::kSlotGroupRole], 2.0f);
    EXPECT_EQ((*record_of(records, carrier))[quarn::kSlotCommandZone], 2.0f);  // a leader's zone
    EXPECT_EQ((*record_of(records, battery))[quarn::kSlotGroupRole], 1.0f);
    EXPECT_EQ((*record_of(records, hq))[quarn::kSlotGroupRole], 0.0f);
    EXPECT_EQ((*record_of(records, hq))[quarn::kSlotGroupColour], 3.0f);
    // A member's superior slot names the group leader, not an HQ.
    EXPECT_EQ((*record_of(records, hq))[quarn::kSlotSuperior], float(carrier));
    EXPECT_EQ((*record_of(records, hq))[quarn::kSlotCommandLink], 1.0f);  // a member HQ one hex from its leader
    unit(hq).hex = {10, 14};  // four hexes: outside a leader's zone of 2
    // Class 2: outside the leader's zone but still linked. With no superior (-1), class 0 is
    // returned for both the HQ and the battery.
    EXPECT_EQ(quarn::command_link(*w, hq, carrier), 2);
    EXPECT_EQ(quarn::command_link(*w, hq, -1), 0);
    EXPECT_EQ(quarn::command_link(*w, battery, -1), 0);
    // Deactivating the group clears the group and role slots to -1, and the HQ's link slot goes
    // back to -1.
    w->groups[0].active = false;
    records = snapshot();
    EXPECT_EQ((*record_of(records, carrier))[quarn::kSlotGroup], -1.0f);
    EXPECT_EQ((*record_of(records, carrier))[quarn::kSlotGroupRole], -1.0f);
    EXPECT_EQ((*record_of(records, hq))[quarn::kSlotCommandLink], -1.0f);
}

TEST_F(UnitMethods, command_link_classes_and_activity_texts) {
    const int32_t hq = add(Side::Company, UnitType::HQ, {10, 10});
    const int32_t rifles = add(Side::Company, UnitType::RiflePlt, {20, 10});
    EXPECT_EQ(quarn::command_link(*w, rifles, hq), 2);  // 10 hexes: in radio range, outside the zone
    // The class boundaries are inclusive, measured along row 10 from col 10. At 8 hexes the unit
    // is inside the HQ zone (1). From 9 to 12 hexes it is outside the zone but within rifle radio
    // range (2). At 13 hexes it is beyond the radio (3).
    unit(rifles).hex = {18, 10};
    EXPECT_EQ(quarn::command_link(*w, rifles, hq), 1);  // 8 hexes: inside the HQ's zone
    unit(rifles).hex = {19, 10};
    EXPECT_EQ(quarn::command_link(*w, rifles, hq), 2);
    unit(rifles).hex = {22, 10};
    EXPECT_EQ(quarn::command_link(*w, rifles, hq), 2);  // 12: the edge of a rifle radio
    unit(rifles).hex = {23, 10};
    EXPECT_EQ(quarn::command_link(*w, rifles, hq), 3);

    quarn::Unit& u = unit(rifles);
    struct Case {
        quarn::OrderKind order;
        uint8_t mode;
        bool moving;
        const char* text;
    };
    // The text depends on the order, the move mode and whether path steps remain. Mode 0 reads
    // Moving while mode 7 reads Hasty. MountUp and the unnamed order 9 both read Holding.
    const Case cases[] = {
        {quarn::OrderKind::Move, 0, true, "Moving"},         {quarn::OrderKind::Move, 1, true, "Road march"},
        {quarn::OrderKind::Move, 2, true, "Deliberate"},     {quarn::OrderKind::Move, 3, true, "Assault"},
        {quarn::OrderKind::Move, 7, true, "Hasty"},          {quarn::OrderKind::FallBack, 0, true, "Falling back"},
        {quarn::OrderKind::Regroup, 0, true, "Regrouping on HQ"},
        {quarn::OrderKind::RestResupply, 0, true, "Moving to rest"},
        {quarn::OrderKind::RestResupply, 0, false, "Resting"}, {quarn::OrderKind::Hold, 0, false, "Holding"},
        {quarn::OrderKind::MountUp, 0, false, "Holding"},      {quarn::OrderKind(9), 0, false, "Holding"},
    };
    for (const Case& k : cases) {
        u.order = k.order;
        u.move_mode = quarn::MoveMode(k.mode);
        u.path.clear();
        // One path entry with path_index 0 counts as still moving; an empty path counts as
        // stopped.
        if (k.moving) u.path.push_back(0);
        u.path_index = 0;
        EXPECT_STREQ(quarn::unit_activity_text(u), k.text);
    }
}

// Accepted orders return a delay in minutes: 15 for a move or regroup here, 10 for hold, stance
// and standoff. The mode is clamped into range, so 7 stores Assault and -2 stores Hasty.
TEST_F(UnitMethods, order_methods_check_the_unit_and_clamp_the_mode) {
    add(Side::Company, UnitType::HQ, {10, 10});
    const int32_t tank = add(Side::Company, UnitType::TankPlt, {12, 10});
    const int32_t enemy = add(Side::Hostile, UnitType::TankPlt, {40, 40});
    struct Case {
        int32_t mode;
        quarn::MoveMode stored;
    };
    for (const Case& k : {Case{7, quarn::MoveMode::Assault}, Case{-2, quarn::MoveMode::Hasty},
                          Case{2, quarn::MoveMode::Deliberate}}) {
        EXPECT_EQ(int32_t(call(o, "order_move", {tank, Vector2i(30, 30), k.mode})), 15);
        EXPECT_EQ(unit(tank).pending_mode, k.stored) << k.mode;
    }
    // Without a mode argument, order_move stores Hasty and records the target hex as
    // pending_target.
    EXPECT_EQ(int32_t(call(o, "order_move", {tank, Vector2i(31, 30)})), 15);  // mode defaults to 0
    EXPECT_EQ(unit(tank).pending_mode, quarn::MoveMode::Hasty);
    EXPECT_EQ(unit(tank).pending_target, (HexCoord{31, 30}));

    // The enemy is copied so that its due_at can be shown unchanged after every refused order.
    const quarn::Unit before = unit(enemy);
    // Every order method refuses another side's unit, the unknown id 99 and -1 alike, returning -1
    // and leaving no pending state.
    for (const char* method : {"order_hold", "order_fall_back", "order_dismount", "order_mount", "order_rejoin"}) {
        EXPECT_EQ(int32_t(call(o, method, {enemy})), -1) << method;
        EXPECT_EQ(int32_t(call(o, method, {99})), -1) << method;
        EXPECT_EQ(int32_t(call(o, method, {-1})), -1) << method;
    }
    EXPECT_EQ(int32_t(call(o, "order_move", {enemy, Vector2i(30, 30), 0})), -1);
    EXPECT_EQ(int32_t(call(o, "order_regroup", {enemy, true})), -1);
    EXPECT_EQ(int32_t(call(o, "set_stance", {enemy, 1, 1})), -1);
    EXPECT_EQ(int32_t(call(o, "set_standoff", {enemy, 3})), -1);
    EXPECT_FALSE(unit(enemy).pending);
    EXPECT_FALSE(unit(enemy).stance_pending);
    EXPECT_EQ(unit(enemy).due_at, before.due_at);

    // The delay estimate and the orderable flag answer for any side.
    EXPECT_EQ(int32_t(call(o, "estimate_command_delay", {enemy})), w->command_delay(enemy));
    EXPECT_EQ(int32_t(call(o, "estimate_command_delay", {3})), -1);
    EXPECT_TRUE(bool(call(o, "is_orderable", {enemy})));
    // A militia unit, a dead unit and id -1 are not orderable; a live hostile still is.
    unit(enemy).militia = true;
    EXPECT_FALSE(bool(call(o, "is_orderable", {enemy})));
    unit(tank).alive = false;
    EXPECT_FALSE(bool(call(o, "is_orderable", {tank})));
    EXPECT_FALSE(bool(call(o, "is_orderable", {-1})));

    unit(tank).alive = true;
    EXPECT_EQ(int32_t(call(o, "order_hold", {tank})), 10);
    EXPECT_EQ(int32_t(call(o, "set_stance", {tank, 2, -1})), 10);
    EXPECT_EQ(unit(tank).pending_roe, 2);
    // A standoff of 30 is stored as 20.
    EXPECT_EQ(int32_t(call(o, "set_standoff", {tank, 30})), 10);
    EXPECT_EQ(unit(tank).pending_standoff, 20);
    EXPECT_EQ(int32_t(call(o, "order_regroup", {tank, false})), 15);
    EXPECT_EQ(unit(tank).pending_kind, quarn::OrderKind::Regroup);
}

// Builds a Dictionary from key and value pairs in order; if a key appears twice, the later value
// wins.
Dictionary waypoint_dict(const std::vector<std::pair<const char*, Variant>>& entries) {
    Dictionary d;
    for (const auto& [key, value] : entries) d[key] = value;
    return d;
}

// The route reader fills in defaults: mode Hasty, halt 0, shape -1. It clamps mode to the named
// modes (9 becomes Assault, -4 becomes Hasty), halt to 0 to 60, and shape to -1 to 3. The last
// waypoint's hex becomes pending_target.
TEST_F(UnitMethods, the_route_reader_takes_defaults_and_clamps_each_value) {
    add(Side::Company, UnitType::HQ, {10, 10});
    const int32_t tank = add(Side::Company, UnitType::TankPlt, {12, 10});
    Array route;
    route.append(waypoint_dict({{"hex", Vector2i(3, 4)}}));
    route.append(waypoint_dict({{"hex", Vector2i(5, 4)}, {"mode", 9}, {"halt", 90}, {"shape", 9}}));
    route.append(waypoint_dict({{"hex", Vector2i(6, 4)}, {"mode", -4}, {"halt", -3}, {"shape", -5}}));
    route.append(waypoint_dict({{"hex", Vector2i(7, 4)}, {"mode", 2}, {"halt", 15}, {"shape", 1}}));
    // route_delay reads the route the same way, answers with a delay and an adjust flag, and sets
    // nothing.
    const Dictionary delay = call(o, "route_delay", {tank, route});
    EXPECT_EQ(int32_t(delay.get("delay", -2)), 15);
    EXPECT_FALSE(bool(delay.get("adjust", true)));
    EXPECT_FALSE(unit(tank).pending);  // route_delay changes nothing
    EXPECT_EQ(int32_t(call(o, "order_route", {tank, route})), 15);
    const std::vector<quarn::Waypoint>& r = unit(tank).pending_route;
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].hex, (HexCoord{3, 4}));
    EXPECT_EQ(r[0].mode, quarn::MoveMode::Hasty);
    EXPECT_EQ(r[0].halt, 0);
    EXPECT_EQ(r[0].shape, -1);
    EXPECT_EQ(r[1].mode, quarn::MoveMode::Assault);
    EXPECT_EQ(r[1].halt, 60);
    EXPECT_EQ(r[1].shape, 3);
    EXPECT_EQ(r[2].mode, quarn::MoveMode::Hasty);
    EXPECT_EQ(r[2].halt, 0);
    EXPECT_EQ(r[2].shape, -1);
    EXPECT_EQ(r[3].mode, quarn::MoveMode::Deliberate);
    EXPECT_EQ(r[3].halt, 15);
    EXPECT_EQ(r[3].shape, 1);
    EXPECT_EQ(unit(tank).pending_target, (HexCoord{7, 4}));

    // An element without a hex, or not a dictionary, reads as the hex (-1, -1): refused.
    for (const Variant& bad : {Variant(waypoint_dict({{"mode", 1}})), Variant(42)}) {
        Array refused;
        refused.append(waypoint_dict({{"hex", Vector2i(20, 20)}}));
        refused.append(bad);
        const Dictionary d = call(o, "route_delay", {tank, refused});
        EXPECT_EQ(int32_t(d.get("delay", 0)), -1);
        EXPECT_FALSE(bool(d.get("adjust", true)));
        EXPECT_EQ(int32_t(call(o, "order_route", {tank, refused})), -1);
        // A refused route_delay or order_route leaves the earlier four-waypoint order in place.
        EXPECT_EQ(unit(tank).pending_route.size(), 4u);  // the earlier order stays
    }
    // Another side's unit: delay -1, adjust false.
    const int32_t enemy = add(Side::Hostile, UnitType::TankPlt, {40, 40});
    const Dictionary d = call(o, "route_delay", {enemy, route});
    EXPECT_EQ(int32_t(d.get("delay", 0)), -1);
    EXPECT_FALSE(bool(d.get("adjust", true)));
    EXPECT_EQ(int32_t(call(o, "order_route", {enemy, route})), -1);
}

// The engine reads a waypoint's values as it converts any value: a Vector2 hex truncates, a float
// or a numeric text mode truncates or parses, a bool halt is 0 or 1.
TEST_F(UnitMethods, a_route_of_vector2_hexes_and_converted_values_is_accepted_as_the_engine_reads_it) {
    // A float mode of 2.9 truncates to Deliberate, a true halt reads 1, and the text values parse
    // as numbers. A shape of 1.5 truncates to 1.
    add(Side::Company, UnitType::HQ, {10, 10});
    const int32_t tank = add(Side::Company, UnitType::TankPlt, {12, 10});
    Array route;
    route.append(waypoint_dict({{"hex", Vector2(30.7f, 30.2f)}, {"mode", 2.9}, {"halt", true}}));
    route.append(waypoint_dict({{"hex", Vector2(-0.5f, 31.9f)}, {"mode", godot::String("1")}, {"halt", godot::String("12")}}));
    route.append(waypoint_dict({{"hex", Vector2(33.0f, 31.0f)}, {"shape", 1.5}}));
    const Dictionary delay = call(o, "route_delay", {tank, route});
    EXPECT_EQ(int32_t(delay.get("delay", -2)), 15);
    ASSERT_EQ(int32_t(call(o, "order_route", {tank, route})), 15);
    const std::vector<quarn::Waypoint>& r = unit(tank).pending_route;
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].hex, (HexCoord{30, 30}));
    EXPECT_EQ(r[0].mode, quarn::MoveMode::Deliberate);
    EXPECT_EQ(r[0].halt, 1);
    EXPECT_EQ(r[1].hex, (HexCoord{0, 31}));  // -0.5 truncates towards zero
    EXPECT_EQ(r[1].mode, quarn::MoveMode::RoadMarch);
    EXPECT_EQ(r[1].halt, 12);
    EXPECT_EQ(r[2].hex, (HexCoord{33, 31}));
    EXPECT_EQ(r[2].shape, 1);
}

// With the third and fourth arguments at 0, a route is found on open ground; a fourth argument of
// 4 or -1 returns an empty dictionary. The keys come in a fixed order. Four hexes along row 10
// cost 10 minutes and 2 km, that is 2.5 minutes and 0.5 km per hex. The path lists 5 centres, from
// start to goal inclusive.
TEST_F(UnitMethods, route_estimate_as_a_dictionary) {
    const Dictionary none = call(o, "get_route_estimate", {Vector2i(10, 10), Vector2i(14, 10), 0, 4});
    EXPECT_TRUE(none.is_empty());
    EXPECT_TRUE(Dictionary(call(o, "get_route_estimate", {Vector2i(10, 10), Vector2i(14, 10), 0, -1})).is_empty());

    Dictionary d = call(o, "get_route_estimate", {Vector2i(10, 10), Vector2i(14, 10), 0, 0});
    ASSERT_EQ(d.size(), 5);
    const Array keys = d.keys();
    const char* const names[] = {"found", "minutes", "km", "road_km", "path"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(godot::String(keys[i]), godot::String(names[i]));
    EXPECT_TRUE(bool(d.get("found", false)));
    EXPECT_FLOAT_EQ(float(d.get("minutes", 0)), 10.0f);
    EXPECT_FLOAT_EQ(float(d.get("km", 0)), 2.0f);
    PackedVector2Array path = d.get("path", Variant());
    ASSERT_EQ(path.size(), 5);
    EXPECT_EQ(path[0], Vector2(cx({10, 10}), cy({10, 10})));
    EXPECT_EQ(path[4], Vector2(cx({14, 10}), cy({14, 10})));

    // Start equal to goal: the route is found at 0 minutes, and the path is that one centre.
    d = call(o, "get_route_estimate", {Vector2i(10, 10), Vector2i(10, 10), 0, 0});
    EXPECT_TRUE(bool(d.get("found", false)));
    EXPECT_FLOAT_EQ(float(d.get("minutes", -1)), 0.0f);
    path = d.get("path", Variant());
    ASSERT_EQ(path.size(), 1);
    EXPECT_EQ(path[0], Vector2(cx({10, 10}), cy({10, 10})));

    // A third argument of 3 gives no route here. The dictionary still has its keys: found is
    // false, the numbers are 0, and the path is empty.
    d = call(o, "get_route_estimate", {Vector2i(10, 10), Vector2i(14, 10), 3, 0});
    EXPECT_FALSE(bool(d.get("found", true)));
    EXPECT_FLOAT_EQ(float(d.get("minutes", -1)), 0.0f);
    EXPECT_FLOAT_EQ(float(d.get("road_km", -1)), 0.0f);
    EXPECT_EQ(PackedVector2Array(d.get("path", Variant())).size(), 0);

    // Once the map is marked unloaded, the estimate is an empty dictionary.
    world_of(o).map_loaded = false;
    EXPECT_TRUE(Dictionary(call(o, "get_route_estimate", {Vector2i(10, 10), Vector2i(14, 10), 0, 0})).is_empty());
}

// plan_leg refuses another side's unit even while it is visible, and refuses the unknown id 7,
// answering minutes -1 and an empty path. For an own unit, the leg is planned from the given hex,
// not from the tank's position at (40, 40).
TEST_F(UnitMethods, plan_leg_as_a_dictionary_for_own_units_only) {
    const int32_t tank = add(Side::Company, UnitType::TankPlt, {40, 40});
    const int32_t enemy = add(Side::Hostile, UnitType::TankPlt, {12, 10});
    w->units[size_t(enemy)].visible_until[0] = 400;
    Dictionary d = call(o, "plan_leg", {enemy, Vector2i(10, 10), Vector2i(14, 10), 0});
    EXPECT_FLOAT_EQ(float(d.get("minutes", 0)), -1.0f);
    EXPECT_EQ(PackedVector2Array(d.get("path", Variant())).size(), 0);
    EXPECT_FLOAT_EQ(float(Dictionary(call(o, "plan_leg", {7, Vector2i(10, 10), Vector2i(14, 10), 0}))
                              .get("minutes", 0)),
                    -1.0f);

    // Mode 9 plans as an assault: straight through the enemy's cell, 4 x 2.5 x 1.15 minutes.
    d = call(o, "plan_leg", {tank, Vector2i(10, 10), Vector2i(14, 10), 9});
    // 4 hexes at 2.5 minutes each, times 1.15 for the assault: 11.5 minutes, straight along the
    // row.
    EXPECT_NEAR(float(d.get("minutes", 0)), 4 * 2.5f * 1.15f, 1e-4f);
    PackedVector2Array path = d.get("path", Variant());
    ASSERT_EQ(path.size(), 5);
    EXPECT_EQ(path[0], Vector2(cx({10, 10}), cy({10, 10})));
    // The middle point is (12, 10), the enemy's hex.
    EXPECT_EQ(path[2], Vector2(cx({12, 10}), cy({12, 10})));
    // Hasty keeps clear of it: one hex more.
    d = call(o, "plan_leg", {tank, Vector2i(10, 10), Vector2i(14, 10), 0});
    // The detour costs 5 hexes, that is 12.5 minutes and 6 points.
    EXPECT_NEAR(float(d.get("minutes", 0)), 5 * 2.5f, 1e-4f);
    EXPECT_EQ(PackedVector2Array(d.get("path", Variant())).size(), 6);
    // A leg from its goal: 0 minutes and the one point.
    d = call(o, "plan_leg", {tank, Vector2i(10, 10), Vector2i(10, 10), 0});
    EXPECT_FLOAT_EQ(float(d.get("minutes", -1)), 0.0f);
    EXPECT_EQ(PackedVector2Array(d.get("path", Variant())).size(), 1);
    // Planning raises no events and leaves the tank halted.
    EXPECT_TRUE(w->events.empty());
    EXPECT_TRUE(unit(tank).halted());
}

}  // namespace
}  // namespace quarn_test
