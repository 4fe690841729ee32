// Line of sight and spotting: how far a unit sees, whom it sees, who observes for a battery, and
// the per-side sighting fields (visible_until, last_seen, last_known) that every "known enemy" rule
// reads back through the memory windows of world/spotting.h. The contact zones that decide who is
// worth testing are counted in world/zones.cpp.

#include <algorithm>
#include <vector>

#include "map/random.h"
#include "map/terrain_rules.h"
#include "world/world.h"

namespace quarn {

bool concealing_cell(const World& w, HexCoord hex) {
    if (!w.map.in_bounds(hex)) return false;
    const uint8_t terrain = w.map.cell(hex).terrain;
    return terrain == uint8_t(TerrainClass::Forest) || terrain == uint8_t(TerrainClass::BuiltUp);
}

namespace {

// Types that can pass on or call in a fire mission.
bool observer_type(const Unit& u) {
    return u.type == UnitType::HQ || u.type == UnitType::ReconSect || u.type == UnitType::ArtyBty;
}

// Two units can talk by radio: the shorter set of either on foot limits the link.
bool radio_reach(HexCoord a, bool a_on_foot, HexCoord b, bool b_on_foot) {
    return hex_distance(a, b) <= radio_link(radio_range_of(a_on_foot), radio_range_of(b_on_foot));
}

}  // namespace

float World::spot_range(const Unit& u) const {
    // Row 0 (8 hexes) stands in for a type byte above 6.
    const float v = float(u.info().spot_range);
    if (!is_night()) return u.pinned ? std::max(v * 0.5f, 1.0f) : v;
    const float y = v * 0.35f;
    if (y > 2.0f) return u.pinned ? y * 0.5f : y;
    return u.pinned ? 1.0f : 2.0f;
}

bool World::unit_sees(const Unit& o, HexCoord target) {
    if (!o.alive || o.zone == Zone::Cold) return false;
    if (hex_distance(o.hex, target) > int32_t(spot_range(o))) return false;
    return has_line_of_sight(o.hex, target, kEyeHeight, kTargetHeight);
}

void World::keep_force_seers() {
    scratch.force_seers.clear();
    scratch.force_seers_at.assign(formations.size() * 3, -1);
    scratch.force_seers_kept = true;
}

int32_t World::find_observer(const Unit& b, HexCoord target, int32_t* observer) {
    const Formation* force = find_formation(b.formation);
    if (force == nullptr) return -1;
    const bool kept = scratch.force_seers_kept && size_t(b.formation) * 3 + 2 < scratch.force_seers_at.size();
    std::vector<ForceSeer>& list = kept ? scratch.force_seers : scratch.force_seers_once;
    int32_t gathered[3] = {-1, -1, -1};
    int32_t* at = kept ? &scratch.force_seers_at[size_t(b.formation) * 3] : gathered;
    if (!kept) list.clear();
    if (at[0] < 0) {
        at[0] = int32_t(list.size());
        for (const bool relays : {false, true}) {
            if (relays) at[1] = int32_t(list.size());
            for (int32_t id : force->members) {
                const Unit* u = find_unit(id);
                if (u == nullptr || !u->alive || (relays ? !observer_type(*u) : u->zone == Zone::Cold)) continue;
                list.push_back(ForceSeer{.id = id, .hex = u->hex, .sight = int32_t(spot_range(*u)),
                                         .observer = observer_type(*u), .on_foot = u->on_foot()});
            }
        }
        at[2] = int32_t(list.size());
    }
    const bool b_on_foot = b.on_foot();
    int32_t relayed = -1;  // the first observer that reaches the battery through a relay
    for (int32_t i = at[0]; i < at[1]; ++i) {
        const ForceSeer& seer = list[size_t(i)];
        // In spot range and in sight, as unit_sees has it.
        if (hex_distance(seer.hex, target) > seer.sight || !units[size_t(seer.id)].alive ||
            !has_line_of_sight(seer.hex, target, kEyeHeight, kTargetHeight)) {
            continue;
        }
        if (seer.id == b.id || (seer.observer && radio_reach(seer.hex, seer.on_foot, b.hex, b_on_foot))) {
            if (observer != nullptr) *observer = seer.id;
            return 0;
        }
        if (relayed >= 0) continue;
        for (int32_t j = at[1]; j < at[2]; ++j) {
            const ForceSeer& relay = list[size_t(j)];
            if (relay.id == seer.id || !units[size_t(relay.id)].alive ||
                !radio_reach(relay.hex, relay.on_foot, seer.hex, seer.on_foot)) {
                continue;
            }
            if (relay.id == b.id || radio_reach(relay.hex, relay.on_foot, b.hex, b_on_foot)) {
                relayed = seer.id;
                break;
            }
        }
    }
    if (relayed < 0) return -1;
    if (observer != nullptr) *observer = relayed;
    return 1;
}

void World::visible_hexes(int32_t unit, std::vector<HexCoord>& out) const {
    out.clear();
    const Unit* u = find_unit(unit);
    if (u == nullptr || !u->alive) return;
    const HexCoord at = u->hex;
    const int32_t r = int32_t(spot_range(*u));
    for (int32_t dr = -r; dr <= r; ++dr) {
        // One column more on each side covers the half-hex shift of odd rows.
        for (int32_t dc = -r - 1; dc <= r + 1; ++dc) {
            const HexCoord h{at.col + dc, at.row + dr};
            if (!map.in_bounds(h) || hex_distance(at, h) > r) continue;
            if (has_line_of_sight(at, h, kEyeHeight, kTargetHeight)) out.push_back(h);
        }
    }
}

void World::update_spotting(bool fifth_minute) {
    const TilesForPhase tiles(*this);
    for (size_t i = 0; i < units.size(); ++i) {
        const Unit& p = units[i];
        if (!p.alive || p.zone == Zone::Cold) continue;
        // Warm units look every fifth minute and their sightings last until the next look.
        int64_t reveal = 1;
        if (p.zone != Zone::Hot) {
            if (!fifth_minute) continue;
            reveal = 5;
        }
        const size_t s = side_index(p.side);
        const float range = spot_range(p);
        const int32_t whole = int32_t(range);
        const bool recon = p.type == UnitType::ReconSect;
        // Sightings only lengthen within the phase, so a unit the side sees long enough is passed
        // over by every later observer of the side with the same reveal time.
        const int32_t unseen = int32_t(s) * 2 + (reveal == 1 ? 0 : 1);
        const auto look = [&](const Unit& seen, int32_t d) {
            if (!seen.alive) return false;
            if (minute < seen.visible_until[s] && seen.visible_until[s] >= minute + reveal) return false;
            const bool concealed = concealing_cell(*this, seen.hex) &&
                                   (seen.halted() || seen.move_mode == MoveMode::Deliberate) &&
                                   minute - seen.last_fired > 3;
            const bool close = d <= (recon ? kHiddenFoundWithinRecon : kHiddenFoundWithin);
            if (concealed && !close && minute - seen.last_seen[s] > 10) {
                // The roll comes before the line: most hidden units cost one draw and no sight test.
                float chance = (1.0f - float(d) / (range + 1.0f)) * 0.03f;
                if (recon) chance *= 2.0f;
                const double u = random_unit(rng);
                if (!(double(float(reveal) * chance) > u)) return false;
            }
            if (!has_line_of_sight(p.hex, seen.hex, kEyeHeight, kTargetHeight)) return false;
            Unit& t = units[size_t(seen.id)];
            t.visible_until[s] = minute + reveal;
            const int64_t gap = minute - t.last_seen[s];
            t.last_seen[s] = minute;
            t.last_known[s] = t.hex;
            if (gap > 120 && p.side == Side::Company) {
                post_event(EventKind::Contact, t.id, true,
                           format("Contact: %s %s %s, spotted by %s.", side_noun(*this, t.side),
                                  t.info().name, describe_place(t.hex).c_str(), p.name.c_str()));
            }
            return false;
        };
        visit_enemies_near(NearQuery{.centre = p.hex, .own = p.side, .radius = whole,
                                     .reach = window_reach(whole), .unseen = unseen,
                                     .seen_until = minute + reveal},
                           look);
    }
}

}  // namespace quarn
