// A unit's step prices and whole path plans against a plain reckoning written straight from the rules:
// the slope curve asked at every step, the tables read by hand, the barred cells in a plain list searched
// linearly, and a search of its own. Every price must agree to the bit, and so must every planned path.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "map/pathfinder.h"
#include "map/terrain_rules.h"
#include "world/world.h"

namespace quarn {
namespace {

// The minutes of a step by the rules, -1 into water.
float rule_step(const World& w, int32_t mobility, MoveMode mode, int32_t from, int32_t to, bool planning) {
    const MapCell& a = w.map.cells[size_t(from)];
    const MapCell& b = w.map.cells[size_t(to)];
    if (b.terrain == 0) return -1.0f;
    const float grade = float(int32_t(b.elevation) - int32_t(a.elevation)) / 500.0f;
    if (w.road_between(from, to)) {
        const float road[3] = {1.2f, 0.9f, 6.0f};
        float base = road[mobility];
        if (a.has(kFlagMajorRoad) && b.has(kFlagMajorRoad)) base *= 0.8f;
        const float cost = slope_factor(mobility, true, grade) * base;
        switch (mode) {
            case MoveMode::Deliberate: return cost * 1.5f;
            case MoveMode::Assault: return cost * 1.15f;
            case MoveMode::RoadMarch: return cost * 0.85f;
            default: return cost;
        }
    }
    const float off_road[3][6] = {{-1, 2.5f, 3, 6, 14, 3}, {-1, 4, 5, 10, 30, 2}, {-1, 7, 8, 10, 16, 7}};
    const float river[3] = {25.0f, 60.0f, 20.0f};
    // A class the tables do not know is open ground.
    float cost = slope_factor(mobility, false, grade) * off_road[mobility][b.terrain <= 5 ? b.terrain : 1];
    if (b.has(kFlagRiver)) cost += river[mobility];
    switch (mode) {
        case MoveMode::Deliberate: return cost * 1.5f;
        case MoveMode::Assault: return cost * 1.15f;
        case MoveMode::RoadMarch: return planning ? cost * 1.8f : cost;
        default: return cost;
    }
}

// The type's row of the unit-type table; a type byte above 6 moves as a wheeled vehicle.
int32_t rule_mobility(UnitType type) { return uint8_t(type) > 6 ? 1 : unit_type_info(uint8_t(type)).mobility; }

constexpr MoveMode kModes[] = {MoveMode::Hasty, MoveMode::RoadMarch, MoveMode::Deliberate, MoveMode::Assault};

// A generated world with cells the generator seldom makes: cliffs beyond the slope rows' reach, a class
// above 5, main roads end to end, rivers under roads.
World& priced_world() {
    static World w = [] {
        World world;
        world.generate(5150, 2, 2);
        std::mt19937 rng(808);
        for (int i = 0; i < 400; ++i) {
            MapCell& c = world.map.cells[rng() % world.map.cells.size()];
            if (c.terrain == 0) continue;
            switch (i % 4) {
                case 0: c.elevation = int16_t(int32_t(rng() % 6000) - 1000); break;
                case 1: c.terrain = uint8_t(6 + rng() % 200); break;
                case 2: c.flags |= kFlagRiver; break;
                default: c.flags |= kFlagMajorRoad; break;
            }
        }
        return world;
    }();
    return w;
}

TEST(PlanStepReference, every_step_prices_as_the_rules_by_mobility_mode_and_cell) {
    World& w = priced_world();
    const Map& m = w.map;
    int32_t roads = 0, cliffs = 0, checked = 0, wrong = 0;
    std::string first_wrong;
    auto expect = [&](float got, float want, const std::string& what) {
        ++checked;
        if (got == want) return;
        if (wrong++ == 0) first_wrong = what + ": " + std::to_string(got) + " against " + std::to_string(want);
    };
    std::vector<Unit> units;
    for (uint8_t t : {uint8_t(UnitType::TankPlt), uint8_t(UnitType::RiflePlt), uint8_t(UnitType::SupplyCol),
                      uint8_t(UnitType::HQ), uint8_t(9)}) {
        Unit u;
        u.type = UnitType(t);
        units.push_back(u);
    }
    for (int32_t from = 0; from < int32_t(m.cells.size()); ++from) {
        const HexCoord here = m.index_to_hex(from);
        for (int d = 0; d < 6; ++d) {
            const HexCoord nh = hex_neighbour(here, d);
            if (!m.in_bounds(nh)) continue;
            const int32_t to = m.cell_index(nh);
            const bool on_road = w.road_between(from, to);
            roads += on_road;
            const int32_t rise = int32_t(m.cells[size_t(to)].elevation) - int32_t(m.cells[size_t(from)].elevation);
            cliffs += rise > kSlopeTableReach || rise < -kSlopeTableReach;
            const std::string at = std::to_string(from) + " -> " + std::to_string(to);
            for (MoveMode mode : kModes) {
                for (int32_t mobility = 0; mobility < 3; ++mobility) {
                    for (bool planning : {false, true}) {
                        expect(w.step_cost(mobility, mode, from, to, on_road, planning),
                               rule_step(w, mobility, mode, from, to, planning),
                               "step " + at + " mobility " + std::to_string(mobility));
                    }
                }
                for (Unit& u : units) {
                    u.move_mode = mode;
                    const float want = rule_step(w, rule_mobility(u.type), mode, from, to, true);
                    expect(w.unit_step_cost(u, from, to, true), want, "unit " + at);
                    expect(w.start_path_cost(u, from, to), want, "plan " + at);
                    expect(w.plan_step(u)(from, to), want, "search " + at);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << first_wrong;
    EXPECT_GT(checked, 1000000);
    // The fixture must reach both the road rule and the rises priced apart.
    EXPECT_GT(roads, 100);
    EXPECT_GT(cliffs, 100);
}

// The cells a side knows enemies on, as the rules list them for a plan.
std::vector<int32_t> rule_barred(const World& w, const Unit& u, HexCoord target) {
    std::vector<int32_t> barred;
    if (u.move_mode == MoveMode::Assault) return barred;
    const size_t s = side_index(u.side);
    for (const Unit& v : w.units) {
        if (!v.alive || v.side == u.side) continue;
        HexCoord at;
        if (w.minute < v.visible_until[s]) {
            at = v.hex;
        } else if (w.minute - v.last_seen[s] <= 30) {
            at = v.last_known[s];
        } else {
            continue;
        }
        if (!w.map.in_bounds(at) || hex_distance(at, u.hex) > 400 || at == target) continue;
        barred.push_back(w.map.cell_index(at));
    }
    return barred;
}

struct RulePlan {
    PathResult result;
    std::vector<int32_t> path;
};

RulePlan rule_plan(const World& w, const Unit& u, HexCoord target, const std::vector<int32_t>& barred) {
    float h = uint8_t(u.type) > 6 ? 0.72f : 0.8f * road_cost(rule_mobility(u.type));
    if (u.move_mode == MoveMode::RoadMarch) h *= 0.85f;
    HexPathfinder pf;
    pf.bind(&w.map);
    RulePlan plan;
    auto cost = [&](int32_t from, int32_t to) {
        if (std::find(barred.begin(), barred.end(), to) != barred.end()) return -1.0f;
        return rule_step(w, rule_mobility(u.type), u.move_mode, from, to, true);
    };
    plan.result = pf.find(u.hex, target, cost, plan.path, 400000, h, 1.3f);
    return plan;
}

TEST(PlanStepReference, plans_keep_to_the_rules_around_known_enemies) {
    World w;
    w.generate(2718, 3, 2);
    w.setup_scenario(2, 0);
    std::mt19937 rng(4711);
    std::vector<int32_t> movers, enemies;
    for (const Unit& u : w.units) {
        if (!u.alive) continue;
        if (u.side == Side::Company && movers.size() < 6) movers.push_back(u.id);
        if (u.side != Side::Company) enemies.push_back(u.id);
    }
    ASSERT_GE(movers.size(), 4u);
    ASSERT_GE(enemies.size(), 8u);
    int32_t plans = 0, detours = 0;
    for (int trial = 0; trial < 24; ++trial) {
        Unit u = w.units[size_t(movers[size_t(trial) % movers.size()])];
        u.move_mode = kModes[trial % 4];
        HexCoord target{};
        do {
            target = {int32_t(rng() % uint32_t(w.map.cols())), int32_t(rng() % uint32_t(w.map.rows()))};
        } while (!w.same_region(u.hex, target) || target == u.hex);
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Enemies on the path the plan would take without them: seen now, seen 30 minutes ago (still
        // barred), seen 31 minutes ago (no longer), and one on the target (never barred).
        const RulePlan open = rule_plan(w, u, target, {});
        ASSERT_TRUE(open.result.found());
        for (int32_t id : enemies) {
            Unit& v = w.units[size_t(id)];
            v.visible_until.fill(-1);
            v.last_seen.fill(-100000);
        }
        const size_t n = open.path.size();
        for (size_t k = 0; k < 4 && k < enemies.size(); ++k) {
            Unit& v = w.units[size_t(enemies[k])];
            const HexCoord on_path = w.map.index_to_hex(open.path[(k + 1) * n / 6]);
            switch (k) {
                case 0: v.hex = on_path; v.visible_until[0] = w.minute + 1; break;
                case 1: v.last_known[0] = on_path; v.last_seen[0] = w.minute - 30; break;
                case 2: v.last_known[0] = on_path; v.last_seen[0] = w.minute - 31; break;
                default: v.hex = target; v.visible_until[0] = w.minute + 1; break;
            }
        }
        const std::vector<int32_t> barred = rule_barred(w, u, target);
        const RulePlan want = rule_plan(w, u, target, barred);
        detours += want.path != open.path;
        w.start_path(u, target, OrderKind::Move, false, false);
        if (want.result.found() && !want.path.empty()) {
            EXPECT_EQ(u.path, want.path);
            ++plans;
        } else {
            EXPECT_TRUE(u.path.empty());
        }
        // Nothing stays barred once the plan is made.
        for (int32_t cell : barred) {
            for (int d = 0; d < 6; ++d) {
                const HexCoord from = hex_neighbour(w.map.index_to_hex(cell), d);
                if (!w.map.in_bounds(from)) continue;
                const int32_t f = w.map.cell_index(from);
                EXPECT_EQ(w.start_path_cost(u, f, cell), rule_step(w, rule_mobility(u.type), u.move_mode, f, cell, true));
            }
        }
    }
    EXPECT_GT(plans, 20);
    // Barring must have changed most plans, or the comparison says nothing about it.
    EXPECT_GT(detours, 12);
}

}  // namespace
}  // namespace quarn
