// Fire-support links decide ties by the place in the force's member list, which need not follow
// unit ids, and draw the radio-range line at exactly the range. Each case is worked out by hand
// from the link rules: the battery within the asker's radio range (else the nearest), the nearest
// usable relay, an observer's own battery by the same choice from its hex with its own range.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/test_world.h"
#include "world/check.h"
#include "world/unit_views.h"

namespace quarn {
namespace {

struct Placed {
    UnitType type;
    int32_t col;  // on row 60, so the distance between two is the difference of columns
    bool alive = true;
};

struct LinkCase {
    const char* name;
    std::vector<Placed> units;  // created in this order, so ids follow it
    bool reversed;              // member list in the opposite order to the ids
    int32_t asker;              // index into units
    int8_t role;
    uint8_t status;
    int32_t battery;  // index into units, -1 none
    int32_t relay;    // index into units, -1 none
    int32_t distance;
};

TEST(FireSupportTies, ties_go_to_the_earlier_member_and_ranges_end_at_the_range) {
    const UnitType bty = UnitType::ArtyBty, rifle = UnitType::RiflePlt, tank = UnitType::TankPlt;
    const UnitType recon = UnitType::ReconSect, hq = UnitType::HQ;
    const LinkCase cases[] = {
        // Two batteries 10 hexes off either side: the first of the list is battery and relay.
        {"equal batteries, list in id order", {{tank, 60}, {bty, 70}, {bty, 50}}, false, 0, 2, 1, 1, 1, 10},
        {"equal batteries, list against id order", {{tank, 60}, {bty, 70}, {bty, 50}}, true, 0, 2, 1, 2, 2, 10},
        // On foot the radio reaches 12 hexes: 12 is in range, 13 is not.
        {"battery at exactly the foot radio range", {{rifle, 60}, {bty, 73}, {bty, 48}}, false, 0, 2, 1, 2, 2, 12},
        {"both batteries one hex beyond it, cut", {{rifle, 60}, {bty, 73}, {bty, 47}}, false, 0, 2, 0, 1, -1, 13},
        {"both beyond it, cut, list against ids", {{rifle, 60}, {bty, 73}, {bty, 47}}, true, 0, 2, 0, 2, -1, 13},
        // A Recon Sect 8 hexes off relays to its own battery: two batteries 30 from it tie, so the
        // earlier member wins there too, though the asker is nearer the second.
        {"observer's own battery tie, list in id order",
         {{rifle, 60}, {recon, 68}, {bty, 98}, {bty, 38}}, false, 0, 2, 1, 2, 1, 8},
        {"observer's own battery tie, list against ids",
         {{rifle, 60}, {recon, 68}, {bty, 98}, {bty, 38}}, true, 0, 2, 1, 3, 1, 8},
        // A dead HQ 5 hexes off counts for nothing; the live Recon Sect at 5 relays to the battery at
        // exactly its radio range of 40.
        {"dead post beside a live one", {{tank, 60}, {hq, 65, false}, {recon, 55}, {bty, 95}}, false, 0, 2, 1, 3, 2, 5},
        // One hex farther the Recon Sect reaches no battery of its own: the battery relays itself.
        {"post one hex beyond its own battery's reach",
         {{tank, 60}, {hq, 65, false}, {recon, 54}, {bty, 95}}, false, 0, 2, 1, 3, 3, 35},
        // An observer talks to a battery at exactly its range of 40 directly; at 41 it needs a relay.
        {"observer with the battery at its range", {{recon, 60}, {bty, 100}}, false, 0, 1, 2, 1, -1, 40},
        {"observer one hex beyond, nothing to relay", {{recon, 60}, {bty, 101}}, false, 0, 1, 0, 1, -1, 41},
        {"observer one hex beyond, an HQ between",
         {{recon, 60}, {bty, 101}, {hq, 80}}, false, 0, 1, 1, 1, 2, 20},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        test::make_test_world(w, 2, 2);
        std::vector<int32_t> ids;
        for (const Placed& p : c.units) {
            std::vector<int32_t> taken;
            const int32_t id = w.add_unit(0, Side::Company, p.type, "Unit", "4x 2S1", HexCoord{p.col, 60}, taken);
            ASSERT_GE(id, 0);
            ASSERT_EQ(w.units[size_t(id)].hex, (HexCoord{p.col, 60}));
            w.units[size_t(id)].alive = p.alive;
            ids.push_back(id);
        }
        if (c.reversed) std::reverse(w.formations[0].members.begin(), w.formations[0].members.end());
        w.rebuild_buckets();
        ASSERT_EQ(check_world(w), "");
        const auto id_of = [&](int32_t index) { return index < 0 ? -1 : ids[size_t(index)]; };

        const int32_t asker = ids[size_t(c.asker)];
        const FireSupportLink link = w.fire_support_link(asker);
        EXPECT_EQ(link.role, c.role);
        EXPECT_EQ(link.status, c.status);
        EXPECT_EQ(link.battery, id_of(c.battery));
        EXPECT_EQ(link.relay, id_of(c.relay));
        EXPECT_EQ(link.distance, c.distance);

        // The snapshot shares one working of the force among its members: the same link.
        std::vector<float> out(w.units.size() * kSnapshotStride);
        const size_t listed = write_units_snapshot(w, false, out.data());
        bool found = false;
        for (size_t i = 0; i < listed; ++i) {
            const float* r = out.data() + i * kSnapshotStride;
            if (r[0] != float(asker)) continue;
            found = true;
            EXPECT_EQ(r[27], float(c.role));
            EXPECT_EQ(r[28], float(c.status));
            EXPECT_EQ(r[29], float(id_of(c.battery)));
            EXPECT_EQ(r[30], float(id_of(c.relay)));
        }
        EXPECT_TRUE(found);
    }
}

}  // namespace
}  // namespace quarn
