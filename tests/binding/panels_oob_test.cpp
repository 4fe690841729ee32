// The game's panels as scripts see them: the order of battle, the objectives and the statistics.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "binding_fixture.h"
#include "map/hex.h"
#include "world/check.h"
#include "world/logistics_fixture.h"
#include "world/unit_views.h"

namespace quarn_test {
namespace {

using godot::Array;
using godot::Dictionary;
using godot::String;
using quarn::HexCoord;
using quarn::Side;
using quarn::UnitType;

// Checks what scripts read from the three panel calls: the order of battle array, the objectives
// dictionary and the statistics dictionary. The Panels fixture builds a small world through add
// and add_to, then sets unit, world and store fields directly to reach each case. After that it
// calls the binding and compares every value, and the key order, against numbers worked out here.
// The EngineTest cases generate a real scenario and advance it, asserting that check_world stays
// empty after every step. They then check the panels against counts taken straight from the world.
// str turns any Variant into a std::string so that plain EXPECT_EQ can compare the texts.
std::string str(const godot::Variant& v) { return String(v).utf8().str(); }

// Every objectives dictionary starts with these keys, in this order. The expected key lists are
// built with joined and compared as ordered vectors, so a key added to the binding must go into
// the right list at the right position.
const std::vector<std::string> kObjectiveHead = {
    "outcome",  "outcome_name", "outcome_text", "kills",      "losses",   "time_minutes",
    "hq_alive", "sandbox",      "civilians",    "hostile_ai", "acting_hq", "handover_minutes"};
// These two keys are missing from a freshly created engine's objectives but present once a
// scenario has been set up. In the expected lists they sit between kObjectiveHead and kForces.
const std::vector<std::string> kOwnForce = {"own_effective", "own_start"};
// These keys appear in both the empty world and the scenarios. In the two-sided game the rival
// fields stay empty or zero.
const std::vector<std::string> kForces = {"enemy_name", "enemy_effective", "enemy_start", "three_way",
                                          "rival_name", "rival_effective", "rival_start"};

// Concatenates the lists in argument order. For example, joined({head, {"holding_name"}, middle,
// tail}) gives the militia row's exact key sequence.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Gives each test the fixture's engine object o and world w, plus one call per panel. It also has
// two helpers: one places a unit in any force, and one picks a row out of the order of battle by
// unit id.
class Panels : public WorldMethods {
protected:
    Array oob() { return call(o, "get_oob"); }
    Dictionary objectives() { return call(o, "get_objectives"); }
    Dictionary stats() { return call(o, "get_stats"); }

    // A unit of the given force and side, placed as add_unit places it.
    int32_t add_to(int32_t formation, Side side, UnitType type, HexCoord hex, const char* name) {
        // add_unit fills this vector as an out-parameter. The helper ignores it and keeps only the
        // returned id.
        std::vector<int32_t> taken;
        const int32_t id = w->add_unit(formation, side, type, name, "", hex, taken);
        // Rebuilds the buckets straight away, so each unit placed this way is indexed before the
        // next add or binding call.
        w->rebuild_buckets();
        return id;
    }
    // Linear search by the "id" field. When no row matches it returns an empty Dictionary, which
    // the tests check with is_empty() to prove that a unit got no row.
    static Dictionary row_with(const Array& rows, int64_t id) {
        for (int64_t i = 0; i < rows.size(); ++i) {
            Dictionary d = rows[i];
            if (int64_t(d["id"]) == id) return d;
        }
        return Dictionary();
    }
};

// --- Order of battle ---

TEST_F(Panels, order_of_battle_rows) {
    // The company: its HQ, a destroyed tank, a carrier with its team aboard, a team of two rifle
    // platoons, a far recon section and militia.
    const int32_t hq = add(Side::Company, UnitType::HQ, {10, 10}, "Coy HQ");
    // The equipment text given here must come back unchanged in the row's "equipment" field.
    const int32_t dead_tank = add(Side::Company, UnitType::TankPlt, {12, 10}, "1st Tank", "3x T-55A");
    const int32_t mech = add(Side::Company, UnitType::MechPlt, {13, 10}, "2nd Mech", "3x BMP-1");
    // Creating the dismounts gives mech a team unit whose id is read back from mech's team field.
    // The assert stops the test if no team was made.
    w->add_dismounts(mech);
    const int32_t team = unit(mech).team;
    ASSERT_GE(team, 0);
    const int32_t leader = add(Side::Company, UnitType::RiflePlt, {10, 20}, "3rd Rifle");
    const int32_t member = add(Side::Company, UnitType::RiflePlt, {10, 24}, "4th Rifle");
    const int32_t recon = add(Side::Company, UnitType::ReconSect, {10, 60}, "Recon");
    const int32_t militia = add(Side::Company, UnitType::RiflePlt, {40, 10}, "Vorn Militia");
    // The side and the force disagree in these two units: a hostile unit in force 0 and a company
    // unit in force 1. Neither may get a row, as the checks after the loop confirm.
    const int32_t foreign = add_to(0, Side::Hostile, UnitType::TankPlt, {50, 50}, "Foreign in the company");
    const int32_t stray = add_to(1, Side::Company, UnitType::TankPlt, {52, 50}, "Company in the enemy");
    // The leader is passed both in the member list and as the leader. The first group made here
    // comes back later as "Team A" with colour 0, and the second as "Team B" with colour 1.
    const int32_t g1 = w->create_group({leader, member}, leader);
    ASSERT_GE(g1, 0);

    // A second company force whose HQ fell an hour ago: its tank platoon has taken over.
    quarn::Formation echelon;
    echelon.name = "Second Echelon";
    w->formations.push_back(echelon);
    const int32_t f2 = int32_t(w->formations.size() - 1);
    const int32_t hq2 = add_to(f2, Side::Company, UnitType::HQ, {40, 40}, "Echelon HQ");
    const int32_t recon2 = add_to(f2, Side::Company, UnitType::ReconSect, {41, 40}, "Echelon Recon");
    const int32_t weak = add_to(f2, Side::Company, UnitType::RiflePlt, {42, 40}, "Weak Rifle");
    const int32_t tank2 = add_to(f2, Side::Company, UnitType::TankPlt, {43, 40}, "Echelon Tank");
    const int32_t g2 = w->create_group({tank2, recon2}, tank2);
    ASSERT_GE(g2, 0);

    // The record is left with strength 40, one active element and pending set. The row must still
    // show strength 0, zero elements, "Knocked out" and not pending, because a dead unit is never
    // shown as pending.
    quarn::Unit& dt = unit(dead_tank);
    dt.alive = false;
    dt.strength = 40.0f;  // the view, not the record, zeroes a knocked-out unit
    dt.elements_active = 1;
    dt.pending = true;
    unit(mech).pending = true;
    unit(team).pending = true;  // aboard, so not alive: never shown pending
    // The pinned flag alone turns the recon row's status into "Pinned".
    unit(recon).pinned = true;
    unit(militia).militia = true;
    // The holding and the unit point at each other through militia_unit and holding. The militia
    // row then gains "holding_name" = "Vorn", and its parent is -1.
    w->holdings.push_back(quarn::test::make_holding("Vorn", quarn::HoldingKind::Town, 0, {40, 10}, 3000));
    w->holdings[0].militia_unit = militia;
    unit(militia).holding = 0;
    // The echelon HQ died exactly 60 minutes ago. That is the full hour the handover waits, so an
    // acting commander is already chosen for force f2.
    quarn::Unit& h2 = unit(hq2);
    h2.alive = false;
    h2.strength = 0.0f;
    h2.last_hit = w->minute - 60;
    // At strength 25 this platoon is passed over as acting commander, and the handover goes to
    // tank2. Its row then has no parent.
    unit(weak).strength = 25.0f;
    w->rebuild_buckets();
    // check_world returns an empty string for a consistent world. Asserting it here keeps a broken
    // setup from being blamed on the panel.
    ASSERT_EQ(quarn::check_world(*w), "");

    // The expected values for one row. Fields not listed here are checked against the unit record
    // itself in the loop.
    struct Row {
        int32_t id;
        int32_t formation;
        bool alive;
        bool embarked;
        int32_t parent;
        const char* role;
        int32_t group;
        int32_t elements;  // -1: the unit's own active elements
        float strength;
        const char* status;
        bool pending;
        int32_t link;
    };
    // The rows are listed in unit creation order, with foreign and stray dropped. got[i] is
    // compared with rows[i], so an entry placed out of order fails every field after it.
    const Row rows[] = {
        {hq, 0, true, false, -1, "hq", -1, -1, 100.0f, "Holding", false, -1},
        {dead_tank, 0, false, false, -1, "", -1, 0, 0.0f, "Knocked out", false, -1},
        {mech, 0, true, false, hq, "", -1, -1, 100.0f, "Holding", true, 1},
        {team, 0, true, true, mech, "", -1, 3, 100.0f, "Aboard", false, -1},
        {leader, 0, true, false, hq, "leader", g1, -1, 100.0f, "Holding", false, 2},  // 10 hexes: past the zone
        {member, 0, true, false, leader, "", g1, -1, 100.0f, "Holding", false, 2},    // 4 hexes: past the zone
        {recon, 0, true, false, hq, "", -1, -1, 100.0f, "Pinned", false, 3},          // 50 hexes: past the radio
        {militia, 0, true, false, -1, "", -1, -1, 100.0f, "Holding", false, -1},
        {hq2, f2, false, false, -1, "", -1, 0, 0.0f, "Knocked out", false, -1},
        {recon2, f2, true, false, tank2, "", g2, -1, 100.0f, "Holding", false, 1},
        {weak, f2, true, false, -1, "", -1, -1, 25.0f, "Holding", false, 0},           // no superior left
        {tank2, f2, true, false, -1, "acting", g2, -1, 100.0f, "Holding", false, 0},  // acting beats leader
    };
    const Array got = oob();
    // Twelve rows, from the thirteen company-side units and the one hostile unit placed. Stray and
    // foreign are absent.
    ASSERT_EQ(got.size(), int64_t(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const quarn::Unit& u = unit(r.id);
        SCOPED_TRACE(u.name);
        Dictionary d = got[int64_t(i)];
        EXPECT_EQ(int64_t(d["id"]), r.id);
        EXPECT_EQ(str(d["name"]), u.name);
        EXPECT_EQ(int64_t(d["type"]), int64_t(u.type));
        EXPECT_EQ(str(d["type_name"]), quarn::unit_type_table[size_t(u.type)].name);
        EXPECT_EQ(str(d["equipment"]), u.equipment);
        EXPECT_EQ(int64_t(d["formation_id"]), r.formation);
        // Force 0 is the fixture's company, named "Company Quarn". Force f2 carries the name set
        // above.
        EXPECT_EQ(str(d["formation"]), r.formation == 0 ? "Company Quarn" : "Second Echelon");
        EXPECT_EQ(bool(d["alive"]), r.alive);
        EXPECT_EQ(bool(d["embarked"]), r.embarked);
        // Only the unit marked as militia and bound to a holding gets both the flag and the
        // holding_name key.
        EXPECT_EQ(bool(d["militia"]), r.id == militia);
        EXPECT_EQ(d.has("holding_name"), r.id == militia);
        EXPECT_EQ(int64_t(d["parent"]), r.parent);
        EXPECT_EQ(str(d["role"]), r.role);
        EXPECT_EQ(int64_t(d["group_id"]), r.group);
        // The group name and colour keys appear only on rows with a group. They are absent rather
        // than empty everywhere else.
        EXPECT_EQ(d.has("group_name"), r.group >= 0);
        EXPECT_EQ(d.has("group_color"), r.group >= 0);
        EXPECT_EQ(int64_t(d["elements"]), r.elements < 0 ? u.elements_active : r.elements);
        EXPECT_EQ(int64_t(d["elements_max"]), u.elements_max);
        EXPECT_EQ(double(d["strength"]), double(r.strength));
        EXPECT_EQ(double(d["morale"]), double(u.morale));
        EXPECT_EQ(str(d["status"]), r.status);
        EXPECT_EQ(bool(d["pending"]), r.pending);
        EXPECT_EQ(int64_t(d["link"]), r.link);
    }
    EXPECT_TRUE(row_with(got, foreign).is_empty());
    EXPECT_TRUE(row_with(got, stray).is_empty());

    // The key order differs by row kind. holding_name comes right after militia, and group_name
    // and group_color come right after group_id.
    const std::vector<std::string> head = {"id", "name", "type", "type_name", "equipment", "formation_id",
                                           "formation", "alive", "embarked", "militia"};
    const std::vector<std::string> middle = {"parent", "role", "group_id"};
    const std::vector<std::string> tail = {"elements", "elements_max", "strength", "morale", "status", "pending",
                                           "link"};
    EXPECT_EQ(keys_of(row_with(got, hq)), joined({head, middle, tail}));
    EXPECT_EQ(keys_of(row_with(got, militia)), joined({head, {"holding_name"}, middle, tail}));
    EXPECT_EQ(keys_of(row_with(got, member)), joined({head, middle, {"group_name", "group_color"}, tail}));
    Dictionary in_team = row_with(got, member);
    EXPECT_EQ(str(in_team["group_name"]), "Team A");
    // Colours count up from 0 in the order the groups were created, so the echelon's group tank2
    // leads gets 1.
    EXPECT_EQ(int64_t(in_team["group_color"]), 0);
    EXPECT_EQ(str(row_with(got, tank2)["group_name"]), "Team B");
    EXPECT_EQ(int64_t(row_with(got, tank2)["group_color"]), 1);
    EXPECT_EQ(str(row_with(got, militia)["holding_name"]), "Vorn");
}

// The rules are tried in this order: aboard, mounting, pinned, engaged, and then the order's own
// activity. The first rule that holds gives the status.
TEST_F(Panels, status_takes_the_first_rule_that_holds) {
    const int32_t id = add(Side::Company, UnitType::RiflePlt, {20, 20}, "Rifle");
    const int64_t now = w->minute;
    // The most negative int64. The row for this value proves that the oldest minute reads as long
    // ago, not as recent contact.
    const int64_t never = std::numeric_limits<int64_t>::min();
    enum Field { Fired, Hit, FiredUpon };
    struct Case {
        const char* name;
        bool aboard;
        bool mounting;
        bool pinned;
        Field field;
        int64_t when;  // the field's minute; the other two are long ago
        quarn::OrderKind order;
        const char* status;
    } cases[] = {
        {"fired 14 minutes ago", false, false, false, Fired, now - 14, quarn::OrderKind::Hold, "Engaged"},
        {"fired 15 minutes ago", false, false, false, Fired, now - 15, quarn::OrderKind::Hold, "Holding"},
        {"hit 14 minutes ago", false, false, false, Hit, now - 14, quarn::OrderKind::Hold, "Engaged"},
        {"hit 15 minutes ago", false, false, false, Hit, now - 15, quarn::OrderKind::Hold, "Holding"},
        {"fired upon 14 minutes ago", false, false, false, FiredUpon, now - 14, quarn::OrderKind::Hold, "Engaged"},
        {"fired upon 15 minutes ago", false, false, false, FiredUpon, now - 15, quarn::OrderKind::Hold, "Holding"},
        {"fired this minute", false, false, false, Fired, now, quarn::OrderKind::Move, "Engaged"},
        {"a minute from a crafted save in the future", false, false, false, Hit, now + 500, quarn::OrderKind::Hold,
         "Engaged"},
        {"the lowest minute there is", false, false, false, FiredUpon, never, quarn::OrderKind::Hold, "Holding"},
        {"engaged beats the activity", false, false, false, Fired, now - 3, quarn::OrderKind::RestResupply,
         "Engaged"},
        {"pinned beats engaged", false, false, true, Fired, now, quarn::OrderKind::Hold, "Pinned"},
        {"mounting beats pinned", false, true, true, Fired, now, quarn::OrderKind::Hold, "Mounting up"},
        {"aboard beats mounting", true, true, true, Fired, now, quarn::OrderKind::Hold, "Aboard"},
        {"resting", false, false, false, Fired, now - 15, quarn::OrderKind::RestResupply, "Resting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quarn::Unit& u = unit(id);
        // An aboard unit is also marked not alive, as the dismount team is in the order-of-battle
        // test. It still gets its single row, with status "Aboard".
        u.alive = !c.aboard;
        u.aboard = c.aboard;
        u.mounting = c.mounting;
        u.pinned = c.pinned;
        u.order = c.order;
        u.last_fired = c.field == Fired ? c.when : -1000;
        u.last_hit = c.field == Hit ? c.when : -1000;
        u.last_fired_upon = c.field == FiredUpon ? c.when : -1000;
        const Array got = oob();
        // The one rifle platoon always produces exactly one row, whatever the flags, so got[0] is
        // the unit under test.
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(str(Dictionary(got[0])["status"]), c.status);
    }
}

TEST_F(Panels, a_force_of_another_side_and_an_empty_world_give_no_rows) {
    EXPECT_EQ(oob().size(), 0);  // two forces, no units
    // Neither a hostile tank nor a hostile HQ adds a company row.
    add(Side::Hostile, UnitType::TankPlt, {30, 30});
    add(Side::Hostile, UnitType::HQ, {31, 30});
    EXPECT_EQ(oob().size(), 0);
    // With no forces and no units left, the binding must still answer, and with an empty array.
    w->formations.clear();
    w->units.clear();
    EXPECT_EQ(oob().size(), 0);
}

// --- Objectives ---

// The combat-effective units of a force, counted here from the rule itself.
int32_t effective_units(const quarn::World& w, int32_t formation) {
    // The combat-effective rule, restated independently of the engine. A unit counts if it is
    // alive, not militia, a tank, mech, rifle or recon type, and at strength 30 or more. For
    // example, a platoon at 25 is skipped while one at 30 counts.
    int32_t n = 0;
    for (int32_t id : w.formations[size_t(formation)].members) {
        const quarn::Unit& u = w.units[size_t(id)];
        const bool fighting_type = u.type == UnitType::TankPlt || u.type == UnitType::MechPlt ||
                                   u.type == UnitType::RiflePlt || u.type == UnitType::ReconSect;
        if (!u.alive || u.militia || !fighting_type || u.strength < 30.0f) continue;
        // A unit riding a carrier that is alive and at 30 or more is not counted separately. If
        // the carrier is dead or weak, the unit counts on its own.
        if (u.carrier >= 0) {
            const quarn::Unit& c = w.units[size_t(u.carrier)];
            if (c.alive && c.strength >= 30.0f) continue;
        }
        ++n;
    }
    return n;
}

// Returns the indices of the forces flagged main, in index order. The tests treat the first as the
// enemy and the second, when present, as the rival.
std::vector<int32_t> main_forces(const quarn::World& w) {
    std::vector<int32_t> out;
    for (size_t i = 0; i < w.formations.size(); ++i) {
        if (w.formations[i].main) out.push_back(int32_t(i));
    }
    return out;
}

TEST_F(EngineTest, objectives_of_an_empty_world) {
    quarn_host::EngineObject* o = create();
    Dictionary d = call(o, "get_objectives");
    // A fresh engine has no own-force keys and no rival_from. hostile_ai starts true, and hq_alive
    // is false because no HQ exists.
    EXPECT_EQ(keys_of(d), joined({kObjectiveHead, kForces, {"home"}}));
    EXPECT_EQ(int64_t(d["outcome"]), 0);
    EXPECT_EQ(str(d["outcome_name"]), "ongoing");
    EXPECT_EQ(str(d["outcome_text"]), "");
    EXPECT_EQ(int64_t(d["time_minutes"]), 0);
    EXPECT_FALSE(bool(d["hq_alive"]));
    EXPECT_TRUE(bool(d["hostile_ai"]));
    EXPECT_EQ(str(d["acting_hq"]), "");
    EXPECT_EQ(str(d["enemy_name"]), "");
    EXPECT_EQ(int64_t(d["enemy_effective"]), 0);
    EXPECT_EQ(int64_t(d["enemy_start"]), 0);
    EXPECT_FALSE(bool(d["three_way"]));
    EXPECT_EQ(str(d["rival_name"]), "");
    EXPECT_EQ(int64_t(d["rival_effective"]), 0);
    EXPECT_EQ(int64_t(d["rival_start"]), 0);
    EXPECT_EQ(str(d["home"]), "");
    engine.release(o);
}

// Both kinds of scenario, set up and played for half an hour.
TEST_F(EngineTest, objectives_of_the_two_sided_and_the_three_way_game) {
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        quarn_host::EngineObject* o = create();
        const quarn::World& w = world_of(o).world;
        // Kind 0 sets up the two-sided game and kind 1 the three-way one. The hostile AI is
        // switched off so that only the scheduled game runs.
        call(o, "generate", {1989, 2, 2});
        call(o, "setup_scenario", {3, kind});
        call(o, "set_hostile_ai", {false});
        for (int i = 0; i < 30; ++i) {
            // One tick per call, as the statistics test confirms with its tick count. Thirty calls
            // bring the clock to minute 390.
            call(o, "advance", {1, 100000.0});
            ASSERT_EQ(quarn::check_world(w), "");
        }
        const std::vector<int32_t> mains = main_forces(w);
        // The two-sided game has one main opposing force, and the three-way game has two.
        ASSERT_EQ(mains.size(), size_t(kind == 1 ? 2 : 1));
        Dictionary d = call(o, "get_objectives");
        // rival_from appears only in the three-way game. It sits between the force keys and home.
        const std::vector<std::string> rival_from =
            kind == 1 ? std::vector<std::string>{"rival_from"} : std::vector<std::string>{};
        EXPECT_EQ(keys_of(d), joined({kObjectiveHead, kOwnForce, kForces, rival_from, {"home"}}));
        EXPECT_EQ(int64_t(d["time_minutes"]), 390);
        EXPECT_EQ(int64_t(d["kills"]), w.kills);
        EXPECT_EQ(int64_t(d["losses"]), w.losses);
        EXPECT_TRUE(bool(d["hq_alive"]));
        EXPECT_FALSE(bool(d["hostile_ai"]));
        EXPECT_EQ(str(d["acting_hq"]), "");  // the company HQ commands
        // While the company HQ lives, no handover is pending, so the countdown reads 0.
        EXPECT_EQ(int64_t(d["handover_minutes"]), 0);
        EXPECT_GT(int64_t(d["own_effective"]), 0);
        // own_effective must match the independent rule above, applied to force 0.
        EXPECT_EQ(int64_t(d["own_effective"]), effective_units(w, 0));
        EXPECT_EQ(int64_t(d["own_start"]), w.formations[0].start_effective);
        EXPECT_EQ(str(d["enemy_name"]), w.formations[size_t(mains[0])].name);
        EXPECT_GT(int64_t(d["enemy_effective"]), 0);
        EXPECT_EQ(int64_t(d["enemy_effective"]), effective_units(w, mains[0]));
        EXPECT_EQ(int64_t(d["enemy_start"]), w.formations[size_t(mains[0])].start_effective);
        EXPECT_EQ(bool(d["three_way"]), kind == 1);
        EXPECT_EQ(str(d["home"]), w.map.settlements[size_t(w.home_settlement)].name);
        if (kind == 1) {
            const quarn::Formation& rival = w.formations[size_t(mains[1])];
            EXPECT_EQ(str(d["rival_name"]), rival.name);
            EXPECT_GT(int64_t(d["rival_effective"]), 0);
            EXPECT_EQ(int64_t(d["rival_effective"]), effective_units(w, mains[1]));
            EXPECT_EQ(int64_t(d["rival_start"]), rival.start_effective);
            EXPECT_EQ(str(d["rival_from"]), w.map.settlements[size_t(rival.settlement)].name);
        } else {
            EXPECT_EQ(str(d["rival_name"]), "");
            EXPECT_EQ(int64_t(d["rival_effective"]), 0);
            EXPECT_EQ(int64_t(d["rival_start"]), 0);
        }
        engine.release(o);
    }
}

TEST_F(Panels, objectives_hand_out_the_world_values_and_the_whole_minute) {
    // 2^33 + 7 = 8589934599. A minute beyond 32 bits must reach scripts whole.
    w->minute = (int64_t(1) << 33) + 7;
    w->outcome = quarn::Outcome::Defeat;
    w->outcome_text = "Company Quarn is no longer an effective fighting force.";
    w->kills = 11;
    w->losses = 4;
    w->sandbox = true;
    w->hostile_ai = false;
    // The civilian count is taken from the world statistics, not counted from any units.
    w->stats.civilian_count = 23;
    Dictionary d = objectives();
    EXPECT_EQ(int64_t(d["time_minutes"]), 8589934599);
    // Defeat arrives as the integer 2, alongside its lowercase name.
    EXPECT_EQ(int64_t(d["outcome"]), 2);
    EXPECT_EQ(str(d["outcome_name"]), "defeat");
    EXPECT_EQ(str(d["outcome_text"]), w->outcome_text);
    EXPECT_EQ(int64_t(d["kills"]), 11);
    EXPECT_EQ(int64_t(d["losses"]), 4);
    EXPECT_TRUE(bool(d["sandbox"]));
    EXPECT_FALSE(bool(d["hostile_ai"]));
    EXPECT_EQ(int64_t(d["civilians"]), 23);
    w->outcome = quarn::Outcome::Victory;
    EXPECT_EQ(str(objectives()["outcome_name"]), "victory");
}

// The company HQ falls: nobody commands for the hour after its last hit, then the first strong
// platoon takes over, and once nobody is left the handover never comes.
TEST_F(Panels, the_acting_commander_after_the_hq_falls) {
    const int32_t hq = add(Side::Company, UnitType::HQ, {10, 10}, "Coy HQ");
    // The supply column sits between the HQ and the tank, and it is passed over when the tank is
    // chosen to take over.
    add(Side::Company, UnitType::SupplyCol, {11, 10}, "Trains");
    const int32_t tank = add(Side::Company, UnitType::TankPlt, {12, 10}, "1st Tank");
    Dictionary d = objectives();
    EXPECT_TRUE(bool(d["hq_alive"]));
    EXPECT_EQ(str(d["acting_hq"]), "");
    EXPECT_EQ(str(row_with(oob(), hq)["role"]), "hq");

    unit(hq).alive = false;
    // Hit 30 minutes ago, so the countdown reads 60 - 30 = 30 minutes until the handover.
    unit(hq).last_hit = w->minute - 30;
    d = objectives();
    EXPECT_FALSE(bool(d["hq_alive"]));
    EXPECT_EQ(str(d["acting_hq"]), "");
    EXPECT_EQ(int64_t(d["handover_minutes"]), 30);
    EXPECT_EQ(str(row_with(oob(), tank)["role"]), "");

    // Now exactly 60 minutes after the last hit. The tank takes over, the countdown drops to 0,
    // and the dead HQ's role goes blank.
    w->minute += 30;
    d = objectives();
    EXPECT_EQ(str(d["acting_hq"]), "1st Tank");
    EXPECT_EQ(int64_t(d["handover_minutes"]), 0);
    EXPECT_EQ(str(row_with(oob(), tank)["role"]), "acting");
    EXPECT_EQ(str(row_with(oob(), hq)["role"]), "");

    // With every unit dead, no successor exists. The countdown reads -1 rather than any number of
    // minutes.
    for (quarn::Unit& u : w->units) u.alive = false;
    d = objectives();
    EXPECT_EQ(str(d["acting_hq"]), "");
    EXPECT_EQ(int64_t(d["handover_minutes"]), -1);
}

// --- Statistics ---

TEST_F(Panels, statistics_keys_and_their_sources) {
    w->stats.avg_tick_us = 123.25;
    w->stats.max_tick_us = 456.5;
    w->stats.hot = 3;
    w->stats.warm = 4;
    w->stats.cold = 5;
    w->stats.alive = 12;
    w->stats.ticks = (uint64_t(1) << 40) + 3;
    w->stats.los_checks = 77;
    quarn::CompanyStores& s = w->stores;
    s.diesel_l = 2400.0;
    // 2400 l at 50 l/h is 48 hours, which is 2 days.
    s.diesel_lph = 50.0;  // 2 days
    s.ammo_t = 30.0;
    // A zero rate makes days_ammo read 1e9 instead of a division by zero.
    s.ammo_tph = 0.0;  // never runs out
    s.food_kg = 6000.0;
    // 100 men at 1.5 kg a day eat 150 kg a day, so 6000 kg lasts 40 days.
    s.personnel = 100;  // 1.5 kg a man a day: 40 days
    s.cash = 1234.5;
    s.replacements = 9;
    Dictionary d = stats();
    // The full key order of the statistics dictionary, compared as one ordered vector.
    const std::vector<std::string> keys = {
        "avg_tick_us", "max_tick_us", "hot",        "warm",       "cold",         "alive",
        "ticks",       "los_checks",  "diesel_l",   "ammo_t",     "food_kg",      "personnel",
        "cash",        "replacements", "days_diesel", "days_ammo", "days_food",    "diesel_lph",
        "ammo_tph",    "holdings_owned", "trucks",  "routes_active", "units_total"};
    EXPECT_EQ(keys_of(d), keys);
    EXPECT_EQ(double(d["avg_tick_us"]), 123.25);
    EXPECT_EQ(double(d["max_tick_us"]), 456.5);
    EXPECT_EQ(int64_t(d["hot"]), 3);
    EXPECT_EQ(int64_t(d["warm"]), 4);
    EXPECT_EQ(int64_t(d["cold"]), 5);
    EXPECT_EQ(int64_t(d["alive"]), 12);
    // 2^40 + 3 = 1099511627779. The tick counter must pass through as a 64-bit value.
    EXPECT_EQ(int64_t(d["ticks"]), 1099511627779);
    EXPECT_EQ(int64_t(d["los_checks"]), 77);
    EXPECT_EQ(double(d["diesel_l"]), 2400.0);
    EXPECT_EQ(double(d["ammo_t"]), 30.0);
    EXPECT_EQ(double(d["food_kg"]), 6000.0);
    EXPECT_EQ(int64_t(d["personnel"]), 100);
    EXPECT_EQ(double(d["cash"]), 1234.5);
    EXPECT_EQ(int64_t(d["replacements"]), 9);
    EXPECT_EQ(double(d["days_diesel"]), 2.0);
    EXPECT_EQ(double(d["days_ammo"]), 1e9);
    EXPECT_EQ(double(d["days_food"]), 40.0);
    EXPECT_EQ(double(d["diesel_lph"]), 50.0);
    EXPECT_EQ(double(d["ammo_tph"]), 0.0);
    // No units were placed in this test, so the total is 0.
    EXPECT_EQ(int64_t(d["units_total"]), 0);
}

TEST_F(Panels, statistics_count_holdings_by_owner_live_company_trucks_and_active_routes) {
    // Two of the five owners are 0, so holdings_owned reads 2. The owners -1, 1 and 2 are not
    // counted.
    for (int8_t owner : {-1, 0, 1, 0, 2}) {
        w->holdings.push_back(quarn::test::make_holding("H", quarn::HoldingKind::Town, owner, {5, 5}, 2000));
    }
    const int32_t col3 = add(Side::Company, UnitType::SupplyCol, {20, 20}, "Col 3");
    const int32_t col4 = add(Side::Company, UnitType::SupplyCol, {22, 20}, "Col 4");
    const int32_t dead = add(Side::Company, UnitType::SupplyCol, {24, 20}, "Lost column");
    const int32_t hostile = add(Side::Hostile, UnitType::SupplyCol, {40, 40}, "Their column");
    const int32_t tanks = add(Side::Company, UnitType::TankPlt, {26, 20}, "Tanks");
    // Only live company supply columns add their active elements to the trucks count, giving 3 + 4
    // = 7. The dead column's 5, the hostile column's 6 and the tank platoon's 8 are left out.
    unit(col3).elements_active = 3;
    unit(col4).elements_active = 4;
    unit(dead).elements_active = 5;
    unit(dead).alive = false;
    unit(hostile).elements_active = 6;
    unit(tanks).elements_active = 8;
    struct Flags {
        bool active;
        bool deleted;
    };
    // The four combinations of the active and deleted flags. routes_active counts the two active
    // routes and ignores the deleted flag.
    for (Flags f : {Flags{true, false}, Flags{true, true}, Flags{false, false}, Flags{false, true}}) {
        quarn::SupplyRoute r;
        r.active = f.active;
        r.deleted = f.deleted;
        r.source = 1;
        w->supply_routes.push_back(r);
    }
    Dictionary d = stats();
    EXPECT_EQ(int64_t(d["holdings_owned"]), 2);
    EXPECT_EQ(int64_t(d["trucks"]), 3 + 4);
    EXPECT_EQ(int64_t(d["routes_active"]), 2);  // the deleted but active route counts
    // units_total counts every unit record: dead, hostile and non-column units alike.
    EXPECT_EQ(int64_t(d["units_total"]), 5);    // the lost column too
}

// Timing and zone counts come from the running game.
TEST_F(EngineTest, statistics_of_a_running_game) {
    quarn_host::EngineObject* o = create();
    const quarn::World& w = world_of(o).world;
    call(o, "generate", {1989, 2, 2});
    call(o, "setup_scenario", {3, 0});
    call(o, "set_hostile_ai", {false});
    for (int i = 0; i < 20; ++i) {
        call(o, "advance", {1, 100000.0});
        ASSERT_EQ(quarn::check_world(w), "");
    }
    Dictionary d = call(o, "get_stats");
    // Recomputes the trucks count with the same rule as the binding: live company supply columns,
    // summed by active elements.
    int64_t trucks = 0;
    for (const quarn::Unit& u : w.units) {
        if (u.alive && u.side == Side::Company && u.type == UnitType::SupplyCol) trucks += u.elements_active;
    }
    // Twenty advance calls give twenty ticks.
    EXPECT_EQ(int64_t(d["ticks"]), 20);
    EXPECT_GT(double(d["avg_tick_us"]), 0.0);
    EXPECT_GE(double(d["max_tick_us"]), double(d["avg_tick_us"]));
    // The zone phase has counted every live unit into one of the three zones.
    EXPECT_GT(int64_t(d["alive"]), 0);
    // Every live unit falls into exactly one of the three zones, so the zone counts sum to the
    // live count.
    EXPECT_EQ(int64_t(d["hot"]) + int64_t(d["warm"]) + int64_t(d["cold"]), int64_t(d["alive"]));
    EXPECT_GT(trucks, 0);
    EXPECT_EQ(int64_t(d["trucks"]), trucks);
    EXPECT_EQ(int64_t(d["units_total"]), int64_t(w.units.size()));
    // Counts the holdings owned by owner 0, the same owner the binding counts.
    EXPECT_EQ(int64_t(d["holdings_owned"]), [&] {
        int64_t n = 0;
        for (const quarn::Holding& h : w.holdings) n += h.owner == 0 ? 1 : 0;
        return n;
    }());
    engine.release(o);
}

// --- Values outside their tables ---

TEST_F(Panels, values_outside_their_tables_read_defined_texts) {
    const int32_t odd = add(Side::Company, UnitType::TankPlt, {20, 20}, "Odd");
    const int32_t mover = add(Side::Company, UnitType::TankPlt, {22, 20}, "Mover");
    const int32_t militia = add(Side::Company, UnitType::RiflePlt, {24, 20}, "Militia");
    const int32_t lost = add(Side::Company, UnitType::RiflePlt, {26, 20}, "Former member");
    // A type byte far past the table, an unknown order and a group index past the group list. The
    // row falls back to the first table name, the status "Holding" and no group.
    unit(odd).type = UnitType(250);
    unit(odd).order = quarn::OrderKind(99);
    unit(odd).group = 999;
    unit(mover).order = quarn::OrderKind::Move;
    // An unknown move mode under a Move order reads as "Hasty".
    unit(mover).move_mode = quarn::MoveMode(77);
    unit(militia).militia = true;
    unit(militia).holding = 999;
    // A default-constructed group is inactive. A unit pointing at it is reported with group_id -1
    // and without the group keys, as an out-of-range index is.
    w->groups.emplace_back();  // an inactive group
    unit(lost).group = 0;
    // An outcome past the known values keeps its number, but its name reads "ongoing".
    w->outcome = quarn::Outcome(9);
    w->home_settlement = 999;
    quarn::Formation rival;
    rival.name = "Rival";
    rival.side = Side::Rival;
    rival.main = true;
    // A main rival force with a negative settlement still gets the rival_from key, only empty. The
    // value 999 later gives the same empty text.
    rival.settlement = -5;
    w->formations.push_back(rival);

    const Array got = oob();
    Dictionary d = row_with(got, odd);
    EXPECT_EQ(int64_t(d["type"]), 250);
    EXPECT_EQ(str(d["type_name"]), "HQ");  // a type byte above the table reads its first row
    EXPECT_EQ(str(d["status"]), "Holding");
    EXPECT_EQ(int64_t(d["group_id"]), -1);
    EXPECT_FALSE(d.has("group_name"));
    EXPECT_EQ(str(row_with(got, mover)["status"]), "Hasty");
    EXPECT_FALSE(row_with(got, militia).has("holding_name"));
    EXPECT_EQ(int64_t(row_with(got, lost)["group_id"]), -1);
    EXPECT_FALSE(row_with(got, lost).has("group_color"));

    Dictionary obj = objectives();
    EXPECT_EQ(int64_t(obj["outcome"]), 9);
    EXPECT_EQ(str(obj["outcome_name"]), "ongoing");
    EXPECT_EQ(str(obj["home"]), "");
    EXPECT_EQ(str(obj["rival_name"]), "Rival");
    ASSERT_TRUE(obj.has("rival_from"));
    EXPECT_EQ(str(obj["rival_from"]), "");
    w->formations.back().settlement = 999;
    EXPECT_EQ(str(objectives()["rival_from"]), "");

    // Both lookups are called directly with bytes past their tables, and each returns its fallback
    // text.
    EXPECT_STREQ(quarn::oob_role_text(quarn::OobRole(200)), "");
    EXPECT_STREQ(quarn::outcome_name(quarn::Outcome(255)), "ongoing");
}

}  // namespace
}  // namespace quarn_test
