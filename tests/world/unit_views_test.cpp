// The unit snapshot works out each force's command links once per call and finds posts through an
// index by row; its records, and the links asked for one unit at a time, must stay those of the
// plain per-unit walks of the force's member list, kept here as the reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "map/random.h"
#include "support/test_world.h"
#include "world/check.h"
#include "world/unit_views.h"

namespace quarn {
namespace {

// HQ and recon units count as observers: an observer can call fire itself when a battery is within
// its own radio range, and other members of its force can relay through it.
bool observer(UnitType t) { return t == UnitType::HQ || t == UnitType::ReconSect; }

// A battery of -1 means that no battery was found, and the distance then means nothing.
struct Choice {
    int32_t battery = -1;
    int32_t distance = 0;
};

// Among the live batteries of the force, any battery beats none, a battery within range beats one
// beyond it, and within the same class only a strictly nearer one replaces the current choice. On
// equal distance the earlier member in the list therefore keeps it. Example with range 5: A at 7
// is taken first, then B at 3 replaces it because it is in range; a later C at 3 leaves B in
// place.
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

// The live leader of the group the unit follows comes first. Otherwise an HQ has no superior, and
// any other unit takes the first live HQ in its formation's member list, or -1 if there is none.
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

// The role is 0 for a battery, 1 for an observer and 2 for anything else. The status is 2 for a
// direct link, 1 for a link through a relay and 0 for a cut link. A dead unit, a unit without a
// formation, or a force with no live battery gets the link exactly as it is default-constructed.
FireSupportLink reference_fire_support(const World& w, const Unit& u) {
    FireSupportLink link;
    const Formation* f = w.find_formation(u.formation);
    if (!u.alive || f == nullptr) return link;
    // The battery is ranked by this unit's own radio range, so "in range" here means in reach of
    // this unit.
    const Choice chosen = reference_battery(w, *f, u.hex, u.radio_range());
    if (chosen.battery < 0) return link;
    // A battery links to itself directly and leaves the distance at its default.
    if (u.type == UnitType::ArtyBty) {
        link.role = 0;
        link.status = 2;
        link.battery = u.id;
        return link;
    }
    if (observer(u.type)) {
        link.role = 1;
        // An observer links directly only when the chosen battery is within its own radio range.
        // Otherwise it falls through to the relay search, like a non-observer. A non-observer
        // never links directly, even with a battery beside it.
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
    // The starting value is larger than any distance between two hexes here, so the first
    // qualifying post is taken. Because `a >= best` is skipped, only a strictly nearer post
    // replaces it, and ties go to the earlier member. A post qualifies only if it lies within both
    // radios' ranges. The recorded distance is the distance to the relay, not to the battery. If
    // no post qualifies, the link stays at status 0 with the chosen battery and its distance.
    int32_t best = 1 << 30;
    for (int32_t id : f->members) {
        const Unit* m = w.find_unit(id);
        if (m == nullptr || m->id == u.id || !m->alive) continue;
        if (!observer(m->type) && m->type != UnitType::ArtyBty) continue;
        const int32_t a = hex_distance(u.hex, m->hex);
        if (a >= best || a > std::min(u.radio_range(), m->radio_range())) continue;
        // A battery within reach serves both as the relay and as the battery.
        if (m->type == UnitType::ArtyBty) {
            link = FireSupportLink{link.role, 1, m->id, m->id, a};
            best = a;
            continue;
        }
        // An observer relays only if it has a battery of its own ranked by its own radio range and
        // within that range.
        const Choice own = reference_battery(w, *f, m->hex, m->radio_range());
        if (own.battery >= 0 && own.distance <= m->radio_range()) {
            link = FireSupportLink{link.role, 1, own.battery, m->id, a};
            best = a;
        }
    }
    return link;
}

// Compares bit patterns rather than values, so 0.0 and -0.0 differ and a NaN matches an identical
// NaN.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The units the snapshot is expected to list: every live own unit, and any other live unit that is
// visible now or was last seen no more than 60 minutes ago. Example: at minute 100, a unit last
// seen at minute 40 is listed; one last seen at 39 is not.
bool on_screen(const World& w, const Unit& u) {
    if (!u.alive) return false;
    if (u.side == kPlayerSide) return true;
    return w.minute < u.visible_until[kPlayerIndex] || w.minute - u.last_seen[kPlayerIndex] <= 60;
}

// The record of a listed unit, slot by slot from the snapshot's table, with the plain walks above.
std::vector<float> reference_record(const World& w, const Unit& u) {
    // Each slot starts at -1, so the own-only slots of a hostile record stay -1.
    std::vector<float> r(kSnapshotStride, -1.0f);
    const bool own = u.side == kPlayerSide;
    // A hostile unit that was seen recently but is not visible now is placed at its last known
    // hex, gets flags 2, and has its firing data blanked.
    const bool live = own || w.minute < u.visible_until[kPlayerIndex];
    const Point2 at = hex_center(live ? u.hex : u.last_known[kPlayerIndex]);
    r[kSlotId] = float(u.id);
    r[kSlotSide] = float(u.side);
    r[kSlotType] = float(u.type);
    r[kSlotX] = float(at.x);
    r[kSlotY] = float(at.y);
    const bool moving = u.path_index < u.path.size();
    // Flag bits: 1 always, 4 moving, 8 own with an order pending, 16 falling back, 32 fired within
    // 2 minutes, 64 hit within 2 minutes. Example: an own moving unit with a pending order that
    // fired 1 minute ago gets 1+4+8+32 = 45.
    int32_t flags = 1 + (moving ? 4 : 0) + (own && u.pending ? 8 : 0) + (u.order == OrderKind::FallBack ? 16 : 0) +
                    (w.minute - u.last_fired <= 2 ? 32 : 0) + (w.minute - u.last_hit <= 2 ? 64 : 0);
    r[kSlotFlags] = live ? float(flags) : 2.0f;
    // These four slots read 0 for hostile units; own units overwrite them below.
    r[kSlotZone] = r[kSlotCommandZone] = r[kSlotFireStatus] = r[kSlotBatteryRange] = 0.0f;
    r[kSlotLastFired] = live ? float(u.last_fired) : -1000000.0f;
    r[kSlotLastTarget] = live ? float(u.last_target) : -1.0f;
    r[kSlotLastFiredUpon] = -1000000.0f;
    r[kSlotMilitia] = live && u.militia ? 1.0f : 0.0f;
    if (!own) return r;

    // A group counts only when its index is within range and the group is active; otherwise the
    // group slots read -1.
    const Group* g = u.group >= 0 && size_t(u.group) < w.groups.size() && w.groups[size_t(u.group)].active
                         ? &w.groups[size_t(u.group)]
                         : nullptr;
    const bool leads = g != nullptr && g->leader == u.id;
    const int32_t superior = reference_superior(w, u);
    const FireSupportLink fire = reference_fire_support(w, u);
    r[kSlotStrength] = u.strength;
    r[kSlotZone] = float(u.zone);
    r[kSlotMorale] = u.morale;
    r[kSlotPendingDue] = u.pending ? float(u.due_at - w.minute) : -1.0f;
    r[kSlotFormation] = float(u.formation);
    r[kSlotMoveMode] = moving ? float(u.move_mode) : -1.0f;
    r[kSlotRoe] = float(u.roe);
    // A mounting unit reports order 5 in place of its own order.
    r[kSlotOrder] = u.mounting ? 5.0f : float(u.order);
    r[kSlotLastFiredUpon] = float(u.last_fired_upon);
    r[kSlotEngage] = w.engage_factors(u).engage;
    r[kSlotElementsActive] = float(u.elements_active);
    r[kSlotElementsMax] = float(u.elements_max);
    r[kSlotGroup] = g != nullptr ? float(u.group) : -1.0f;
    // Group role: 2 for the leader, 1 for a member in formation, 0 for a member out of formation.
    r[kSlotGroupRole] = g == nullptr ? -1.0f : leads ? 2.0f : u.in_formation ? 1.0f : 0.0f;
    r[kSlotGroupColour] = g != nullptr ? float(g->color) : -1.0f;
    // The command zone is 8 for an HQ, even one that leads a group, 2 for another group leader,
    // and 0 otherwise.
    r[kSlotCommandZone] = u.type == UnitType::HQ || leads ? (u.type == UnitType::HQ ? 8.0f : 2.0f) : 0.0f;
    r[kSlotStandoff] = float(w.effective_standoff(u.id));
    r[kSlotSuperior] = float(superior);
    r[kSlotCommandLink] = float(command_link(w, u.id, superior));
    r[kSlotFireRole] = float(fire.role);
    r[kSlotFireStatus] = float(fire.status);
    r[kSlotFireBattery] = float(fire.battery);
    r[kSlotFireRelay] = float(fire.relay);
    r[kSlotBatteryRange] = fire.role == 0 ? float(u.weapon_range()) : 0.0f;
    // The team and carrier fields are used directly as indexes into `units`. A unit with a team
    // reports the team's active elements while the team is aboard, and the team's id while it is
    // alive. Otherwise it reports its carrier while the carrier is alive.
    if (u.team >= 0) {
        const Unit& team = w.units[size_t(u.team)];
        r[kSlotTeamAboard] = team.aboard ? float(team.elements_active) : 0.0f;
        r[kSlotTeamOrCarrier] = team.alive ? float(team.id) : -1.0f;
    } else {
        r[kSlotTeamAboard] = -1.0f;
        r[kSlotTeamOrCarrier] = u.carrier >= 0 && w.units[size_t(u.carrier)].alive ? float(u.carrier) : -1.0f;
    }
    // Pinning adds 1000 on top of suppression, so one slot carries both values.
    r[kSlotSuppression] = u.suppression + (u.pinned ? 1000.0f : 0.0f);
    r[kSlotMilitia] = u.militia ? 1.0f : 0.0f;
    const bool column = u.type == UnitType::SupplyCol;
    r[kSlotConvoyState] = column ? float(int(u.convoy_state)) : -1.0f;
    // Litres are divided by 1190, and kilograms by 1000, before being added to the tonnes.
    // Example: 2380 l, 1 t and 500 kg give 2 + 1 + 0.5 = 3.5.
    r[kSlotCargoTonnes] = column ? float(u.cargo_l / 1190.0 + u.cargo_t + u.cargo_kg / 1000.0) : -1.0f;
    r[kSlotStandoffSetting] = float(u.standoff_setting);
    return r;
}

// Counts how many listed own units there are and how many have relayed or cut links, so the tests
// can insist that those branches were reached.
struct Exercised {
    size_t own = 0;
    size_t relayed = 0;  // status 1
    size_t cut = 0;      // status 0
};

// Every record of the snapshot, every slot bit for bit, against the reference record; and every
// unit's fire-support link asked for alone, distance included, against the reference walk.
Exercised expect_snapshot_matches_reference(const World& w) {
    // The buffer holds one record per unit, enough for any number of listed units; the call
    // returns how many it wrote.
    std::vector<float> out(w.units.size() * kSnapshotStride);
    const size_t listed = write_units_snapshot(w, false, out.data());
    Exercised seen;
    size_t next = 0;
    // Records are expected in the order of `units` with unlisted units skipped, and `next` walks
    // them in step.
    for (const Unit& u : w.units) {
        SCOPED_TRACE(u.id);
        // The link and the superior are checked for every unit, whether listed or not, dead units
        // included.
        const FireSupportLink fire = reference_fire_support(w, u);
        const FireSupportLink alone = w.fire_support_link(u.id);
        EXPECT_EQ(alone.role, fire.role);
        EXPECT_EQ(alone.status, fire.status);
        EXPECT_EQ(alone.battery, fire.battery);
        EXPECT_EQ(alone.relay, fire.relay);
        EXPECT_EQ(alone.distance, fire.distance);
        EXPECT_EQ(w.superior_of(u.id), reference_superior(w, u));
        if (!on_screen(w, u)) continue;
        // More units on screen than records written ends the walk, so nothing past the listed
        // records is read.
        if (next >= listed) {
            ADD_FAILURE() << "not listed";
            break;
        }
        const std::vector<float> want = reference_record(w, u);
        const float* r = out.data() + next * kSnapshotStride;
        for (size_t slot = 0; slot < kSnapshotStride; ++slot) {
            EXPECT_TRUE(same_bits(r[slot], want[slot])) << "slot " << slot << ": " << r[slot] << " not " << want[slot];
        }
        ++next;
        if (u.side != kPlayerSide) continue;
        ++seen.own;
        seen.relayed += fire.status == 1 ? 1 : 0;
        // A link counts as cut only when it has a role of 0 or more.
        seen.cut += fire.role >= 0 && fire.status == 0 ? 1 : 0;
    }
    // Equal counts also catch records beyond those expected.
    EXPECT_EQ(next, listed);
    return seen;
}

// Kills the unit by id and zeroes its elements and strength; nothing else is touched.
void destroy(World& w, int32_t id) {
    Unit& u = w.units[size_t(id)];
    u.alive = false;
    u.elements_active = 0;
    u.strength = 0.0f;
}

TEST(UnitSnapshot, records_of_a_large_played_scenario_match_the_per_unit_walks) {
    World w;
    w.generate(1989, 4, 4);
    w.setup_scenario(400, 1);
    for (int i = 0; i < 6; ++i) w.tick();
    ASSERT_EQ(check_world(w), "");

    // Reinforce the company with a crowd of every type scattered round its HQ, some of them lost,
    // so that forces hold many posts and batteries in and out of radio reach.
    const Unit& hq = w.units[size_t(w.acting_commander(0))];
    const HexCoord centre = hq.hex;
    std::vector<int32_t> taken;
    // The 32-bit LCG gives hex offsets from -40 to 40 on each axis around the HQ. The unit types
    // cycle 0 to 5, and every ninth unit from the fifth on is lost; a unit that `add_unit` rejects
    // is skipped.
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
    Exercised seen = expect_snapshot_matches_reference(w);
    EXPECT_GT(seen.own, 100u);
    EXPECT_GT(seen.relayed, 0u);

    // Fighting with the hostile side in view, then a few HQs and batteries of every side lost.
    for (Unit& u : w.units) {
        // Every third non-company unit stays visible for 30 minutes. The rest have `visible_until`
        // equal to the minute, so they are not live and show only if they were seen within the
        // hour.
        if (u.side != Side::Company) u.visible_until[0] = w.minute + (u.id % 3 == 0 ? 30 : 0);
    }
    int32_t lost = 0;
    for (const Unit& u : w.units) {
        // Only HQs and batteries whose id is 1 modulo 4 are lost, on every side.
        if (u.alive && (u.type == UnitType::HQ || u.type == UnitType::ArtyBty) && u.id % 4 == 1) {
            destroy(w, u.id);
            ++lost;
        }
    }
    ASSERT_GT(lost, 4);
    for (int i = 0; i < 5; ++i) w.tick();
    ASSERT_EQ(check_world(w), "");
    seen = expect_snapshot_matches_reference(w);
    EXPECT_GT(seen.own, 100u);

    // Without a live HQ the superiors fall back to group leaders or nobody.
    for (Unit& u : w.units) {
        // With every company HQ dead, `reference_superior` can return only a group leader or -1.
        if (u.side == Side::Company && u.type == UnitType::HQ) u.alive = false;
    }
    expect_snapshot_matches_reference(w);
}

// Forces packed onto a few rows, every type interleaved, give many posts at equal distances: the
// earlier in the member list must win each tie, as it does in the plain walk.
TEST(UnitSnapshot, crowded_forces_break_ties_as_the_member_list_does) {
    struct Case {
        const char* name;
        int32_t columns;  // units a row
        int32_t stride;   // hexes between neighbours in a row
        int32_t types;    // unit types cycled through, from Tank Plt on
    };
    const Case cases[] = {
        {"every hex, five types", 40, 1, 5},
        {"every other hex, five types", 25, 2, 5},
        {"every third hex, four types", 17, 3, 4},
        {"columns of batteries and recon", 10, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        test::make_test_world(w, 2, 2);
        std::vector<int32_t> taken;
        w.add_unit(0, Side::Company, UnitType::HQ, "HQ", "", HexCoord{100, 100}, taken);
        for (int i = 1; i < 240; ++i) {
            // Types count down from 5; with four types the cycle is 5, 4, 3, 2.
            const UnitType t = UnitType(5 - i % c.types);  // from Arty Bty down
            // Unit i sits in column i % columns, spaced `stride` hexes from column 60, and in row
            // 95 + i / columns. Example: 40 columns with stride 1 put unit 41 at column 61, row
            // 96.
            const HexCoord at{60 + (i % c.columns) * c.stride, 95 + i / c.columns};
            w.add_unit(0, Side::Company, t, "Own", "3x T-55A", at, taken);
        }
        // Some batteries and observers lost, so that some observers reach no battery of their own.
        for (Unit& u : w.units) {
            // Only batteries whose id is a multiple of 3, and recon units whose id is not a
            // multiple of 4, stay alive.
            if ((u.type == UnitType::ArtyBty && u.id % 3 != 0) || (u.type == UnitType::ReconSect && u.id % 4 == 0)) {
                u.alive = false;
            }
        }
        w.rebuild_buckets();
        w.tick();
        ASSERT_EQ(check_world(w), "");
        const Exercised seen = expect_snapshot_matches_reference(w);
        // Every live unit in this world is expected to be an own, listed unit.
        EXPECT_EQ(seen.own, size_t(std::count_if(w.units.begin(), w.units.end(), [](const Unit& u) { return u.alive; })));
        EXPECT_GT(seen.relayed, 0u);
    }
}

// Forces scattered at random over a large map, from a knot of a few hexes to posts hundreds of
// rows apart, with on-foot and vehicle radios and lost units.
TEST(UnitSnapshot, scattered_forces_match_the_per_unit_walks) {
    // A fixed seed makes the trials repeat run to run.
    uint64_t state = 0x5EED21ULL;
    size_t relayed = 0;
    size_t cut = 0;
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        World w;
        test::make_test_world(w, 8, 8, true);
        // The spread cycles through 4, 20, 60 and 250, so units fall in squares from 9 by 9 to 501
        // by 501 hexes around the centre.
        const int32_t spread = trial % 4 == 0 ? 4 : trial % 4 == 1 ? 20 : trial % 4 == 2 ? 60 : 250;
        const HexCoord centre{256, 256};
        std::vector<int32_t> taken;
        for (int i = 0; i < 90; ++i) {
            // Every third unit goes to formation 2 on the rival side and the rest to formation 0
            // for the company; about one unit in six is lost.
            const int32_t formation = i % 3 == 0 ? 2 : 0;
            const Side side = formation == 2 ? Side::Rival : Side::Company;
            const UnitType t = UnitType(random_below(state, 7));
            const HexCoord at{centre.col + int32_t(random_below(state, uint32_t(2 * spread + 1))) - spread,
                              centre.row + int32_t(random_below(state, uint32_t(2 * spread + 1))) - spread};
            const int32_t id = w.add_unit(formation, side, t, "Unit", "4x 2S1", at, taken);
            if (id >= 0 && random_below(state, 6) == 0) w.units[size_t(id)].alive = false;
        }
        w.rebuild_buckets();
        w.tick();
        ASSERT_EQ(check_world(w), "");
        const Exercised seen = expect_snapshot_matches_reference(w);
        relayed += seen.relayed;
        cut += seen.cut;
    }
    // Relayed and cut links are summed over all trials, so that both branches are exercised
    // somewhere.
    EXPECT_GT(relayed, 20u);
    EXPECT_GT(cut, 20u);
}

}  // namespace
}  // namespace quarn
