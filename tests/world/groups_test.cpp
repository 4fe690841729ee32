/*
 * Tests team groups: how they are formed and refused, their names and colours, their shapes and
 * slot hexes, group orders, and the per-minute group phase run by update_groups or tick. Most
 * tests build a Team on the shared Field fixture, call one World method, then check the group
 * record and the unit fields it should have changed. nearest_centre and expected_slot work out
 * slot hexes by searching hex centres, with no rounding, and random_kept_place predicts the group
 * phase's result for one member from the rules. Randomised tests draw from fixed xorshift seeds,
 * so any failing case comes back the same on every run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "world/check.h"
#include "world/field_fixture.h"
#include "world/world.h"

namespace quarn {
namespace {

using test::Field;

// The hex whose centre lies nearest to a point, by searching every hex of the map: the meaning of
// "the hex that contains the point", found without the cube rounding under test.
HexCoord nearest_centre(const Map& map, double x, double y) {
    // best starts off the map and best_d at the largest double, so the first hex checked always
    // replaces them; a map with no rows or columns returns {-1, -1}.
    HexCoord best{-1, -1};
    double best_d = std::numeric_limits<double>::max();
    for (int32_t row = 0; row < map.rows(); ++row) {
        for (int32_t col = 0; col < map.cols(); ++col) {
            const Point2 c = hex_center(HexCoord{col, row});
            const double d = std::hypot(c.x - x, c.y - y);
            // Strict less-than keeps the first hex met on a tie, which means the lower row and
            // then the lower column.
            if (d < best_d) {
                best_d = d;
                best = HexCoord{col, row};
            }
        }
    }
    return best;
}

// A company team: the leader and `n` tank platoons near it, none in a group yet.
struct Team : Field {
    int32_t leader = -1;
    std::vector<int32_t> members;

    // With the defaults (n = 3, at {20, 20}) the members stand at {18, 21}, {17, 21} and {16, 21}:
    // one row south of the leader and further west for each later member.
    explicit Team(int32_t n = 3, HexCoord at = {20, 20}) {
        leader = add(Side::Company, UnitType::TankPlt, at, "1st Tank");
        for (int32_t i = 0; i < n; ++i) {
            members.push_back(add(Side::Company, UnitType::TankPlt, {at.col - 2 - i, at.row + 1}, "Tank " + std::to_string(i)));
        }
    }

    // The leader comes first and then the members in order; create_group gets this list.
    std::vector<int32_t> ids() const {
        std::vector<int32_t> all{leader};
        all.insert(all.end(), members.begin(), members.end());
        return all;
    }

    // Returns the new group's index, or -1 if create_group refuses.
    int32_t form() { return w.create_group(ids(), leader); }
    // Ticks with the world's invariants checked after each.
    void run(int32_t minutes) {
        // An ASSERT in a void helper leaves only run itself. The failure is still recorded, but
        // the calling test goes on.
        for (int32_t i = 0; i < minutes; ++i) {
            w.tick();
            ASSERT_EQ(check_world(w), "") << "after minute " << w.minute;
        }
    }
    // The reference points into w.groups, so it holds only while that vector is not resized.
    Group& group(int32_t gid) { return w.groups[size_t(gid)]; }
};

TEST(CreateGroup, refuses_lists_that_may_not_form_a_team_and_changes_nothing) {
    struct Case {
        const char* name;
        // In ids() the second listed unit is members[0], the unit that every spoil changes.
        void (*spoil)(Team& t);  // makes the second listed unit unfit, or drops the leader
        bool drop_leader;
    };
    const Case cases[] = {
        {"leader not listed", [](Team&) {}, true},
        {"another formation", [](Team& t) { t.unit(t.members[0]).formation = 1; }, false},
        {"another side", [](Team& t) { t.unit(t.members[0]).side = Side::Hostile; }, false},
        {"militia", [](Team& t) { t.unit(t.members[0]).militia = true; }, false},
        {"dead", [](Team& t) { t.unit(t.members[0]).alive = false; }, false},
        {"supply column on a route",
         [](Team& t) {
             t.unit(t.members[0]).type = UnitType::SupplyCol;
             t.unit(t.members[0]).convoy_route = 0;
         },
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh Team for each case keeps one spoil from leaking into the next case.
        Team t;
        // An existing team of two of them, which a successful call would break up.
        const int32_t old = t.w.create_group({t.members[1], t.members[2]}, t.members[1]);
        ASSERT_EQ(old, 0);
        k.spoil(t);
        std::vector<int32_t> ids = t.ids();
        if (k.drop_leader) ids.erase(ids.begin());
        // Besides returning -1, the refused call must leave the old team alone, even though its
        // leader members[1] is in the refused list. No record is added, nothing is dissolved, and
        // no unit's group or in_formation changes.
        EXPECT_EQ(t.w.create_group(ids, t.leader), -1);
        EXPECT_EQ(t.w.groups.size(), 1u);
        EXPECT_TRUE(t.group(0).active);
        EXPECT_EQ(t.group(0).members, std::vector<int32_t>{t.members[2]});
        EXPECT_EQ(t.unit(t.leader).group, -1);
        EXPECT_EQ(t.unit(t.members[1]).group, 0);
        EXPECT_TRUE(t.unit(t.members[2]).in_formation);
    }
    Team t;
    // An empty list and a list with an unknown id (9999) are both refused before any record is
    // made.
    EXPECT_EQ(t.w.create_group({}, t.leader), -1);
    EXPECT_EQ(t.w.create_group({t.leader, 9999}, t.leader), -1);
    EXPECT_TRUE(t.w.groups.empty());
}

TEST(CreateGroup, records_members_in_order_with_their_offsets_and_takes_a_repeated_id_once) {
    Team t;
    const int32_t a = t.members[0];
    const int32_t b = t.members[1];
    // From {b, leader, a, b, a} the leader is left out and each repeated id is taken at its first
    // place, which gives members {b, a}.
    const int32_t gid = t.w.create_group({b, t.leader, a, b, a}, t.leader);
    ASSERT_EQ(gid, 0);
    const Group& g = t.group(gid);
    EXPECT_TRUE(g.active);
    EXPECT_EQ(g.name, "Team A");
    EXPECT_EQ(g.leader, t.leader);
    EXPECT_EQ(g.members, (std::vector<int32_t>{b, a}));
    // dx and dy run parallel to members, one offset pair per member.
    ASSERT_EQ(g.dx.size(), 2u);
    ASSERT_EQ(g.dy.size(), 2u);
    // b stands one row south of the leader.
    const Point2 lc = hex_center(t.unit(t.leader).hex);
    const Point2 bc = hex_center(t.unit(b).hex);
    // Offsets are centre-to-centre distances from the leader's hex. The fixed value checks that a
    // unit one row south of the leader gets this dy.
    EXPECT_FLOAT_EQ(g.dx[0], float(bc.x - lc.x));
    EXPECT_FLOAT_EQ(g.dy[0], float(bc.y - lc.y));
    EXPECT_FLOAT_EQ(g.dy[0], 433.01270189221935f);
    // A new group starts in KeepLayout with spacing 2, no known target and an empty trail. Only
    // the members are marked in_formation, not the leader.
    EXPECT_EQ(g.shape, GroupShape::KeepLayout);
    EXPECT_EQ(g.spacing, 2);
    EXPECT_FALSE(g.target_known);
    EXPECT_TRUE(g.trail.empty());
    EXPECT_FALSE(t.unit(t.leader).in_formation);
    EXPECT_TRUE(t.unit(a).in_formation);
    EXPECT_TRUE(t.unit(b).in_formation);
    EXPECT_EQ(t.unit(a).group, gid);
    EXPECT_EQ(t.unit(t.leader).group, gid);
}

TEST(CreateGroup, colours_name_teams_a_to_g_and_every_later_one_team_h) {
    Field f;
    std::vector<int32_t> leaders;
    // Each leader is a separate unit two columns apart on row 10, so every call below makes a
    // one-unit team.
    for (int32_t i = 0; i < 10; ++i) leaders.push_back(f.add(Side::Company, UnitType::TankPlt, {5 + 2 * i, 10}));
    const char* const names[] = {"Team A", "Team B", "Team C", "Team D", "Team E",
                                 "Team F", "Team G", "Team H", "Team H"};
    for (int32_t i = 0; i < 9; ++i) {
        const int32_t gid = f.w.create_group({leaders[size_t(i)]}, leaders[size_t(i)]);
        ASSERT_EQ(gid, i);
        EXPECT_EQ(f.w.groups[size_t(gid)].name, names[i]);
        // The colour is the record index capped at 7, so every team from index 7 on shares colour
        // 7, just as each shares the name "Team H".
        EXPECT_EQ(f.w.groups[size_t(gid)].color, uint8_t(std::min(i, 7)));
    }
    // Team C's record and colour are the first free ones.
    ASSERT_TRUE(f.w.disband_group(2));
    EXPECT_FALSE(f.w.groups[2].active);
    EXPECT_EQ(f.unit(leaders[2]).group, -1);
    const int32_t again = f.w.create_group({leaders[9]}, leaders[9]);
    EXPECT_EQ(again, 2);
    EXPECT_EQ(f.w.groups[2].name, "Team C");
}

TEST(CreateGroup, the_leader_of_team_a_joining_a_new_team_dissolves_it_and_the_new_team_takes_its_record) {
    Team t;
    ASSERT_EQ(t.w.create_group({t.members[0], t.members[1]}, t.members[0]), 0);
    ASSERT_EQ(t.w.create_group({t.members[2]}, t.members[2]), 1);
    // members[0] leads Team A. Listing it in a new team dissolves A, which frees record 0, and the
    // new team takes that record and the name Team A.
    const int32_t gid = t.w.create_group({t.leader, t.members[0]}, t.leader);
    EXPECT_EQ(gid, 0);
    EXPECT_EQ(t.group(0).name, "Team A");
    EXPECT_EQ(t.group(0).members, std::vector<int32_t>{t.members[0]});
    // The old member of Team A was let go when it dissolved.
    EXPECT_EQ(t.unit(t.members[1]).group, -1);
    EXPECT_FALSE(t.unit(t.members[1]).in_formation);
    // A member taken from Team B leaves its list; B lives on until the group phase.
    const int32_t gid2 = t.w.create_group({t.members[1], t.members[2]}, t.members[1]);
    // members[2] leads Team B. It is listed here, so B dissolves and record 1 is reused.
    EXPECT_EQ(gid2, 1);  // B's leader joined, so B dissolved and its record is reused
    EXPECT_EQ(t.group(1).name, "Team B");
}

TEST(CreateGroup, a_member_taken_into_a_new_team_leaves_the_old_list_and_offsets) {
    Team t;
    ASSERT_EQ(t.w.create_group(t.ids(), t.leader), 0);
    // dx[2] belongs to members[2], the third member of the first team.
    const float kept_dx = t.group(0).dx[2];
    const int32_t other = t.add(Side::Company, UnitType::RiflePlt, {30, 30});
    ASSERT_EQ(t.w.create_group({other, t.members[1]}, other), 1);
    EXPECT_EQ(t.group(0).members, (std::vector<int32_t>{t.members[0], t.members[2]}));
    ASSERT_EQ(t.group(0).dx.size(), 2u);
    // After members[1] leaves, the lists close up to two entries, and members[2]'s offset moves to
    // index 1 unchanged rather than being measured again.
    EXPECT_FLOAT_EQ(t.group(0).dx[1], kept_dx);
    EXPECT_EQ(t.unit(t.members[1]).group, 1);
}

TEST(CreateGroup, answers_minus_one_once_the_table_is_full_and_no_record_is_free) {
    Field f;
    const int32_t a = f.add(Side::Company, UnitType::TankPlt, {5, 5});
    const int32_t b = f.add(Side::Company, UnitType::TankPlt, {6, 5});
    // Every record up to kMaxGroups is made active, so no record is free and create must refuse
    // without growing the table.
    f.w.groups.resize(kMaxGroups);
    for (Group& g : f.w.groups) {
        g.active = true;
        g.color = 7;
    }
    EXPECT_EQ(f.w.create_group({a}, a), -1);
    EXPECT_EQ(f.w.groups.size(), kMaxGroups);
    // The leader of a group in the table frees that group's record by joining.
    f.w.groups[17] = Group{};
    f.w.groups[17].active = true;
    f.w.groups[17].leader = a;
    f.unit(a).group = 17;
    EXPECT_EQ(f.w.create_group({b, a}, b), 17);
    EXPECT_EQ(f.w.groups.size(), kMaxGroups);
    // A disbanded record is reused.
    ASSERT_TRUE(f.w.disband_group(17));
    EXPECT_EQ(f.w.create_group({a}, a), 17);
}

TEST(CreateGroup, refuses_more_members_than_a_save_can_hold) {
    Field f;
    const int32_t leader = f.add(Side::Company, UnitType::TankPlt, {5, 5});
    // Copies of the leader with new ids equal to their index in w.units, so units[id] finds each
    // copy and each one qualifies exactly as the leader does.
    const Unit model = f.unit(leader);
    std::vector<int32_t> ids{leader};
    for (size_t i = 0; i < kMaxGroupMembers + 1; ++i) {
        Unit u = model;
        u.id = int32_t(f.w.units.size());
        ids.push_back(u.id);
        f.w.units.push_back(std::move(u));
    }
    // kMaxGroupMembers + 1 members besides the leader is refused. With one fewer it is accepted,
    // so the leader is not counted against the limit.
    EXPECT_EQ(f.w.create_group(ids, leader), -1);
    EXPECT_TRUE(f.w.groups.empty());
    ids.pop_back();
    const int32_t gid = f.w.create_group(ids, leader);
    ASSERT_EQ(gid, 0);
    EXPECT_EQ(f.w.groups[0].members.size(), kMaxGroupMembers);
}

TEST(GroupShape, changes_only_what_it_is_given_and_forgets_the_goal) {
    Team t;
    const int32_t gid = t.form();
    Group& g = t.group(gid);
    g.target_known = true;
    // Shape 9 is not a shape and spacing 0 is not a spacing, so both are ignored. The call still
    // returns true and still clears target_known.
    ASSERT_TRUE(t.w.set_group_shape(gid, 9, 0));
    EXPECT_EQ(g.shape, GroupShape::KeepLayout);
    EXPECT_EQ(g.spacing, 2);
    EXPECT_FALSE(g.target_known);
    // Spacing 12 is cut down to 8.
    ASSERT_TRUE(t.w.set_group_shape(gid, 3, 12));
    EXPECT_EQ(g.shape, GroupShape::Wedge);
    EXPECT_EQ(g.spacing, 8);
    // Shape -1 leaves the shape as it was but still applies the spacing.
    ASSERT_TRUE(t.w.set_group_shape(gid, -1, 5));
    EXPECT_EQ(g.shape, GroupShape::Wedge);
    EXPECT_EQ(g.spacing, 5);
    // Back to Keep layout: the offsets are taken again from where the units stand now.
    t.unit(t.members[0]).hex = {20, 24};
    ASSERT_TRUE(t.w.set_group_shape(gid, 0, 0));
    EXPECT_FLOAT_EQ(g.dx[0], 0.0f);
    EXPECT_FLOAT_EQ(g.dy[0], float(4 * 433.01270189221935));
    // Group 5 does not exist. After disbanding, the same index is refused by both set_group_shape
    // and a second disband_group.
    EXPECT_FALSE(t.w.set_group_shape(5, 1, 1));
    ASSERT_TRUE(t.w.disband_group(gid));
    EXPECT_FALSE(t.w.set_group_shape(gid, 1, 1));
    EXPECT_FALSE(t.w.disband_group(gid));
}

TEST(GroupSlots, four_shapes_at_heading_east_and_spacing_two) {
    struct Case {
        GroupShape shape;
        const char* name;
        // At spacing 2 a step is 2 × 500 = 1000 m. Line places members 0, 1, 2, 3 at ±1000 and
        // ±2000 m to the side (south first). Wedge places them the same but also sets each back by
        // the same distance. Column places member i (i + 1) × 1000 m behind.
        double offsets[4][2];  // metres east and south of the leader's centre, members 0..3
    };
    const Case cases[] = {
        {GroupShape::Line, "Line", {{0, 1000}, {0, -1000}, {0, 2000}, {0, -2000}}},
        {GroupShape::Wedge, "Wedge", {{-1000, 1000}, {-1000, -1000}, {-2000, 2000}, {-2000, -2000}}},
        {GroupShape::Column, "Column", {{-1000, 0}, {-2000, 0}, {-3000, 0}, {-4000, 0}}},
    };
    Team t(4, {30, 30});
    const int32_t gid = t.form();
    const HexCoord r = t.unit(t.leader).hex;
    const Point2 c = hex_center(r);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        t.group(gid).shape = k.shape;
        for (int32_t i = 0; i < 4; ++i) {
            // The expected hex is the map's nearest centre to the offset point, found by
            // searching, so the test does not depend on the rounding inside group_slot_hex.
            const HexCoord want = nearest_centre(t.w.map, c.x + k.offsets[i][0], c.y + k.offsets[i][1]);
            EXPECT_EQ(t.w.group_slot_hex(t.group(gid), i, r, 0.0f), want) << "member " << i;
        }
    }
    // Keep layout: each member's own recorded place, wherever the leader now stands.
    t.group(gid).shape = GroupShape::KeepLayout;
    // The leader moves from {30, 30} to {40, 34}, that is 10 columns and 4 rows. Each KeepLayout
    // slot moves by the same amounts, and the heading of 1.0 has no effect.
    const HexCoord moved{40, 34};
    for (int32_t i = 0; i < 4; ++i) {
        const HexCoord m = t.unit(t.members[size_t(i)]).hex;
        const HexCoord want{m.col + 10, m.row + 4};
        EXPECT_EQ(t.w.group_slot_hex(t.group(gid), i, moved, 1.0f), want) << "member " << i;
    }
    // Heading south turns a line east-west: member 0 goes west (to the right of the direction).
    t.group(gid).shape = GroupShape::Line;
    // At heading π/2 the forward vector is (0, 1), so the side vector (−fy, fx) is (−1, 0). Member
    // 0 goes 1000 m west, which is two 500 m columns: {28, 30}.
    EXPECT_EQ(t.w.group_slot_hex(t.group(gid), 0, r, float(M_PI / 2)), (HexCoord{28, 30}));
}

TEST(GroupSlots, a_slot_at_sea_or_in_another_land_region_is_the_leaders_hex) {
    Team t(2, {30, 30});
    const int32_t gid = t.form();
    t.group(gid).shape = GroupShape::Line;
    const HexCoord r{30, 30};
    // Line at spacing 2 puts member 0 two rows south and member 1 two rows north of {30, 30}.
    ASSERT_EQ(t.w.group_slot_hex(t.group(gid), 0, r, 0.0f), (HexCoord{30, 32}));
    ASSERT_EQ(t.w.group_slot_hex(t.group(gid), 1, r, 0.0f), (HexCoord{30, 28}));
    t.water({30, 28});
    // (30, 32) becomes an island of one hex.
    for (HexCoord n : {HexCoord{31, 32}, HexCoord{30, 31}, HexCoord{29, 31}, HexCoord{29, 32}, HexCoord{29, 33},
                       HexCoord{30, 33}}) {
        t.water(n);
    }
    // relabel recomputes the land regions after the water edits. Without it same_region would
    // still see {30, 32} as joined to the leader's land.
    t.relabel();
    // One slot is now water and the other is land in another region, so both fall back to the
    // leader's hex.
    EXPECT_EQ(t.w.group_slot_hex(t.group(gid), 0, r, 0.0f), r);
    EXPECT_EQ(t.w.group_slot_hex(t.group(gid), 1, r, 0.0f), r);
    // Off the map.
    EXPECT_EQ(t.w.group_slot_hex(t.group(gid), 1, HexCoord{30, 1}, 0.0f), (HexCoord{30, 1}));
}

// The slot worked out from the shape's own geometry: the offset in metres, the hex whose centre is
// nearest to the point (searched, not rounded), and the reference hex when that is not land of the
// reference's region.
HexCoord expected_slot(const World& w, const Group& g, int32_t i, HexCoord r, float heading) {
    // d is metres per spacing step. k gives members 0 and 1 the first rank and members 2 and 3 the
    // second. sign sends even members to one side and odd members to the other.
    const double d = g.spacing * 500.0;
    const double k = i / 2 + 1;
    const double sign = i % 2 == 0 ? 1.0 : -1.0;
    const double fx = std::cos(double(heading)), fy = std::sin(double(heading));
    // The side vector is the heading turned a quarter turn. At heading 0 it is (0, 1), which
    // points south, so even members go south as GroupSlots expects.
    const double sx = -fy, sy = fx;
    double ox = 0.0, oy = 0.0;
    if (g.shape == GroupShape::Line) {
        ox = sign * k * d * sx;
        oy = sign * k * d * sy;
    } else if (g.shape == GroupShape::Wedge) {
        ox = sign * k * d * sx - k * d * fx;
        oy = sign * k * d * sy - k * d * fy;
    } else if (g.shape == GroupShape::Column) {
        // Column ignores sign and rank: member i stands (i + 1) steps straight behind.
        ox = -(i + 1) * d * fx;
        oy = -(i + 1) * d * fy;
    } else if (size_t(i) < g.dx.size()) {
        ox = g.dx[size_t(i)];
        oy = g.dy[size_t(i)];
    }
    const Point2 c = hex_center(r);
    const double x = c.x + ox, y = c.y + oy;
    // The floor estimate gives a rough row and column. The search then looks at the 5 × 5 hexes
    // around it for the nearest centre.
    const int32_t row0 = int32_t(std::floor(y / 433.01270189221935));
    const int32_t col0 = int32_t(std::floor(x / 500.0));
    HexCoord best{0, 0};
    double best_d = std::numeric_limits<double>::max();
    for (int32_t row = row0 - 2; row <= row0 + 2; ++row) {
        for (int32_t col = col0 - 2; col <= col0 + 2; ++col) {
            const Point2 h = hex_center(HexCoord{col, row});
            const double dist = std::hypot(h.x - x, h.y - y);
            if (dist < best_d) {
                best_d = dist;
                best = HexCoord{col, row};
            }
        }
    }
    // A slot that is off the map, not land, or land in another region than the reference becomes
    // the reference hex itself.
    if (!w.map.in_bounds(best) || !w.map.cell(best).is_land() || !w.same_region(r, best)) return r;
    return best;
}

TEST(GroupSlots, every_shape_heading_and_spacing_agrees_with_the_geometry) {
    Team t(8, {30, 30});
    // A lake and a one-hex island among the places.
    for (int32_t row = 10; row <= 20; ++row) {
        // Fills an 11 × 11 lake at columns 40–50, rows 10–20.
        for (int32_t col = 40; col <= 50; ++col) t.water({col, row});
    }
    // The centre hex gets the terrain of a land hex, which leaves a one-hex island in the lake.
    t.cell({45, 15}).terrain = t.cell({30, 30}).terrain;
    t.relabel();
    const int32_t gid = t.form();
    Group& g = t.group(gid);
    // xorshift64 from a fixed seed, so all 20000 cases are the same on every run.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // next() >> 11 keeps 53 bits, and dividing by 2^53 gives a double in [0, 1), which is then
    // scaled to [lo, hi).
    const auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * double(next() >> 11) / 9007199254740992.0; };
    int32_t sea_or_apart = 0;
    for (int32_t n = 0; n < 20000; ++n) {
        // Each pass draws new values for every field that group_slot_hex reads: shape, spacing
        // from 1 to 8, and KeepLayout offsets up to ±9 km so they can reach the lake, the island
        // or the map edge.
        g.shape = GroupShape(next() % 4);
        g.spacing = int32_t(1 + next() % 8);
        for (size_t i = 0; i < g.dx.size(); ++i) {
            g.dx[i] = float(uniform(-9000.0, 9000.0));
            g.dy[i] = float(uniform(-9000.0, 9000.0));
        }
        const int32_t i = int32_t(next() % 8);
        const HexCoord r{int32_t(next() % 64), int32_t(next() % 64)};
        // Reference hexes at sea are skipped; only land references are compared.
        if (!t.w.map.cell(r).is_land()) continue;
        // Headings range over [−4, 4) radians, past ±π, so angles outside one turn are covered
        // too.
        const float heading = float(uniform(-4.0, 4.0));
        const HexCoord want = expected_slot(t.w, g, i, r, heading);
        // Counts answers equal to the reference hex, mostly fallbacks. The final check needs
        // enough of them to show the fallback rule was exercised.
        if (want == r) ++sea_or_apart;
        ASSERT_EQ(t.w.group_slot_hex(g, i, r, heading), want)
            << "case " << n << " shape " << int(g.shape) << " spacing " << g.spacing << " member " << i;
    }
    EXPECT_GT(sea_or_apart, 100);
}

TEST(GroupOrders, a_refused_group_order_leaves_every_member_untouched) {
    struct Case {
        const char* name;
        int32_t (*order)(Team& t, int32_t gid);
    };
    const Case cases[] = {
        {"move to water",
         [](Team& t, int32_t gid) {
             t.water({40, 40});
             return t.w.order_group_move(gid, {40, 40}, MoveMode::Hasty);
         }},
        {"move off the map", [](Team& t, int32_t gid) { return t.w.order_group_move(gid, {-3, 4}, MoveMode::Hasty); }},
        {"route too long",
         [](Team& t, int32_t gid) {
             bool adjust = true;
             // Seventeen waypoints are refused as too long. adjust goes in as true and must come
             // back false.
             const int32_t r = t.w.order_group_route(gid, std::vector<Waypoint>(17, test::wp({30, 30})), adjust);
             EXPECT_FALSE(adjust);
             return r;
         }},
        {"hold with a dead leader",
         [](Team& t, int32_t gid) {
             t.unit(t.leader).alive = false;
             return t.w.order_group_hold(gid);
         }},
        {"move with a dead leader",
         [](Team& t, int32_t gid) {
             t.unit(t.leader).alive = false;
             return t.w.order_group_move(gid, {30, 30}, MoveMode::Hasty);
         }},
        {"no such group", [](Team& t, int32_t) { return t.w.order_group_move(7, {30, 30}, MoveMode::Hasty); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Team t;
        const int32_t gid = t.form();
        // A pending order and a route are set on member 0 so the test can see that a refused group
        // order leaves them in place.
        Unit& m = t.unit(t.members[0]);
        m.route = {test::wp({25, 25})};
        m.pending = true;
        m.due_at = 400;
        // Each refusal must return -1, leave member 0's pending order and route as they were, and
        // put no order on the leader.
        EXPECT_EQ(k.order(t, gid), -1);
        EXPECT_TRUE(m.pending);
        EXPECT_EQ(m.route.size(), 1u);
        EXPECT_FALSE(t.unit(t.leader).pending);
    }
}

TEST(GroupOrders, an_accepted_order_goes_to_the_leader_and_clears_members_keeping_formation) {
    Team t;
    const int32_t gid = t.form();
    Unit& kept = t.unit(t.members[0]);
    Unit& detached = t.unit(t.members[1]);
    for (Unit* m : {&kept, &detached}) {
        m->route = {test::wp({25, 25})};
        m->wp_index = 0;
        m->halt_until = 377;
        m->pending = true;
    }
    // detach_from_group clears in_formation but leaves the unit listed in the group.
    t.w.detach_from_group(detached);
    EXPECT_FALSE(detached.in_formation);
    EXPECT_EQ(detached.group, gid);  // still listed
    const int32_t delay = t.w.order_group_move(gid, {40, 30}, MoveMode::RoadMarch);
    EXPECT_GT(delay, 0);
    const Unit& leader = t.unit(t.leader);
    EXPECT_TRUE(leader.pending);
    EXPECT_EQ(leader.pending_target, (HexCoord{40, 30}));
    EXPECT_EQ(leader.pending_mode, MoveMode::RoadMarch);
    // Members still in formation lose their route and pending order, and halt_until goes back to
    // -1, so the group phase alone moves them. The detached member keeps its own order.
    EXPECT_FALSE(kept.pending);
    EXPECT_TRUE(kept.route.empty());
    EXPECT_EQ(kept.halt_until, -1);
    EXPECT_TRUE(detached.pending);
    EXPECT_EQ(detached.route.size(), 1u);
    // The leader is never detached from its own team.
    t.w.detach_from_group(t.unit(t.leader));
    // Detaching the leader has no effect: a group hold still goes to the leader, with the leader's
    // command delay.
    EXPECT_EQ(t.w.order_group_hold(gid), t.w.command_delay(t.leader));
    EXPECT_EQ(leader.pending_kind, OrderKind::Hold);
}

TEST(GroupPhase, a_column_opens_into_line_when_an_enemy_is_known_within_three_hexes) {
    struct Case {
        int32_t distance;
        bool opens;
    };
    for (const Case k : {Case{3, true}, Case{4, false}}) {
        SCOPED_TRACE(k.distance);
        Team t(2, {20, 20});
        const int32_t gid = t.form();
        t.group(gid).shape = GroupShape::Column;
        const int32_t enemy = t.add(Side::Hostile, UnitType::RiflePlt, {20 + k.distance, 20});
        t.seen(enemy, 0);
        // Drains the events logged so far, so the check below sees only what update_groups logs.
        t.events();
        t.w.update_groups();
        // Three hexes away opens the column and four does not. The event gives 3 hexes as 1.5 km,
        // so the message counts 500 m per hex.
        EXPECT_EQ(t.group(gid).shape, k.opens ? GroupShape::Line : GroupShape::Column);
        const std::vector<Event> events = t.events();
        if (k.opens) {
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events[0].text, "Team A deploys from column into line: enemy known 1.5 km away.");
            EXPECT_EQ(events[0].unit, t.leader);
            EXPECT_FALSE(events[0].pause);
        } else {
            for (const Event& e : events) EXPECT_EQ(e.text.find("deploys"), std::string::npos);
        }
    }
}

TEST(GroupPhase, a_fallen_leader_hands_command_to_an_hq_member_first) {
    struct Case {
        const char* name;
        bool with_hq;
    };
    for (const Case k : {Case{"with an HQ", true}, Case{"without", false}}) {
        SCOPED_TRACE(k.name);
        Team t(3, {20, 20});
        // With an HQ among the members, the heir is that HQ (members[1]). Otherwise it is the
        // first member, members[0].
        if (k.with_hq) t.unit(t.members[1]).type = UnitType::HQ;
        const int32_t gid = t.form();
        const std::vector<float> dx = t.group(gid).dx;
        const std::vector<float> dy = t.group(gid).dy;
        const size_t heir_index = k.with_hq ? 1 : 0;
        const int32_t heir = t.members[heir_index];
        t.group(gid).target_known = true;
        t.unit(t.leader).alive = false;
        t.events();
        t.w.update_groups();
        const Group& g = t.group(gid);
        ASSERT_TRUE(g.active);
        EXPECT_EQ(g.leader, heir);
        EXPECT_EQ(t.unit(t.leader).group, -1);
        // The heir leaves the members list and is no longer in formation, since it now leads.
        EXPECT_FALSE(t.unit(heir).in_formation);
        ASSERT_EQ(g.members.size(), 2u);
        // The others' offsets are now measured from the new leader.
        size_t j = 0;
        for (size_t i = 0; i < 3; ++i) {
            if (i == heir_index) continue;
            EXPECT_EQ(g.members[j], t.members[i]);
            // The offsets are rebased on the heir: each remaining member's offset minus the heir's
            // old offset. Without an HQ, members[1]'s new dx is dx[1] − dx[0].
            EXPECT_FLOAT_EQ(g.dx[j], dx[i] - dx[heir_index]);
            EXPECT_FLOAT_EQ(g.dy[j], dy[i] - dy[heir_index]);
            ++j;
        }
        const std::vector<Event> events = t.events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].text, t.unit(heir).name + " takes command of Team A.");
        // This handover event pauses the game, unlike the column-deploy event.
        EXPECT_TRUE(events[0].pause);
        EXPECT_EQ(events[0].unit, heir);
    }
}

TEST(GroupPhase, dead_members_leave_and_a_team_without_a_living_member_dissolves) {
    Team t(2, {20, 20});
    const int32_t gid = t.form();
    t.unit(t.members[0]).alive = false;
    t.w.update_groups();
    // The dead member is removed from members and from the offsets together, and its group goes
    // back to -1.
    EXPECT_EQ(t.group(gid).members, std::vector<int32_t>{t.members[1]});
    EXPECT_EQ(t.group(gid).dx.size(), 1u);
    EXPECT_EQ(t.unit(t.members[0]).group, -1);
    t.unit(t.members[1]).alive = false;
    t.w.update_groups();
    // When no member is left, even a living leader does not keep the team: the record goes
    // inactive and the leader is released.
    EXPECT_FALSE(t.group(gid).active);
    EXPECT_EQ(t.unit(t.leader).group, -1);
    // A dead leader whose last member also fell leaves no team and no heir.
    Team u(1, {20, 20});
    const int32_t g2 = u.form();
    u.unit(u.leader).alive = false;
    u.unit(u.members[0]).alive = false;
    u.events();
    u.w.update_groups();
    EXPECT_FALSE(u.group(g2).active);
    EXPECT_EQ(u.unit(u.leader).group, -1);
    // With no living member there is no heir, so the team dissolves without an event.
    EXPECT_TRUE(u.events().empty());
}

// A leader moving east along row 30 with one member in Line, whose place is two rows south.
struct MovingTeam : Team {
    int32_t gid = -1;
    // The member is moved before form(), so its offset is recorded from that hex. The Line slot
    // does not use the offset.
    explicit MovingTeam(HexCoord member_at) : Team(1, {20, 30}) {
        unit(members[0]).hex = member_at;
        gid = form();
        group(gid).shape = GroupShape::Line;
        std::vector<HexCoord> ahead;
        for (int32_t c = 21; c <= 40; ++c) ahead.push_back({c, 30});
        // The leader's path runs east along row 30, which makes its heading east and puts the Line
        // place two rows south at {20, 32}.
        set_path(leader, ahead);
    }
};

TEST(GroupPhase, the_leader_waits_for_a_member_far_from_its_place_unless_it_cannot_move) {
    struct Case {
        const char* name;
        HexCoord member_at;  // the place is (20, 32)
        float fuel;
        bool waits;
    };
    const Case cases[] = {
        {"6 hexes behind", {14, 32}, 100.0f, true},
        {"4 hexes behind", {16, 32}, 100.0f, false},
        {"6 hexes behind without fuel", {14, 32}, 0.0f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MovingTeam t(k.member_at);
        t.unit(t.members[0]).fuel = k.fuel;
        // Progress half a point short of step_cost, so a leader that does not wait finishes one
        // step this tick and reaches {21, 30}.
        t.unit(t.leader).step_progress = t.unit(t.leader).step_cost - 0.5f;  // one step this minute
        t.run(1);
        const Unit& leader = t.unit(t.leader);
        // The leader waits when the member is more than spacing/2 + 3 = 4 hexes from its place.
        // Six hexes behind is over that and four is not. A member without fuel does not hold the
        // leader back.
        EXPECT_EQ(leader.waiting, k.waits);
        EXPECT_EQ(leader.hex, k.waits ? (HexCoord{20, 30}) : (HexCoord{21, 30}));
        // The member is sent to its place either way.
        EXPECT_EQ(t.unit(t.members[0]).destination, (HexCoord{20, 32}));
    }
}

TEST(GroupPhase, a_member_replanned_onto_the_step_it_was_taking_keeps_its_progress) {
    struct Case {
        const char* name;
        HexCoord leader_at;  // the member's place is two rows south of it
        float progress_after;
    };
    const Case cases[] = {
        {"place ahead on the same row", {12, 30}, 1.5f},
        {"place behind it", {2, 30}, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Team t(1, k.leader_at);
        Unit& m = t.unit(t.members[0]);
        m.hex = {5, 32};
        const int32_t gid = t.form();
        t.group(gid).shape = GroupShape::Line;
        std::vector<HexCoord> east;
        for (int32_t c = 6; c <= 30; ++c) east.push_back({c, 32});
        // The member's own path runs east along row 32, with its first step into {6, 32}.
        t.set_path(m.id, east);
        m.step_progress = 1.5f;
        t.w.update_groups();
        EXPECT_EQ(m.destination, (HexCoord{k.leader_at.col, 32}));
        // The place {12, 32} lies east along the same row, so the new path also starts into {6,
        // 32} and the 1.5 progress is kept. The place {2, 32} lies behind, so the first step
        // changes and progress resets.
        EXPECT_FLOAT_EQ(m.step_progress, k.progress_after);
        EXPECT_EQ(m.order, OrderKind::Move);
    }
}

TEST(GroupPhase, a_place_behind_an_obstacle_is_given_up_for_the_leaders_trail) {
    struct Case {
        const char* name;
        int32_t wall_west, wall_east;  // water along row 31 between the member and its place
        HexCoord heads_for;
    };
    const Case cases[] = {
        {"a long way round", 0, 60, {18, 30}},  // two places back along the trail from (20, 30)
        {"a short way round", 18, 22, {20, 32}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MovingTeam t({17, 29});
        // Water along row 31 sits between the member at {17, 29} and its place {20, 32}. Columns
        // 0–60 force a long way round; 18–22 leave a short one.
        for (int32_t c = k.wall_west; c <= k.wall_east; ++c) t.water({c, 31});
        t.relabel();
        Group& g = t.group(t.gid);
        // The trail's newest cell is the leader's {20, 30}. At spacing 2 the trail point is two
        // entries back: {18, 30}.
        for (int32_t c = 16; c <= 20; ++c) g.trail.push_back(t.index({c, 30}));
        g.target_known = true;
        // Keeping the leader's current destination as the known target means the phase sees the
        // same goal.
        g.target = t.unit(t.leader).destination;
        t.w.update_groups();
        // A walk dearer than 2 × distance × pace + 10 minutes falls back to the trail point; the
        // short way round keeps the place.
        EXPECT_EQ(t.unit(t.members[0]).destination, k.heads_for);
    }
}

TEST(GroupPhase, a_member_keeps_off_a_place_where_an_enemy_stands_unless_it_assaults) {
    struct Case {
        const char* name;
        MoveMode mode;
        bool trail;
        HexCoord heads_for;  // {-1, -1}: left alone where it stands
    };
    const Case cases[] = {
        {"no trail to fall back on", MoveMode::Hasty, false, {-1, -1}},
        {"the trail instead", MoveMode::Hasty, true, {18, 30}},
        {"assault goes in", MoveMode::Assault, false, {20, 32}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Team t(1, {20, 30});
        // An enemy stands on the member's Line place {20, 32}.
        t.add(Side::Hostile, UnitType::RiflePlt, {20, 32});
        Unit& m = t.unit(t.members[0]);
        m.hex = {15, 32};
        m.destination = m.hex;
        const int32_t gid = t.form();
        t.group(gid).shape = GroupShape::Line;
        if (k.trail) {
            for (int32_t c = 16; c <= 20; ++c) t.group(gid).trail.push_back(t.index({c, 30}));
        }
        // The leader's mode is what its members march in.
        t.unit(t.leader).move_mode = k.mode;
        // The leader and the member march in the same mode, since members move in the leader's
        // mode.
        m.move_mode = k.mode;
        t.w.update_groups();
        if (k.heads_for.col < 0) {
            // With no trail to fall back on, a non-assault member is halted where it stands.
            // Assault goes onto the enemy's hex anyway.
            EXPECT_TRUE(m.halted());
            EXPECT_EQ(m.destination, (HexCoord{15, 32}));
        } else {
            EXPECT_EQ(m.destination, k.heads_for);
        }
    }
}

// One member keeping its place behind a moving leader, set up at random, and the outcome of the
// group phase for it worked out from the rules apart from the phase itself.
struct KeptPlace {
    HexCoord destination;  // where the member is heading afterwards
    bool halted = false;   // it is left standing
    float progress = 0.0f;  // its step progress afterwards
    bool waits = false;    // the leader waits for it
    bool on_trail = false;  // its place is its trail point
};

// Makes a random one-member team and predicts what one update_groups call does to it. The Team
// must not yet be formed, because this calls form(). The member's state is read before any change,
// so the result is compared after the caller runs the phase.
KeptPlace random_kept_place(Team& t, const std::function<uint64_t()>& next, bool moving, bool goal_kept) {
    Unit& m = t.unit(t.members[0]);
    m.hex = HexCoord{int32_t(10 + next() % 44), int32_t(10 + next() % 44)};
    m.destination = m.hex;
    const int32_t gid = t.form();
    Group& g = t.group(gid);
    g.shape = GroupShape(next() % 4);
    g.spacing = int32_t(1 + next() % 8);
    // A trail of random cells, sometimes long enough to hold the member's trail point.
    const size_t trail = next() % 24;
    // Trails of 0–23 random cells. A trail point exists only when there are more cells than
    // spacing entries.
    for (size_t i = 0; i < trail; ++i) g.trail.push_back(t.index({int32_t(next() % 64), int32_t(next() % 64)}));
    Unit& leader = t.unit(t.leader);
    HexCoord goal{int32_t(2 + next() % 60), int32_t(2 + next() % 60)};
    // A goal within one hex of the leader is swapped for {5, 5}, so the leader gets a path for the
    // heading below.
    if (hex_distance(goal, leader.hex) < 2) goal = HexCoord{5, 5};
    t.w.start_path(leader, goal, OrderKind::Move, false);
    if (goal_kept) {
        g.target_known = true;
        g.target = goal;
    }
    if (moving) {
        HexCoord to{int32_t(2 + next() % 60), int32_t(2 + next() % 60)};
        // A target equal to the member's own hex is moved one column east, so the member really
        // has a path to follow.
        if (to == m.hex) to = HexCoord{m.hex.col + 1, m.hex.row};
        t.w.start_path(m, to, OrderKind::Move, false);
        // 0.75 marks progress the phase may either keep or reset.
        m.step_progress = 0.75f;
    }
    const bool was_moving = !m.halted();
    // The map index of the cell the member is stepping into, used to tell whether a new path
    // starts with the same step.
    const int32_t stepping_to = was_moving ? m.path[size_t(m.path_index)] : -1;

    // The heading: towards the path cell four beyond the next one, or the last.
    const int32_t ahead = leader.path[std::min<size_t>(4, leader.path.size() - 1)];
    const Point2 a = hex_center(leader.hex);
    const Point2 b = hex_center(t.w.map.index_to_hex(ahead));
    const float heading = float(std::atan2(b.y - a.y, b.x - a.x));
    // The phase first appends the leader's cell; T lies spacing entries before the newest.
    std::vector<int32_t> cells = g.trail;
    // The leader's cell is added only when it differs from the newest trail entry, as the phase
    // adds no repeated cells.
    if (cells.empty() || cells.back() != t.index(leader.hex)) cells.push_back(t.index(leader.hex));
    const size_t back = size_t(g.spacing);
    const bool has_t = cells.size() > back;
    const HexCoord tp = has_t ? t.w.map.index_to_hex(cells[cells.size() - 1 - back]) : HexCoord{-1, -1};
    HexCoord place = expected_slot(t.w, g, 0, leader.hex, heading);
    bool detour = false;
    // Column always goes to the trail point when there is one. Other shapes use it only when their
    // slot fell back to the leader's hex. Any other slot, or a fallback with no trail point, is
    // checked for a costly detour.
    if (g.shape == GroupShape::Column) {
        if (has_t) place = tp;
    } else if (place == leader.hex && has_t) {
        place = tp;
    } else {
        detour = true;
    }

    KeptPlace out;
    out.destination = m.destination;
    out.halted = m.halted();
    out.progress = m.step_progress;
    bool plan;
    if (!was_moving) {
        // A halted member standing on its trail point while the goal is kept is left alone, and
        // the leader does not wait for it.
        if (m.hex != place && has_t && m.hex == tp && goal_kept) return out;  // good enough, no wait
        plan = m.hex != place;
    } else {
        const bool heading_there =
            hex_distance(m.destination, place) <= 1 || (has_t && hex_distance(m.destination, tp) <= 1);
        // A moving member keeps its course while it heads within one hex of its place or trail
        // point. It is replanned anyway when the goal changed and it is not on its place.
        plan = !heading_there || (!goal_kept && m.hex != place);
    }
    if (plan) {
        // A copy is planned so the prediction does not change the member the phase will see.
        Unit probe = m;
        probe.move_mode = leader.move_mode;
        t.w.start_path(probe, place, OrderKind::Move, false);
        // The pace is the leader's step cost, but never below 2.5. With a distance of 4 at pace
        // 2.5, a walk over 2 × 4 × 2.5 + 10 = 30 minutes goes to the trail instead.
        const float pace = leader.step_cost > 2.5f ? leader.step_cost : 2.5f;
        // A walk far dearer than twice its distance at the leader's pace follows the trail instead.
        if (detour && !probe.halted() && has_t && tp != m.hex &&
            t.w.remaining_path_minutes(probe) > 2.0f * float(hex_distance(m.hex, place)) * pace + 10.0f) {
            place = tp;
            t.w.start_path(probe, place, OrderKind::Move, false);
        }
        out.destination = probe.destination;
        out.halted = probe.halted();
        // Progress survives only when the new path's first cell is the one the member was already
        // stepping into.
        out.progress = was_moving && !probe.halted() && probe.path[0] == stepping_to ? 0.75f : 0.0f;
    }
    out.on_trail = has_t && place == tp;
    // A member left halted off its place does not make the leader wait.
    if (out.halted && m.hex != place) return out;
    const HexCoord reference = !out.halted && has_t && hex_distance(out.destination, tp) <= 1 ? tp : place;
    // The leader waits beyond spacing/2 + 3 hexes: more than 4 at spacing 2, more than 7 at
    // spacing 8.
    out.waits = hex_distance(m.hex, reference) > g.spacing / 2 + 3;
    return out;
}

TEST(GroupPhase, a_member_is_sent_to_its_place_and_the_moving_leader_waits_when_it_is_far) {
    uint64_t state = 0x2545F4914F6CDD1Dull;
    const std::function<uint64_t()> next = [&]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    int32_t waits = 0, on_trail = 0, kept_progress = 0;
    for (int32_t n = 0; n < 800; ++n) {
        SCOPED_TRACE(n);
        // n % 4 gives the four mixes of moving and goal kept, 200 cases each.
        const bool moving = n % 2 == 1;
        const bool goal_kept = n % 4 >= 2;
        Team t(1, {30, 30});
        const KeptPlace want = random_kept_place(t, next, moving, goal_kept);
        t.w.update_groups();
        const Unit& m = t.unit(t.members[0]);
        EXPECT_EQ(m.destination, want.destination) << "moving " << moving << " goal kept " << goal_kept;
        EXPECT_EQ(m.halted(), want.halted);
        EXPECT_FLOAT_EQ(m.step_progress, want.progress);
        EXPECT_EQ(t.unit(t.leader).waiting, want.waits);
        waits += want.waits ? 1 : 0;
        on_trail += want.on_trail ? 1 : 0;
        kept_progress += moving && want.progress > 0.0f ? 1 : 0;
    }
    // These minimums make sure the random setups really reach waiting, trail points and kept
    // progress.
    EXPECT_GT(waits, 100);
    EXPECT_GT(on_trail, 40);
    EXPECT_GT(kept_progress, 10);
}

TEST(GroupPhase, a_halted_member_on_its_trail_point_stays_while_the_leaders_goal_holds) {
    struct Case {
        const char* name;
        bool goal_kept;
        bool halted_after;
    };
    for (const Case k : {Case{"same goal", true, true}, Case{"new goal", false, false}}) {
        SCOPED_TRACE(k.name);
        // At spacing 2 the trail point of {16..20, 30} is {18, 30}, where the member already
        // stands.
        MovingTeam t({18, 30});  // two trail places behind the leader at (20, 30); its place is (20, 32)
        t.unit(t.members[0]).destination = {18, 30};
        Group& g = t.group(t.gid);
        for (int32_t c = 16; c <= 20; ++c) g.trail.push_back(t.index({c, 30}));
        g.target_known = k.goal_kept;
        g.target = t.unit(t.leader).destination;
        t.w.update_groups();
        const Unit& m = t.unit(t.members[0]);
        EXPECT_EQ(m.halted(), k.halted_after);
        // Kept goal: the halted member stays on its trail point. New goal: it is sent to its Line
        // place.
        EXPECT_EQ(m.destination, k.halted_after ? (HexCoord{18, 30}) : (HexCoord{20, 32}));
    }
}

TEST(GroupPhase, the_trail_records_the_leaders_cells_and_keeps_the_last_two_hundred) {
    Team t(1, {20, 20});
    const int32_t gid = t.form();
    t.w.update_groups();
    // A second call with the leader on the same cell adds nothing, so the trail holds a single
    // entry.
    t.w.update_groups();
    EXPECT_EQ(t.group(gid).trail, std::vector<int32_t>{t.index({20, 20})});
    // 250 distinct cells follow the first entry. Only the newest 200 are kept, so the front is
    // move i = 50 and the back is i = 249.
    for (int32_t i = 0; i < 250; ++i) {
        t.unit(t.leader).hex = {i % 60, i / 60};
        t.w.update_groups();
    }
    const std::vector<int32_t>& trail = t.group(gid).trail;
    ASSERT_EQ(trail.size(), 200u);
    EXPECT_EQ(trail.front(), t.index({50 % 60, 50 / 60}));
    EXPECT_EQ(trail.back(), t.index({249 % 60, 249 / 60}));
    // Falling back, the leader lays no trail.
    t.unit(t.leader).order = OrderKind::FallBack;
    t.unit(t.leader).hex = {3, 40};
    t.w.update_groups();
    EXPECT_EQ(t.group(gid).trail.back(), t.index({249 % 60, 249 / 60}));
}

TEST(GroupMovement, a_column_follows_its_leader_along_the_road_in_order) {
    Team t(2, {10, 30});
    for (int32_t i = 0; i < 2; ++i) t.unit(t.members[size_t(i)]).hex = {8 - 2 * i, 30};
    std::vector<HexCoord> road;
    for (int32_t c = 2; c <= 50; ++c) road.push_back({c, 30});
    t.road(road);
    const int32_t gid = t.form();
    // Shape 1 at spacing 2 is a Column here, which is what the places asserted below rely on.
    ASSERT_TRUE(t.w.set_group_shape(gid, 1, 2));
    ASSERT_GE(t.w.order_group_move(gid, {40, 30}, MoveMode::RoadMarch), 0);
    t.run(200);
    const Unit& leader = t.unit(t.leader);
    EXPECT_EQ(leader.hex, (HexCoord{40, 30}));
    // Every member ends in its column place, two and four trail cells behind the leader.
    EXPECT_EQ(t.unit(t.members[0]).hex, (HexCoord{38, 30}));
    EXPECT_EQ(t.unit(t.members[1]).hex, (HexCoord{36, 30}));
    for (const Event& e : t.events()) {
        // Members moving in formation send no arrival report.
        EXPECT_EQ(e.text.find("Tank 0 has arrived"), std::string::npos) << "members in formation do not report";
    }
}

TEST(GroupMovement, a_member_with_an_order_of_its_own_leaves_formation_but_stays_listed) {
    Team t(1, {20, 20});
    const int32_t gid = t.form();
    const int32_t m = t.members[0];
    // An order given straight to one member takes it out of formation once it takes effect, after
    // the command delay.
    const int32_t delay = t.w.order_move(m, {30, 25}, MoveMode::Hasty);
    ASSERT_GT(delay, 0);
    t.run(delay + 1);
    EXPECT_FALSE(t.unit(m).in_formation);
    // It stays listed in the group and keeps its own destination instead of a slot.
    EXPECT_EQ(t.unit(m).group, gid);
    EXPECT_EQ(t.group(gid).members, std::vector<int32_t>{m});
    EXPECT_EQ(t.unit(m).destination, (HexCoord{30, 25}));
}

}  // namespace
}  // namespace quarn
