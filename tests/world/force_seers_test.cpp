// Through the fire phase the search for a battery's observer reads each force's members from lists
// gathered once. Between its searches units die (and nothing else it reads changes), so the kept
// lists must give every search the answer, the observer and the sight tests of the plain search
// over the members written out below.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "world/check.h"
#include "world/world.h"

namespace quarn {
namespace {

bool observer_type(const Unit& u) {
    return u.type == UnitType::HQ || u.type == UnitType::ReconSect || u.type == UnitType::ArtyBty;
}

bool radio_link(const Unit& a, const Unit& b) {
    const int32_t reach = a.info().mobility == kOnFoot || b.info().mobility == kOnFoot ? 12 : 40;
    return hex_distance(a.hex, b.hex) <= reach;
}

// The first member that sees the target and reaches the battery directly; else the first that
// sees it and reaches it through a live observer type.
int32_t plain_observer(World& w, const Unit& b, HexCoord target, int32_t& observer) {
    const Formation* force = w.find_formation(b.formation);
    if (force == nullptr) return -1;
    int32_t relayed = -1;
    for (int32_t s : force->members) {
        const Unit* seer = w.find_unit(s);
        if (seer == nullptr || !w.unit_sees(*seer, target)) continue;
        if (s == b.id || (observer_type(*seer) && radio_link(*seer, b))) {
            observer = s;
            return 0;
        }
        if (relayed >= 0) continue;
        for (int32_t r : force->members) {
            const Unit* relay = w.find_unit(r);
            if (r == s || relay == nullptr || !relay->alive || !observer_type(*relay)) continue;
            if (radio_link(*relay, *seer) && (r == b.id || radio_link(*relay, b))) {
                relayed = s;
                break;
            }
        }
    }
    if (relayed >= 0) observer = relayed;
    return relayed >= 0 ? 1 : -1;
}

TEST(ForceSeers, kept_lists_find_the_observers_of_the_plain_search_as_units_die) {
    World w;
    w.generate(1989, 4, 4);
    w.setup_scenario(300, 1);
    for (int i = 0; i < 20; ++i) w.tick();
    ASSERT_EQ(check_world(w), "");
    std::vector<int32_t> batteries;
    for (const Unit& u : w.units) {
        if (u.alive && u.type == UnitType::ArtyBty) batteries.push_back(u.id);
    }
    ASSERT_GT(batteries.size(), 10u);
    std::mt19937 draw(2026);
    int32_t answers[3] = {0, 0, 0};
    int32_t members_killed = 0;
    std::optional<World::ForceSeersKept> kept(std::in_place, w, true);
    ASSERT_TRUE(w.scratch.force_seers_kept);
    for (int q = 0; q < 6000; ++q) {
        const Unit& b = w.units[size_t(batteries[draw() % batteries.size()])];
        // Targets on the hexes of other units round the battery, where the force has eyes.
        const Unit& other = w.units[draw() % w.units.size()];
        const HexCoord target = q % 2 == 0 ? other.hex : HexCoord{b.hex.col + int32_t(draw() % 41) - 20,
                                                                  b.hex.row + int32_t(draw() % 41) - 20};
        SCOPED_TRACE(::testing::Message() << "query " << q << " battery " << b.id);
        int32_t expected_observer = -1;
        const int32_t tests_before = w.scratch.los_tests;
        const int32_t expected = plain_observer(w, b, target, expected_observer);
        const int32_t plain_tests = w.scratch.los_tests - tests_before;
        int32_t observer = -1;
        const int32_t got = w.find_observer(b, target, &observer);
        ASSERT_EQ(got, expected);
        ASSERT_EQ(observer, expected_observer);
        ASSERT_EQ(w.scratch.los_tests - tests_before - plain_tests, plain_tests);
        ++answers[got + 1];
        // Deaths between searches, often of a member of a force searched.
        if (q % 5 == 0) {
            const Formation& f = w.formations[size_t(b.formation)];
            Unit& victim = q % 10 == 0 && !f.members.empty() ? w.units[size_t(f.members[draw() % f.members.size()])]
                                                              : w.units[draw() % w.units.size()];
            if (victim.alive && victim.formation == b.formation) ++members_killed;
            victim.alive = false;
        }
    }
    kept.reset();
    EXPECT_FALSE(w.scratch.force_seers_kept);
    EXPECT_GT(answers[0], 100);  // nobody
    EXPECT_GT(answers[1], 100);  // directly
    EXPECT_GT(answers[2], 20);   // through a relay
    EXPECT_GT(members_killed, 50);
}

}  // namespace
}  // namespace quarn
