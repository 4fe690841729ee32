// The unit snapshot works out each force's command links once per call; its records must stay those
// of the plain per-unit walks of the force's member list, kept here as the reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/test_world.h"
#include "world/check.h"
#include "world/unit_views.h"

namespace quarn {
namespace {

bool observer(UnitType t) { return t == UnitType::HQ || t == UnitType::ReconSect; }

struct Choice {
    int32_t battery = -1;
    int32_t distance = 0;
};

Choice reference_battery(const World& w, const Formation& f, HexCoord from, int32_t range) {
    Choice best;
    bool best_in_range = false;
    for (int32_t id : f.members) {
        const Unit* b = w.find_unit(id);
        if (b == nullptr || !b->alive || b->type != UnitType::ArtyBty) continue;
        const int32_t d = hex_distance(from, b->hex);
        const bool in_range = d <= range;
        if (best.battery < 0 || (in_range && !best_in_range) || (in_range == best_in_range && d < best.distance)) {
            best.battery = b->id;
            best.distance = d;
            best_in_range = in_range;
        }
    }
    return best;
}

int32_t reference_superior(const World& w, const Unit& u) {
    if (const Group* g = w.followed_group(u)) {
        const Unit* leader = w.find_unit(g->leader);
        if (leader != nullptr && leader->alive) return g->leader;
    }
    if (u.type == UnitType::HQ) return -1;
    const Formation* f = w.find_formation(u.formation);
    if (f == nullptr) return -1;
    for (int32_t id : f->members) {
        const Unit* m = w.find_unit(id);
        if (m != nullptr && m->alive && m->type == UnitType::HQ) return m->id;
    }
    return -1;
}

FireSupportLink reference_fire_support(const World& w, const Unit& u) {
    FireSupportLink link;
    const Formation* f = w.find_formation(u.formation);
    if (!u.alive || f == nullptr) return link;
    const Choice chosen = reference_battery(w, *f, u.hex, u.radio_range());
    if (chosen.battery < 0) return link;
    if (u.type == UnitType::ArtyBty) {
        link.role = 0;
        link.status = 2;
        link.battery = u.id;
        return link;
    }
    if (observer(u.type)) {
        link.role = 1;
        if (chosen.distance <= u.radio_range()) {
            link.status = 2;
            link.battery = chosen.battery;
            link.distance = chosen.distance;
            return link;
        }
    } else {
        link.role = 2;
    }
    link.status = 0;
    link.battery = chosen.battery;
    link.distance = chosen.distance;
    int32_t best = 1 << 30;
    for (int32_t id : f->members) {
        const Unit* m = w.find_unit(id);
        if (m == nullptr || m->id == u.id || !m->alive) continue;
        if (!observer(m->type) && m->type != UnitType::ArtyBty) continue;
        const int32_t a = hex_distance(u.hex, m->hex);
        if (a >= best || a > std::min(u.radio_range(), m->radio_range())) continue;
        if (m->type == UnitType::ArtyBty) {
            link = FireSupportLink{link.role, 1, m->id, m->id, a};
            best = a;
            continue;
        }
        const Choice own = reference_battery(w, *f, m->hex, m->radio_range());
        if (own.battery >= 0 && own.distance <= m->radio_range()) {
            link = FireSupportLink{link.role, 1, own.battery, m->id, a};
            best = a;
        }
    }
    return link;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every own record's superior, command link and fire-support slots against the reference walks.
void expect_snapshot_matches_reference(const World& w) {
    std::vector<float> out(w.units.size() * kSnapshotStride);
    const size_t listed = write_units_snapshot(w, false, out.data());
    size_t own = 0;
    size_t relayed = 0;
    for (size_t i = 0; i < listed; ++i) {
        const float* r = out.data() + i * kSnapshotStride;
        const Unit& u = w.units[size_t(r[0])];
        if (u.side != kPlayerSide) continue;
        ++own;
        SCOPED_TRACE(u.id);
        const int32_t superior = reference_superior(w, u);
        const FireSupportLink fire = reference_fire_support(w, u);
        relayed += fire.status == 1 ? 1 : 0;
        EXPECT_TRUE(same_bits(r[25], float(superior)));
        EXPECT_TRUE(same_bits(r[26], float(command_link(w, u.id, superior))));
        EXPECT_TRUE(same_bits(r[27], float(fire.role)));
        EXPECT_TRUE(same_bits(r[28], float(fire.status)));
        EXPECT_TRUE(same_bits(r[29], float(fire.battery)));
        EXPECT_TRUE(same_bits(r[30], float(fire.relay)));
    }
    EXPECT_GT(own, 100u);
    EXPECT_GT(relayed, 0u);  // the relay walk was exercised
}

TEST(UnitSnapshot, command_links_of_a_large_played_scenario_match_the_per_unit_walks) {
    World w;
    w.generate(1989, 4, 4);
    w.setup_scenario(200, 1);
    for (int i = 0; i < 6; ++i) w.tick();
    ASSERT_EQ(check_world(w), "");

    // Reinforce the company with a crowd of every type scattered round its HQ, some of them lost,
    // so that forces hold many posts and batteries in and out of radio reach.
    const Unit& hq = w.units[size_t(w.acting_commander(0))];
    const HexCoord centre = hq.hex;
    std::vector<int32_t> taken;
    uint32_t draw = 12345;
    for (int i = 0; i < 150; ++i) {
        draw = draw * 1664525u + 1013904223u;
        const HexCoord at{centre.col + int32_t(draw >> 8) % 81 - 40, centre.row + int32_t(draw >> 20) % 81 - 40};
        const int32_t id = w.add_unit(0, Side::Company, UnitType(i % 6), "Extra", "3x T-55A", at, taken);
        if (id >= 0 && i % 9 == 4) w.units[size_t(id)].alive = false;
    }
    w.rebuild_buckets();
    for (int i = 0; i < 4; ++i) w.tick();
    ASSERT_EQ(check_world(w), "");
    expect_snapshot_matches_reference(w);

    // Without a live HQ the superiors fall back to group leaders or nobody.
    for (Unit& u : w.units) {
        if (u.side == Side::Company && u.type == UnitType::HQ) u.alive = false;
    }
    expect_snapshot_matches_reference(w);
}

}  // namespace
}  // namespace quarn
