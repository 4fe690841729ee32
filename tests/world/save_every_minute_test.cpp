// A player's own save always loads: varied games, with the sandbox placing and removing units and
// civilians, teams made and broken, dismounts, supply routes, militia, training, levies, markings,
// a new set-up and a new map in mid-game, are saved at every minute and loaded into a second world
// on the same map. Each load answers no refusal and hashes as the game it was made of; a load made
// on a rebuild minute plays on exactly as the original (the unit buckets, which no save holds, are
// rebuilt every fifth minute).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "map/random.h"
#include "world/check.h"
#include "world/save.h"
#include "world/world.h"

namespace quarn {
namespace {

int32_t pick_unit(World& w, uint64_t& d) {
    if (w.units.empty()) return -1;
    return int32_t(random_below(d, w.units.size()));
}

HexCoord near(HexCoord h, uint64_t& d, int r) {
    return HexCoord{h.col + int32_t(random_below(d, 2 * r + 1)) - r, h.row + int32_t(random_below(d, 2 * r + 1)) - r};
}

HexCoord anywhere(const World& w, uint64_t& d) {
    return HexCoord{int32_t(random_below(d, w.map.cols())), int32_t(random_below(d, w.map.rows()))};
}

// A minute of a player's actions, drawn at random; many are refused by the rules, as a player's may be.
void act(World& w, uint64_t& d) {
    const int n = int(random_below(d, 3));
    for (int k = 0; k < n; ++k) {
        const int32_t u = pick_unit(w, d);
        if (u < 0) return;
        const Unit& unit = w.units[size_t(u)];
        switch (random_below(d, 40)) {
            case 0: case 1: case 2:
                w.order_move(u, near(unit.hex, d, 15), MoveMode(random_below(d, 4)));
                break;
            case 3:
                w.order_move(u, HexCoord{int32_t(next_random(d)), int32_t(next_random(d))}, MoveMode(random_below(d, 6)));
                if (!w.groups.empty()) {
                    w.order_group_move(int32_t(random_below(d, w.groups.size())),
                                       HexCoord{int32_t(next_random(d)), -5}, MoveMode(random_below(d, 4)));
                }
                break;
            case 4: w.order_hold(u); break;
            case 5: w.order_fall_back(u); break;
            case 6: w.order_regroup(u, random_below(d, 2)); break;
            case 7: w.order_dismount(u); break;
            case 8: w.order_mount(u); break;
            case 9: w.order_rejoin(u); break;
            case 10: {
                std::vector<Waypoint> wp;
                const int m = 1 + int(random_below(d, 6));
                HexCoord h = unit.hex;
                for (int i = 0; i < m; ++i) {
                    h = near(h, d, 6);
                    Waypoint p;
                    p.hex = h;
                    p.mode = MoveMode(random_below(d, 4));
                    p.halt = int16_t(random_below(d, 4) == 0 ? random_below(d, 70) : 0);
                    p.shape = int8_t(int(random_below(d, 5)) - 1);
                    wp.push_back(p);
                }
                bool adjust = false;
                if (random_below(d, 2)) w.order_player_route(u, wp, adjust); else w.order_route(u, wp, adjust);
                break;
            }
            case 11: {
                std::vector<int32_t> ids;
                const int m = 2 + int(random_below(d, 4));
                for (const Unit& x : w.units) {
                    if (int(ids.size()) < m && x.formation == unit.formation && x.alive && random_below(d, 2)) ids.push_back(x.id);
                }
                if (ids.size() < 2) break;
                w.create_group(ids, ids[0]);
                break;
            }
            case 12:
                if (!w.groups.empty()) w.disband_group(int32_t(random_below(d, w.groups.size())));
                break;
            case 13:
                if (!w.groups.empty()) {
                    const int32_t g = int32_t(random_below(d, w.groups.size()));
                    w.set_group_shape(g, int32_t(random_below(d, 5)) - 1, int32_t(random_below(d, 10)));
                }
                break;
            case 14:
                if (!w.groups.empty()) {
                    const int32_t g = int32_t(random_below(d, w.groups.size()));
                    w.order_group_move(g, near(unit.hex, d, 15), MoveMode(random_below(d, 4)));
                }
                break;
            case 15:
                if (!w.groups.empty()) w.order_group_hold(int32_t(random_below(d, w.groups.size())));
                break;
            case 16: case 17:
                if (!w.holdings.empty()) {
                    w.set_supply_route(int32_t(random_below(d, w.holdings.size())),
                                       random_below(d, 2) ? -1 : int32_t(random_below(d, w.holdings.size())));
                }
                break;
            case 18:
                if (!w.supply_routes.empty()) w.cancel_supply_route(int32_t(random_below(d, w.supply_routes.size())));
                break;
            case 19: w.sandbox = !w.sandbox; break;
            case 20: case 21:
                w.sandbox_place(int32_t(random_below(d, 2)), int32_t(random_below(d, 7)),
                                random_below(d, 2) ? near(unit.hex, d, 5) : anywhere(w, d));
                break;
            case 22: case 23: w.sandbox_remove(u); break;
            case 24:
                // a convoy, a militia unit or a team member
                for (const Unit& x : w.units) {
                    if ((x.convoy_route >= 0 || x.militia || x.carrier >= 0 || x.team >= 0 || x.group >= 0) &&
                        random_below(d, 3) == 0) {
                        w.sandbox_remove(x.id);
                        break;
                    }
                }
                break;
            case 25: w.place_civilian(int32_t(random_below(d, 7)), near(unit.hex, d, 8)); break;
            case 26:
                if (!w.civilians.empty()) w.remove_civilian(w.civilians[random_below(d, w.civilians.size())].id);
                break;
            case 27:
                if (!w.holdings.empty()) w.raise_militia(int32_t(random_below(d, w.holdings.size())));
                break;
            case 28:
                if (!w.holdings.empty()) w.set_training(int32_t(random_below(d, w.holdings.size())), random_below(d, 2));
                break;
            case 29:
                if (!w.holdings.empty()) w.levy(int32_t(random_below(d, w.holdings.size())), int32_t(random_below(d, 5)) - 1);
                break;
            case 30: {
                Marking m;
                m.kind = MarkingKind(random_below(d, 4));
                m.name = "M" + std::to_string(random_below(d, 1000));
                const int pts = m.kind == MarkingKind::PhaseLine ? 2 + int(random_below(d, 4)) : 1;
                for (int i = 0; i < pts; ++i) {
                    m.points.push_back(int32_t(random_below(d, 30000)));
                    m.points.push_back(int32_t(random_below(d, 30000)));
                }
                w.add_marking(m);
                break;
            }
            case 31:
                if (!w.markings.empty()) w.remove_marking(int32_t(random_below(d, w.markings.size())));
                break;
            case 32: w.set_stance(u, int32_t(random_below(d, 4)) - 1, int32_t(random_below(d, 4)) - 1); break;
            case 33: w.set_standoff(u, int32_t(random_below(d, 300)) - 20); break;
            case 34: w.set_default_standoff(int32_t(random_below(d, 300)) - 20); break;
            case 35: w.set_start_time(int32_t(random_below(d, 40)), int32_t(random_below(d, 26)) - 1); break;
            case 36: w.hostile_ai = !w.hostile_ai; break;
            case 37:
                if (w.sandbox && random_below(d, 20) == 0) {
                    // clear a side to reach the outcome
                    const uint8_t side = uint8_t(random_below(d, 2));
                    for (const Unit& x : w.units) {
                        if (uint8_t(x.side) == side) w.sandbox_remove(x.id);
                    }
                }
                break;
            case 38: w.civilians_on = !w.civilians_on; break;
            default:
                if (!w.markings.empty()) w.rename_marking(int32_t(random_below(d, w.markings.size())), "R");
                break;
        }
    }
}

// The values of the team and stance bytes the reader holds to a table, as the loaded saves held them:
// the games must reach every value the rules give those fields, or loading them back proves little.
// (Convoy legs and outcomes are reached by games of their own, in save_test.)
struct Reached {
    std::set<int> pending_roes, pending_break_contacts, team_sides, team_shapes;
    void note(const World& w) {
        for (const Unit& u : w.units) {
            if (u.stance_pending) {
                pending_roes.insert(u.pending_roe);
                pending_break_contacts.insert(u.pending_break_contact);
            }
        }
        for (const Group& g : w.groups) {
            if (!g.active) continue;
            team_sides.insert(int(g.side));
            team_shapes.insert(int(g.shape));
        }
    }
};
Reached reached;

// Saves `game` and loads it into `into`: the load must answer no refusal and give the same game.
// Answers whether it did, so that a failing game stops at its first bad minute.
bool loads_back(const World& game, World& into, const char* when) {
    const std::vector<uint8_t> bytes = save_world(game);
    std::string message;
    if (!load_world(into, bytes.data(), bytes.size(), &message)) {
        ADD_FAILURE() << when << ", minute " << game.minute << ": refused \"" << message << "\"; check_world says \""
                      << check_world(game) << "\"";
        return false;
    }
    if (hash_world(into) != hash_world(game)) {
        ADD_FAILURE() << when << ", minute " << game.minute << ": the loaded game differs";
        return false;
    }
    reached.note(into);
    return true;
}

// Both games tick on together from a load; from a rebuild minute they must stay alike.
bool plays_on_alike(World original, World& loaded) {
    for (int i = 0; i < 6; ++i) {
        original.tick();
        loaded.tick();
        if (hash_world(loaded) != hash_world(original)) {
            ADD_FAILURE() << "the loaded game parts from the original at minute " << original.minute;
            return false;
        }
    }
    return check_world(loaded).empty();
}

void play_varied_game(uint64_t& d, int minutes) {
    const uint32_t seed = uint32_t(random_below(d, 1u << 30));
    const int chunks = 2 + int(random_below(d, 2));
    SCOPED_TRACE(testing::Message() << "map seed " << seed << " chunks " << chunks);
    World a;
    World b;
    a.generate(seed, chunks, chunks);
    b.generate(seed, chunks, chunks);
    a.setup_scenario(int32_t(random_below(d, 30)), int32_t(random_below(d, 2)));
    a.sandbox = random_below(d, 2) != 0;
    if (a.sandbox) a.set_start_time(14 + int32_t(random_below(d, 7)), int32_t(random_below(d, 24)));
    ASSERT_TRUE(loads_back(a, b, "as set up"));

    // A refused load changes nothing, and the world it left saves and loads as before.
    std::vector<uint8_t> cut = save_world(a);
    cut.resize(cut.size() / 2);
    const uint64_t before = hash_world(b);
    std::string message;
    ASSERT_FALSE(load_world(b, cut.data(), cut.size(), &message));
    ASSERT_EQ(hash_world(b), before);
    World c;
    c.generate(seed, chunks, chunks);
    ASSERT_TRUE(loads_back(b, c, "after a refused load"));

    for (int m = 0; m < minutes; ++m) {
        act(a, d);
        if (m == minutes / 2) {
            a.setup_scenario(int32_t(random_below(d, 20)), int32_t(random_below(d, 2)));
            a.sandbox = true;
            a.set_start_time(14 + int32_t(random_below(d, 7)), int32_t(random_below(d, 24)));
            ASSERT_TRUE(loads_back(a, b, "after a new set-up"));
        }
        a.tick();
        ASSERT_EQ(check_world(a), "") << "after the tick to minute " << a.minute;
        ASSERT_TRUE(loads_back(a, b, "in play"));
        if (m % 37 == 0) {
            ASSERT_TRUE(loads_back(b, c, "right after a load"));
        }
        if (a.minute % 5 == 0 && m % 10 == 0) {
            ASSERT_TRUE(plays_on_alike(a, b));
        }
    }
    // A new map while a game exists: the game goes with the old map.
    a.generate(seed + 1, chunks, chunks);
    World d2;
    d2.generate(seed + 1, chunks, chunks);
    ASSERT_TRUE(loads_back(a, d2, "after a new map"));
    a.setup_scenario(3, 0);
    ASSERT_TRUE(loads_back(a, d2, "set up on the new map"));
}

TEST(OwnSaveEveryMinute, varied_sandbox_games_load_back_at_every_minute) {
    uint64_t d = 0x50A4ULL;
    for (int game = 0; game < 4; ++game) {
        SCOPED_TRACE(testing::Message() << "game " << game);
        ASSERT_NO_FATAL_FAILURE(play_varied_game(d, 400));
    }
    const std::set<int> three = {0, 1, 2};
    EXPECT_EQ(reached.pending_roes, three);
    EXPECT_EQ(reached.pending_break_contacts, three);
    EXPECT_EQ(reached.team_sides, three);
    EXPECT_EQ(reached.team_shapes, (std::set<int>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace quarn
