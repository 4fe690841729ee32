// The zone phase reads only the enemies' bucket lists; its zones and counts must stay those of the
// plain walk over every listed unit of the window, kept here as the reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/test_world.h"
#include "world/check.h"

namespace quarn {
namespace {

struct Zones {
    std::vector<Zone> zone;
    std::vector<int64_t> hot_until;
    int32_t hot = 0, warm = 0, cold = 0, alive = 0;
};

// The zones as the walk over all listed units of the window finds them, without changing the world.
Zones reference_zones(const World& w) {
    Zones z;
    for (const Unit& u : w.units) {
        z.zone.push_back(u.zone);
        z.hot_until.push_back(u.hot_until);
        if (!u.alive) continue;
        const int32_t range = u.weapon_range();
        const int32_t contact = std::max(range, 20);
        const int64_t k = range <= 20 ? 3 : (int64_t(std::max(range, 80)) + 31) / 32;
        int64_t d = int64_t(1) << 30;
        w.visit_buckets(u.hex, k, [&](const Unit& e) {
            if (e.alive && e.side != u.side) d = std::min<int64_t>(d, hex_distance(u.hex, e.hex));
            return false;
        });
        if (d <= contact) z.hot_until.back() = w.minute + 30;
        if (w.minute < z.hot_until.back()) {
            z.zone.back() = Zone::Hot;
            ++z.hot;
        } else if (d > 80) {
            z.zone.back() = Zone::Cold;
            ++z.cold;
        } else {
            z.zone.back() = Zone::Warm;
            ++z.warm;
        }
        ++z.alive;
    }
    return z;
}

void expect_zones_match_reference(World& w) {
    const Zones expected = reference_zones(w);
    w.update_zones();
    EXPECT_EQ(w.stats.hot, expected.hot);
    EXPECT_EQ(w.stats.warm, expected.warm);
    EXPECT_EQ(w.stats.cold, expected.cold);
    EXPECT_EQ(w.stats.alive, expected.alive);
    for (const Unit& u : w.units) {
        SCOPED_TRACE(u.id);
        EXPECT_EQ(u.zone, expected.zone[size_t(u.id)]);
        EXPECT_EQ(u.hot_until, expected.hot_until[size_t(u.id)]);
    }
}

TEST(Zones, a_crowded_three_way_game_gets_the_zones_of_the_walk_over_every_listed_unit) {
    World w;
    w.generate(1989, 4, 4);
    w.setup_scenario(1000, 1);
    expect_zones_match_reference(w);
    for (int i = 0; i < 10; ++i) w.tick();
    ASSERT_EQ(check_world(w), "");
    // Later than the last contact, so that Warm and Cold are decided by distance alone.
    w.minute += 40;
    expect_zones_match_reference(w);
    EXPECT_GT(w.stats.warm, 0);
}

TEST(Zones, contact_range_warm_distance_and_stale_bucket_lists_as_the_walk_finds_them) {
    World w;
    test::make_test_world(w, 4, 4, true);
    // Long-range guns (a battery) and short ones at distances about 20, 80 and the gun range.
    const int32_t battery = test::add_test_unit(w, Side::Company, UnitType::ArtyBty, {100, 100}, "Battery", "4x 2S1");
    const int32_t rifle = test::add_test_unit(w, Side::Company, UnitType::RiflePlt, {30, 30});
    test::add_test_unit(w, Side::Hostile, UnitType::MechPlt, {30, 50}, "Near", "3x BMP-2");
    test::add_test_unit(w, Side::Hostile, UnitType::MechPlt, {30, 111}, "Far");
    test::add_test_unit(w, Side::Rival, UnitType::MechPlt, {100, 150}, "Rival");
    test::add_test_unit(w, Side::Company, UnitType::TankPlt, {200, 200}, "Alone");
    const int32_t dead = test::add_test_unit(w, Side::Hostile, UnitType::TankPlt, {205, 200}, "Dead");
    w.units[size_t(dead)].alive = false;
    w.rebuild_buckets();
    // A unit that walked off after the rebuild is still found where its list says, by its true hex.
    w.units[size_t(rifle)].hex = {32, 33};
    ASSERT_GT(w.units[size_t(battery)].weapon_range(), 20);
    expect_zones_match_reference(w);
    w.minute += 31;
    expect_zones_match_reference(w);
    EXPECT_GT(w.stats.hot, 0);
    EXPECT_GT(w.stats.warm, 0);
    EXPECT_GT(w.stats.cold, 0);
}

}  // namespace
}  // namespace quarn
