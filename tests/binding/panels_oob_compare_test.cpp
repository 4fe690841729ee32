// The three panels against a second, plain working of their rules, on many played and stirred games:
// every row and key of the order of battle, the objectives and the counts of the statistics.

#include <cstdint>
#include <string>
#include <vector>

#include "binding_fixture.h"
#include "map/hex.h"
#include "world/check.h"

namespace quarn_test {
namespace {

using godot::Array;
using godot::Dictionary;
using godot::String;
using godot::Variant;
using quarn::OrderKind;
using quarn::Side;
using quarn::Unit;
using quarn::UnitType;
using quarn::World;

// Converts a std::string to a String, reading its bytes as UTF-8.
String text(const std::string& s) { return String::utf8(s.data(), int64_t(s.size())); }

// A deterministic 64-bit linear congruential generator; next() returns the state's top 31 bits.
// below(n) needs n > 0 and answers 0 to n - 1 by remainder. chance(p) is true when a draw below
// 100 is under p.
struct Draws {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(state >> 33);
    }
    int32_t below(int32_t n) { return int32_t(next() % uint32_t(n)); }
    bool chance(int32_t percent) { return below(100) < percent; }
};

// --- The rules, worked out again from their own statements ---

bool in_play(const Unit& u) { return u.alive || u.aboard; }

// A unit's team counts only when its group index is in range and the group is active.
const quarn::Group* live_team(const World& w, const Unit& u) {
    if (u.group < 0 || size_t(u.group) >= w.groups.size()) return nullptr;
    const quarn::Group& g = w.groups[size_t(u.group)];
    return g.active ? &g : nullptr;
}

// The first living HQ in the formation's member order, or -1 if there is none.
int32_t first_live_hq(const World& w, int32_t formation) {
    for (int32_t id : w.formations[size_t(formation)].members) {
        const Unit& m = w.units[size_t(id)];
        if (m.alive && m.type == UnitType::HQ) return id;
    }
    return -1;
}

// The live leader of its team, else (not being an HQ) its force's first live HQ.
int32_t superior(const World& w, const Unit& u) {
    if (const quarn::Group* g = live_team(w, u)) {
        // A team leader skips its own team here. A dead or missing leader falls through to the
        // formation's HQ.
        if (g->leader != u.id && g->leader != -1 && w.units[size_t(g->leader)].alive) return g->leader;
    }
    if (u.type == UnitType::HQ) return -1;
    return first_live_hq(w, u.formation);
}

// Answers -1 as soon as any HQ is alive. Otherwise it answers the last dead HQ in member order, or
// -1 when the formation has no HQ.
int32_t last_dead_hq(const World& w, int32_t formation) {
    int32_t h = -1;
    for (int32_t id : w.formations[size_t(formation)].members) {
        const Unit& m = w.units[size_t(id)];
        if (m.type != UnitType::HQ) continue;
        if (m.alive) return -1;
        h = id;
    }
    return h;
}

int32_t acting(const World& w, int32_t formation) {
    if (formation < 0 || size_t(formation) >= w.formations.size()) return -1;
    const int32_t hq = first_live_hq(w, formation);
    if (hq >= 0) return hq;
    const int32_t h = last_dead_hq(w, formation);
    if (h < 0 || w.minute - w.units[size_t(h)].last_hit <= 59) return -1;
    const std::vector<int32_t>& members = w.formations[size_t(formation)].members;
    for (int pass = 0; pass < 3; ++pass) {
        for (int32_t id : members) {
            const Unit& m = w.units[size_t(id)];
            if (!m.alive || m.militia) continue;
            const bool platoon =
                m.type == UnitType::TankPlt || m.type == UnitType::MechPlt || m.type == UnitType::RiflePlt;
            if (pass == 0 && !(platoon && m.strength >= 30.0f)) continue;
            if (pass == 1 && m.type == UnitType::SupplyCol) continue;
            return id;
        }
    }
    return -1;
}

int64_t handover(const World& w, int32_t formation) {
    if (formation < 0 || size_t(formation) >= w.formations.size()) return 0;
    const int32_t h = last_dead_hq(w, formation);
    if (h < 0) return 0;
    const int64_t t = w.units[size_t(h)].last_hit + 60;
    if (t > w.minute) return t - w.minute;
    return acting(w, formation) >= 0 ? 0 : -1;
}

// -1 means an HQ outside a live team or leading its own team, and 0 means no superior. Otherwise
// the radio range is checked first (3). Then the distance is checked against 8 hexes to an HQ
// superior or 2 to any other (2). 1 means within both.
int32_t link(const World& w, const Unit& u, int32_t sup) {
    if (u.type == UnitType::HQ) {
        const quarn::Group* g = live_team(w, u);
        if (g == nullptr || g->leader == u.id) return -1;
    }
    if (sup < 0) return 0;
    const Unit& s = w.units[size_t(sup)];
    const int32_t d = quarn::hex_distance(u.hex, s.hex);
    if (u.radio_range() < d) return 3;
    if ((s.type == UnitType::HQ ? 8 : 2) < d) return 2;
    return 1;
}

const char* activity(const Unit& u) {
    if (u.order == OrderKind::Move) {
        static const char* const modes[] = {"Moving", "Road march", "Deliberate", "Assault"};
        // Modes 0 to 3 have names; any higher mode reads "Hasty".
        return uint8_t(u.move_mode) <= 3 ? modes[uint8_t(u.move_mode)] : "Hasty";
    }
    if (u.order == OrderKind::FallBack) return "Falling back";
    if (u.order == OrderKind::Regroup) return "Regrouping on HQ";
    if (u.order == OrderKind::RestResupply) return u.path_index < u.path.size() ? "Moving to rest" : "Resting";
    return "Holding";
}

// Now minus `then` at most 14, with room for any two minutes.
bool recent(int64_t now, int64_t then) { return __int128(now) - __int128(then) <= 14; }

// The checks run in priority order, so a pinned unit that has just fired still reads "Pinned".
const char* status(const World& w, const Unit& u) {
    if (!in_play(u)) return "Knocked out";
    if (u.aboard) return "Aboard";
    if (u.mounting) return "Mounting up";
    if (u.pinned) return "Pinned";
    if (recent(w.minute, u.last_fired) || recent(w.minute, u.last_hit) || recent(w.minute, u.last_fired_upon)) {
        return "Engaged";
    }
    return activity(u);
}

// Only company formations are listed, and within them only company units. Rows follow formation
// order, then member order.
Array expected_oob(const World& w) {
    Array out;
    for (size_t fi = 0; fi < w.formations.size(); ++fi) {
        const quarn::Formation& f = w.formations[fi];
        if (f.side != Side::Company) continue;
        const int32_t commander = acting(w, int32_t(fi));
        for (int32_t id : f.members) {
            const Unit& u = w.units[size_t(id)];
            if (u.side != Side::Company) continue;
            const bool present = in_play(u);
            const quarn::Group* team = live_team(w, u);
            int32_t parent = -1;
            // A carried unit answers to its carrier even when it is out of play; militia and
            // knocked-out units otherwise get no parent.
            if (u.carrier != -1) {
                parent = u.carrier;
            } else if (present && !u.militia) {
                parent = superior(w, u);
            }
            const char* role = "";
            if (!present) {
                role = "";
            } else if (u.type == UnitType::HQ) {
                role = "hq";
            } else if (u.id == commander) {
                role = "acting";
            } else if (team != nullptr && team->leader == u.id) {
                role = "leader";
            }
            Dictionary d;
            d["id"] = int64_t(u.id);
            d["name"] = text(u.name);
            d["type"] = int64_t(u.type);
            // Type numbers above 6 fall back to entry 0 of the table.
            d["type_name"] = String(quarn::unit_type_table[uint8_t(u.type) <= 6 ? uint8_t(u.type) : 0].name);
            d["equipment"] = text(u.equipment);
            d["formation_id"] = int64_t(fi);
            d["formation"] = text(f.name);
            d["alive"] = present;
            d["embarked"] = u.aboard;
            d["militia"] = u.militia;
            // holding_name appears only for militia whose holding index is in range.
            if (u.militia && u.holding >= 0 && size_t(u.holding) < w.holdings.size()) {
                d["holding_name"] = text(w.holdings[size_t(u.holding)].name);
            }
            d["parent"] = int64_t(parent);
            d["role"] = String(role);
            d["group_id"] = int64_t(team != nullptr ? u.group : -1);
            if (team != nullptr) {
                d["group_name"] = text(team->name);
                d["group_color"] = int64_t(team->color);
            }
            // Units out of play report 0 elements and 0 strength, but their morale is shown as it
            // stands.
            d["elements"] = int64_t(present ? u.elements_active : 0);
            d["elements_max"] = int64_t(u.elements_max);
            d["strength"] = present ? u.strength : 0.0f;
            d["morale"] = u.morale;
            d["status"] = String(status(w, u));
            d["pending"] = u.alive && u.pending;
            // Only living, uncarried, non-militia units get a link code; all others get -1.
            d["link"] = int64_t(u.alive && u.carrier == -1 && !u.militia ? link(w, u, parent) : -1);
            out.push_back(d);
        }
    }
    return out;
}

// Counts living, non-militia units at strength 30 or more, leaving out HQs, batteries and supply
// columns. A unit aboard a living carrier at 30 or more is skipped, since that carrier is counted
// in its place.
int32_t effective(const World& w, int32_t formation) {
    if (formation < 0 || size_t(formation) >= w.formations.size()) return 0;
    int32_t n = 0;
    for (int32_t id : w.formations[size_t(formation)].members) {
        const Unit& u = w.units[size_t(id)];
        if (!u.alive || u.militia || u.strength < 30.0f) continue;
        if (u.type == UnitType::HQ || u.type == UnitType::ArtyBty || u.type == UnitType::SupplyCol) continue;
        if (u.carrier != -1) {
            const Unit& c = w.units[size_t(u.carrier)];
            if (c.alive && c.strength >= 30.0f) continue;
        }
        ++n;
    }
    return n;
}

// Out-of-range indices, including -1, give an empty String.
String town(const World& w, int32_t index) {
    return index >= 0 && size_t(index) < w.map.settlements.size() ? text(w.map.settlements[size_t(index)].name)
                                                                   : String();
}

// Formation 0 is the player's own force. Formations flagged main are taken in index order, the
// first as "enemy" and the second as "rival". The own_ keys appear only when there is at least one
// formation.
Dictionary expected_objectives(const World& w) {
    std::vector<int32_t> mains;
    for (size_t i = 0; i < w.formations.size(); ++i) {
        if (w.formations[i].main) mains.push_back(int32_t(i));
    }
    bool hq_alive = false;
    for (const Unit& u : w.units) hq_alive = hq_alive || (u.alive && u.side == Side::Company && u.type == UnitType::HQ);
    const int32_t commander = acting(w, 0);
    const uint8_t outcome = uint8_t(w.outcome);
    Dictionary d;
    d["outcome"] = int64_t(outcome);
    d["outcome_name"] = String(outcome == 1 ? "victory" : outcome == 2 ? "defeat" : "ongoing");
    d["outcome_text"] = text(w.outcome_text);
    d["kills"] = int64_t(w.kills);
    d["losses"] = int64_t(w.losses);
    d["time_minutes"] = w.minute;
    d["hq_alive"] = hq_alive;
    d["sandbox"] = w.sandbox;
    d["civilians"] = int64_t(w.stats.civilian_count);
    d["hostile_ai"] = w.hostile_ai;
    d["acting_hq"] = commander >= 0 && w.units[size_t(commander)].type != UnitType::HQ
                         ? text(w.units[size_t(commander)].name)
                         : String();
    d["handover_minutes"] = handover(w, 0);
    if (!w.formations.empty()) {
        d["own_effective"] = int64_t(effective(w, 0));
        d["own_start"] = int64_t(w.formations[0].start_effective);
    }
    const auto force = [&](size_t k, const char* prefix) {
        const bool has = mains.size() > k;
        const quarn::Formation* f = has ? &w.formations[size_t(mains[k])] : nullptr;
        d[String(prefix) + "_name"] = has ? text(f->name) : String();
        d[String(prefix) + "_effective"] = int64_t(has ? effective(w, mains[k]) : 0);
        d[String(prefix) + "_start"] = int64_t(has ? f->start_effective : 0);
    };
    force(0, "enemy");
    d["three_way"] = uint8_t(w.scenario) == 1;
    force(1, "rival");
    if (mains.size() > 1) d["rival_from"] = town(w, w.formations[size_t(mains[1])].settlement);
    d["home"] = town(w, w.home_settlement);
    return d;
}

// The statistics: world values under their types, and the four counts the view gathers itself.
Dictionary expected_stats(const World& w) {
    int64_t owned = 0, trucks = 0, routes = 0;
    for (const quarn::Holding& h : w.holdings) owned += h.owner == 0;
    for (const Unit& u : w.units) {
        if (u.alive && u.side == Side::Company && u.type == UnitType::SupplyCol) trucks += u.elements_active;
    }
    for (const quarn::SupplyRoute& r : w.supply_routes) routes += r.active;
    const quarn::WorldStats& t = w.stats;
    const quarn::CompanyStores& s = w.stores;
    Dictionary d;
    d["avg_tick_us"] = double(t.avg_tick_us);
    d["max_tick_us"] = double(t.max_tick_us);
    d["hot"] = int64_t(t.hot);
    d["warm"] = int64_t(t.warm);
    d["cold"] = int64_t(t.cold);
    d["alive"] = int64_t(t.alive);
    d["ticks"] = int64_t(t.ticks);
    d["los_checks"] = int64_t(t.los_checks);
    d["diesel_l"] = double(s.diesel_l);
    d["ammo_t"] = double(s.ammo_t);
    d["food_kg"] = double(s.food_kg);
    d["personnel"] = int64_t(s.personnel);
    d["cash"] = double(s.cash);
    d["replacements"] = int64_t(s.replacements);
    d["days_diesel"] = w.days_diesel();
    d["days_ammo"] = w.days_ammo();
    d["days_food"] = w.days_food();
    d["diesel_lph"] = double(s.diesel_lph);
    d["ammo_tph"] = double(s.ammo_tph);
    d["holdings_owned"] = owned;
    d["trucks"] = trucks;
    d["routes_active"] = routes;
    d["units_total"] = int64_t(w.units.size());
    return d;
}

// Renders a value with its type for failure messages, so a float 0 and an int 0 can be told apart.
std::string show(const Variant& v) {
    switch (v.get_type()) {
        case Variant::BOOL: return bool(v) ? "true" : "false";
        case Variant::INT: return std::to_string(int64_t(v)) + " (int)";
        case Variant::FLOAT: return std::to_string(double(v)) + " (float)";
        case Variant::STRING: return "\"" + String(v).utf8().str() + "\"";
        default: return std::string("type ") + Variant::get_type_name(v.get_type());
    }
}

// Same keys in the same order, each value of the same type and value.
void expect_same(Dictionary want, Dictionary got, const std::string& where) {
    // A missing key is already reported by the key comparison, so the value loop only skips it.
    EXPECT_EQ(keys_of(got), keys_of(want)) << where;
    for (const std::string& k : keys_of(want)) {
        if (!got.has(String(k.c_str()))) continue;
        const Variant g = got[String(k.c_str())];
        const Variant e = want[String(k.c_str())];
        EXPECT_TRUE(g == e) << where << " key " << k << ": got " << show(g) << ", want " << show(e);
    }
}

// --- The stirring: states a game passes through, and a few only a save could hold ---

void stir(World& w, Draws& r) {
    const int64_t now = w.minute;
    const auto minute_near = [&]() -> int64_t {
        switch (r.below(6)) {
            case 0: return now - 14;
            case 1: return now - 15;
            case 2: return now - r.below(40);
            case 3: return now + r.below(5);  // a crafted minute ahead of the clock
            default: return -1000;
        }
    };
    std::vector<int32_t> free_company;
    for (Unit& u : w.units) {
        if (u.side != Side::Company) continue;
        if (r.chance(20)) u.last_fired = minute_near();
        if (r.chance(15)) u.last_hit = minute_near();
        if (r.chance(15)) u.last_fired_upon = minute_near();
        u.pinned = r.chance(6);
        u.mounting = r.chance(4);
        if (r.chance(25)) u.pending = !u.pending;
        if (r.chance(20)) u.order = OrderKind(r.below(10));
        if (r.chance(20)) u.move_mode = quarn::MoveMode(r.below(6));
        if (r.chance(10)) u.strength = float(r.below(101));
        if (r.chance(5)) {
            u.militia = !u.militia;
            // The holding index runs from -1 to two past the end, so out-of-range holdings are
            // exercised.
            u.holding = r.below(int32_t(w.holdings.size()) + 3) - 1;
        }
        // Units aboard a carrier are never killed here.
        if (r.chance(8) && !u.aboard) {
            u.alive = false;
            if (u.type == UnitType::HQ) u.last_hit = now - r.below(120);
        }
        if (r.chance(4)) u.type = UnitType(r.below(7));
        if (r.chance(5)) u.hex = quarn::HexCoord{r.below(w.map.cols()), r.below(w.map.rows())};
        // Only living, ungrouped, uncarried members of formation 0 can be formed into new teams.
        if (u.alive && u.group < 0 && u.carrier == -1 && u.formation == 0) free_company.push_back(u.id);
    }
    // Teams of 2 to 4 are taken off the end of the list, each led by a random member.
    while (free_company.size() >= 2 && r.chance(70)) {
        const size_t n = std::min(free_company.size(), size_t(2 + r.below(3)));
        std::vector<int32_t> ids(free_company.end() - ptrdiff_t(n), free_company.end());
        free_company.resize(free_company.size() - n);
        w.create_group(ids, ids[size_t(r.below(int32_t(n)))]);
    }
    for (quarn::Group& g : w.groups) {
        if (r.chance(10)) g.active = !g.active;
    }
    for (quarn::Holding& h : w.holdings) {
        if (r.chance(30)) h.owner = int8_t(r.below(4) - 1);
    }
    for (quarn::SupplyRoute& s : w.supply_routes) {
        if (r.chance(30)) s.active = !s.active;
        if (r.chance(30)) s.deleted = !s.deleted;
    }
    if (r.chance(20)) w.outcome = quarn::Outcome(r.below(5));
    // The home settlement may also be out of range, from -2 to one past the end.
    if (r.chance(30)) w.home_settlement = r.below(int32_t(w.map.settlements.size()) + 4) - 2;
    if (r.chance(20) && w.formations.size() > 2) w.formations[2].settlement = r.below(5) - 2;
    // The clock moves 0 to 89 minutes, so the next round's minutes age past the limits.
    w.minute += r.below(90);
}

// Eight seeded games on 2 x 2 chunks, each set up and run a while, are compared over 12 rounds.
// Round 0 is unstirred and each later round stirs first.
TEST_F(EngineTest, panels_agree_with_a_second_working_of_their_rules) {
    int rows_compared = 0;
    for (uint32_t game = 0; game < 8; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        quarn_host::EngineObject* o = create();
        World& w = world_of(o).world;
        call(o, "generate", {int64_t(1989 + game), 2, 2});
        call(o, "setup_scenario", {int64_t(2 + game % 4), int64_t(game % 2)});
        call(o, "advance", {int64_t(20 + 15 * game), 100000.0});
        ASSERT_EQ(quarn::check_world(w), "");
        // Games 1, 4 and 7 gain a second company formation and a stray company tank in formation
        // 1. rebuild_buckets follows the added units.
        if (game % 3 == 1) {
            // A second company force, and company units in a force of another side.
            quarn::Formation echelon;
            echelon.name = "Echelon";
            w.formations.push_back(echelon);
            const int32_t f2 = int32_t(w.formations.size() - 1);
            const quarn::HexCoord at = w.units[0].hex;
            std::vector<int32_t> taken;
            for (UnitType t : {UnitType::TankPlt, UnitType::HQ, UnitType::RiflePlt, UnitType::SupplyCol}) {
                w.add_unit(f2, Side::Company, t, "Echelon unit", "3x T-55A", at, taken);
            }
            w.add_unit(1, Side::Company, UnitType::TankPlt, "Stray", "", at, taken);
            w.rebuild_buckets();
        }
        Draws r{0x9E3779B97F4A7C15ULL ^ game};
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            if (round > 0) stir(w, r);
            const Array want = expected_oob(w);
            const Array got = call(o, "get_oob");
            // Rows are compared by index, so the counts must agree first.
            ASSERT_EQ(got.size(), want.size());
            for (int64_t i = 0; i < want.size(); ++i) {
                expect_same(Dictionary(want[i]), Dictionary(got[i]), "row " + std::to_string(i));
            }
            rows_compared += int(want.size());
            expect_same(expected_objectives(w), call(o, "get_objectives"), "objectives");
            expect_same(expected_stats(w), call(o, "get_stats"), "statistics");
        }
        engine.release(o);
    }
    // Over 1000 rows in all, so the comparison has covered many states.
    EXPECT_GT(rows_compared, 1000);
}


// Hand-built corners: a team whose leader fell, an HQ following a team and one leading it, a team on
// foot beside its carrier and one whose carrier is lost, the extreme minutes a save may hold, and a
// world with no forces at all.
class PanelsCompared : public WorldMethods {};

TEST_F(PanelsCompared, hand_built_corners_agree_with_a_second_working) {
    // add places a unit at a hex and returns its id.
    const int32_t hq = add(Side::Company, UnitType::HQ, {10, 10}, "Coy HQ");
    const int32_t hq_b = add(Side::Company, UnitType::HQ, {30, 10}, "Tac HQ");
    const int32_t tank = add(Side::Company, UnitType::TankPlt, {31, 10}, "Tank");
    const int32_t fallen = add(Side::Company, UnitType::TankPlt, {20, 30}, "Fallen leader");
    const int32_t rifle = add(Side::Company, UnitType::RiflePlt, {20, 33}, "Rifle");
    const int32_t mech = add(Side::Company, UnitType::MechPlt, {12, 12}, "Mech", "3x BMP-1");
    const int32_t mech_lost = add(Side::Company, UnitType::MechPlt, {14, 12}, "Lost mech", "3x BMP-1");
    w->add_dismounts(mech);
    w->add_dismounts(mech_lost);
    const int32_t battery = add(Side::Company, UnitType::ArtyBty, {10, 55}, "Battery");
    // The tank leads a team holding the tactical HQ, the fallen tank leads the rifle platoon, and
    // the company HQ leads the battery.
    ASSERT_GE(w->create_group({tank, hq_b}, tank), 0);
    ASSERT_GE(w->create_group({fallen, rifle}, fallen), 0);
    ASSERT_GE(w->create_group({hq, battery}, hq), 0);
    unit(fallen).alive = false;
    for (int32_t carrier : {mech, mech_lost}) {
        quarn::Unit& team = unit(unit(carrier).team);
        team.aboard = false;
        team.alive = true;
        // Each carrier's team is put on foot, alive, one row south of its carrier.
        team.hex = {unit(carrier).hex.col, unit(carrier).hex.row + 1};
    }
    unit(mech_lost).alive = false;
    // The extreme minutes cover both recent cases. INT64_MAX counts as recent, INT64_MIN does not,
    // and exactly 14 minutes ago still counts.
    unit(tank).last_fired = INT64_MAX;
    unit(rifle).last_hit = INT64_MIN;
    unit(battery).last_fired_upon = w->minute - 14;
    w->rebuild_buckets();
    {
        // What the corners must give, read off the rules.
        Array rows = call(o, "get_oob");
        // Finds the row for an id, or an empty Dictionary if it is absent.
        const auto row = [&](int32_t id) {
            for (int64_t i = 0; i < rows.size(); ++i) {
                Dictionary d = rows[i];
                if (int64_t(d["id"]) == id) return d;
            }
            return Dictionary();
        };
        EXPECT_EQ(int64_t(row(rifle)["parent"]), hq);  // its leader fell
        // The tactical HQ is one hex from the tank, well within 2 hexes, so its link is 1.
        EXPECT_EQ(int64_t(row(hq_b)["parent"]), tank);
        EXPECT_EQ(int64_t(row(hq_b)["link"]), 1);
        EXPECT_EQ(int64_t(row(hq)["parent"]), -1);
        EXPECT_EQ(int64_t(row(hq)["link"]), -1);     // an HQ leading a team answers to nobody
        // The lost carrier still claims its team, and a carried unit gets no link code.
        EXPECT_EQ(int64_t(row(unit(mech_lost).team)["parent"]), mech_lost);
        EXPECT_EQ(int64_t(row(unit(mech_lost).team)["link"]), -1);
        EXPECT_EQ(String(row(tank)["status"]), String("Engaged"));
        EXPECT_EQ(String(row(rifle)["status"]), String("Holding"));
        EXPECT_EQ(String(row(battery)["status"]), String("Engaged"));
        EXPECT_EQ(String(row(hq)["role"]), String("hq"));
        EXPECT_EQ(String(row(tank)["role"]), String("leader"));
    }
    // Each pass compares the panels, then kills both HQs, sets the company HQ's last hit and moves
    // the clock 31 minutes. The three passes thus meet the command states that follow the HQs'
    // fall.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        const Array want = expected_oob(*w);
        const Array got = call(o, "get_oob");
        ASSERT_EQ(got.size(), want.size());
        for (int64_t i = 0; i < want.size(); ++i) {
            expect_same(Dictionary(want[i]), Dictionary(got[i]), "row " + std::to_string(i));
        }
        expect_same(expected_objectives(*w), call(o, "get_objectives"), "objectives");
        expect_same(expected_stats(*w), call(o, "get_stats"), "statistics");
        // Then the company HQ falls: nobody commands for an hour, then the tank takes over.
        unit(hq).alive = false;
        unit(hq_b).alive = false;
        unit(hq).last_hit = w->minute - 30 * step;
        w->minute += 31;
    }
    // With no formations the listing is empty, and the objectives drop the own_ keys and find no
    // commander.
    w->formations.clear();
    EXPECT_EQ(call(o, "get_oob"), Variant(Array()));
    expect_same(expected_objectives(*w), call(o, "get_objectives"), "objectives without forces");
}

}  // namespace
}  // namespace quarn_test
