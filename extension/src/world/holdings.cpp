// Holdings: the towns and sites of a new scenario, which holding a hex lies in, who stands in a
// holding, its production, levies, militia, changes of hands and the hourly rules.

#include <algorithm>
#include <cstdlib>

#include "map/random.h"
#include "world/world.h"

namespace quarn {

const char* holding_kind_name(uint8_t kind) {
    static const char* const names[4] = {"Town", "Farm collective", "Fuel depot", "Ammo dump"};
    // Kinds above 3 fall back to the first name, so a bad value never indexes past the table.
    return kind <= 3 ? names[kind] : names[0];
}

const char* resource_name(uint8_t kind) {
    static const char* const names[4] = {"food", "fuel", "cash", "men"};
    return kind <= 3 ? names[kind] : names[0];
}

namespace {

bool is_depot(const Holding& h) { return h.kind == HoldingKind::FuelDepot || h.kind == HoldingKind::AmmoDump; }

// A unit of a side in 0..2 counts toward that side's presence.
bool is_side(int32_t side) { return side >= 0 && side < kSides; }

}  // namespace

// Amounts scale with population or manpower. For a town of 3000: fuel 1500 L at 10 loyalty, cash
// 6000 DM at 15, and food 300 kg at 10. A farm collective of 3000 gives 1500 kg of food.
LevyTerms levy_terms(const Holding& h, uint8_t kind) {
    const bool farm = h.kind == HoldingKind::FarmCollective;
    const double population = double(h.population);
    LevyTerms t;
    switch (kind) {
        case uint8_t(Resource::Fuel):
            // Only a town gives fuel or cash; a farm collective and the depots read as not
            // possible.
            t.possible = h.kind == HoldingKind::Town;
            t.amount = population * 0.5;
            t.loyalty_cost = 10;
            break;
        case uint8_t(Resource::Cash):
            t.possible = h.kind == HoldingKind::Town;
            t.amount = population * 2.0;
            t.loyalty_cost = 15;
            break;
        case uint8_t(Resource::Men):
            // A farm collective gives men as a town does: only depots have nobody to levy.
            t.possible = !is_depot(h) && h.manpower >= 1;
            t.amount = double(h.manpower);
            t.loyalty_cost = 15;
            break;
        // Food, and any kind above 3, is possible anywhere except a depot.
        default:
            t.possible = !is_depot(h);
            t.amount = population * (farm ? 0.5 : 0.1);
            t.loyalty_cost = 10;
            break;
    }
    return t;
}

int32_t World::add_holding(std::vector<uint8_t>& taken, int32_t settlement, HoldingKind kind, int8_t owner,
                           float loyalty) {
    // An out-of-range settlement adds nothing and leaves `taken` untouched.
    if (settlement < 0 || size_t(settlement) >= map.settlements.size()) return -1;
    const Settlement& s = map.settlements[size_t(settlement)];
    Holding h;
    h.settlement = settlement;
    h.name = s.name;
    h.centre = s.hex;
    // A settlement radius of 0 or less is raised to 1, so every holding covers at least its
    // neighbours.
    h.radius = s.radius > 0 ? s.radius : 1;
    h.kind = kind;
    h.owner = owner;
    h.owner_seen = owner;
    h.loyalty = loyalty;
    h.population = s.population;
    // A company holding starts with 0.5% of its people willing to serve, any other with 0.2%. A
    // population of 20000 gives 100 or 40 men.
    h.manpower = int32_t(double(s.population) * (owner == kCompanyOwner ? 0.005 : 0.002));
    switch (kind) {
        case HoldingKind::FuelDepot: h.diesel_l = 40000.0; break;
        case HoldingKind::AmmoDump: h.ammo_t = 60.0; break;
        case HoldingKind::FarmCollective: h.food_kg = 2000.0; break;
        // A town starts with one litre of diesel per inhabitant; each other kind starts with its
        // own fixed store.
        case HoldingKind::Town: h.diesel_l = double(s.population); break;
    }
    // Marking the settlement taken stops later site picks from choosing it again.
    if (size_t(settlement) < taken.size()) taken[size_t(settlement)] = 1;
    holdings.push_back(std::move(h));
    return int32_t(holdings.size() - 1);
}

int32_t World::pick_holding_site(const std::vector<uint8_t>& taken, HexCoord centre, int32_t min_distance,
                                 int32_t max_distance, bool need_rail, bool need_fields) const {
    // Among untaken settlements of 1000 to 4999 people inside the distance band, the one nearest
    // the middle wins. With a band of 30..100 the middle is 65, so distance 60 (gap 5) beats
    // distance 72 (gap 7).
    const int32_t middle = (min_distance + max_distance) / 2;
    int32_t best = -1;
    int64_t best_gap = 0;
    for (size_t i = 0; i < map.settlements.size(); ++i) {
        const Settlement& s = map.settlements[i];
        if (i < taken.size() && taken[i] != 0) continue;
        if (s.population < 1000 || s.population > 4999) continue;
        const int32_t d = hex_distance(centre, s.hex);
        if (d < min_distance || d > max_distance) continue;
        if (!same_region(centre, s.hex)) continue;  // also keeps the cell reads below on the map
        const MapCell& cell = map.cell(s.hex);
        if (need_rail && !cell.has(kFlagRail)) continue;
        if (need_fields) {
            // A fields site needs farmland on its own hex or on any of its six neighbours.
            // Neighbours off the map are skipped through in_bounds.
            bool fields = cell.terrain == uint8_t(TerrainClass::Farmland);
            for (int dir = 0; dir < 6 && !fields; ++dir) {
                const HexCoord n = hex_neighbour(s.hex, dir);
                fields = map.in_bounds(n) && map.cell(n).terrain == uint8_t(TerrainClass::Farmland);
            }
            if (!fields) continue;
        }
        const int64_t gap = std::llabs(int64_t(d) - middle);
        // A strict comparison keeps the earlier settlement on an equal gap, so ties go to the
        // lower index.
        if (best < 0 || gap < best_gap) {
            best = int32_t(i);
            best_gap = gap;
        }
    }
    return best;
}

void World::place_holdings() {
    holdings.clear();
    supply_routes.clear();
    // Without a valid home settlement there are no holdings and no routes at all. The route table
    // is cleared because routes refer to holdings by index.
    if (map.settlements.empty() || home_settlement < 0 || size_t(home_settlement) >= map.settlements.size()) return;
    std::vector<uint8_t> taken(map.settlements.size(), 0);
    const HexCoord home = map.settlements[size_t(home_settlement)].hex;
    // The home town is always holding 0, held by the company at loyalty 50.
    add_holding(taken, home_settlement, HoldingKind::Town, 0, 50.0f);

    for (size_t i = 0; i < map.settlements.size(); ++i) {
        const Settlement& s = map.settlements[i];
        // Towns of 5000 or more within 240 hexes and in the home region start independent. The
        // size floor keeps them apart from the 1000..4999 sites picked below.
        if (int32_t(i) == home_settlement || s.population < 5000) continue;
        if (hex_distance(home, s.hex) > 240 || !same_region(s.hex, home)) continue;
        add_holding(taken, int32_t(i), HoldingKind::Town, -1, 30.0f);
    }

    // A railway site first, then any; the dump only beside a depot.
    const auto depot_site = [&] {
        const int32_t on_rail = pick_holding_site(taken, home, 30, 100, true, false);
        return on_rail >= 0 ? on_rail : pick_holding_site(taken, home, 30, 100, false, false);
    };
    const int32_t depot = depot_site();
    if (depot >= 0) {
        add_holding(taken, depot, HoldingKind::FuelDepot, -1, 30.0f);
        // The depot is already marked taken, so this second search returns a different settlement,
        // or -1. No dump is placed without a depot.
        const int32_t dump = depot_site();
        if (dump >= 0) add_holding(taken, dump, HoldingKind::AmmoDump, -1, 30.0f);
    }

    // Up to four farm collectives are added, in the 8..120 band; the first failed search ends the
    // loop.
    for (int n = 0; n < 4; ++n) {
        const int32_t farm = pick_holding_site(taken, home, 8, 120, false, true);
        if (farm < 0) break;
        add_holding(taken, farm, HoldingKind::FarmCollective, -1, 30.0f);
    }
}

// The result is the holding whose centre is nearest among those whose radius reaches the hex. Ties
// go to the lower index, and -1 means no holding covers it.
int32_t World::holding_at(HexCoord hex) const {
    int32_t best = -1;
    int32_t best_distance = 0;
    for (size_t i = 0; i < holdings.size(); ++i) {
        const int32_t d = hex_distance(holdings[i].centre, hex);
        if (d > holdings[i].radius) continue;
        if (best < 0 || d < best_distance) {
            best = int32_t(i);
            best_distance = d;
        }
    }
    return best;
}

int32_t World::units_in_holding(const Holding& h, int32_t side) const {
    // The search reaches one ring beyond the holding's radius.
    return count_units_near(h.centre, h.radius + 1, side, h);
}

bool World::halted_unit_in_holding(const Holding& h, int32_t side) const {
    return halted_unit_near(h.centre, h.radius + 1, side, h);
}

HoldingProduction World::holding_production(const Holding& h) const {
    HoldingProduction p;
    // An independent holding yields nothing. Otherwise yield scales with loyalty / 100: a town of
    // 4000 at loyalty 50 gives 1000 DM and 40 kg food, and a farm collective at 50 gives 200 kg.
    // Depots give nothing.
    if (h.owner < 0) return p;
    const double l = double(h.loyalty) / 100.0;
    if (h.kind == HoldingKind::Town) {
        p.cash = 0.5 * double(h.population) * l;
        p.food_kg = 0.02 * double(h.population) * l;
    } else if (h.kind == HoldingKind::FarmCollective) {
        p.food_kg = 400.0 * l;
    }
    return p;
}

int32_t World::militia_max(const Holding& h) const {
    if (h.kind != HoldingKind::Town) return 0;
    // One squad per 2000 people, capped at 6 from 12000 up: a town of 7000 gets 3, and one under
    // 2000 gets 0. Only towns raise militia.
    return h.population >= 12000 ? 6 : h.population / 2000;
}

int32_t World::militia_squads(const Holding& h) const {
    const Unit* m = find_unit(h.militia_unit);
    return m != nullptr && m->alive ? m->elements_active : 0;
}

bool World::raise_militia(int32_t hid) {
    Holding* found = find_holding(hid);
    if (found == nullptr) return false;
    Holding& h = *found;
    Unit* militia = find_unit(h.militia_unit);
    // A live militia grows by one squad and its strength is recomputed. With 2 of 3 squads active
    // it becomes 3 of 4, strength 75.
    if (militia != nullptr && militia->alive) {
        Unit& m = *militia;
        m.elements_max += 1;
        m.elements_active += 1;
        m.strength = 100.0f * float(m.elements_active) / float(m.elements_max);
        m.equipment = format("%d squads of %d militia, rifles", int(m.elements_max), int(kMilitiaSquadMen));
        return true;
    }
    int32_t formation = -1;
    // The new unit joins the first formation of the holding's owner side. An independent owner of
    // -1 matches none, so nothing is raised.
    for (size_t i = 0; i < formations.size() && formation < 0; ++i) {
        if (int32_t(formations[i].side) == h.owner) formation = int32_t(i);
    }
    // No force of the owner's side to hold the unit: nothing is raised.
    if (formation < 0) return false;
    Formation& f = formations[size_t(formation)];
    // The new id is the table size before the push, so it is the index the unit lands at.
    const int32_t id = int32_t(units.size());
    Unit u = new_unit(id, formation, int32_t(f.members.size()), Side(uint8_t(h.owner)), UnitType::RiflePlt,
                      h.name + " Militia", format("1 squad of %d militia, rifles", int(kMilitiaSquadMen)), h.centre);
    u.elements_max = 1;
    u.elements_active = 1;
    u.morale = 55.0f;
    u.readiness = 60.0f;
    u.standoff_setting = 0;
    u.roe = Roe::FireAtWill;
    u.break_contact = BreakContact::Never;
    u.militia = true;
    u.squad_men = kMilitiaSquadMen;
    u.holding = hid;
    u.ai_next = int64_t(random_below(rng, 31));
    f.members.push_back(id);
    units.push_back(std::move(u));
    h.militia_unit = id;
    // The unit is put in its bucket only after it is in the table under that id.
    bucket_add(id);
    return true;
}

namespace {

// A company town that can raise militia at all: only there is training switched, on or off.
bool trains_militia(const World& w, const Holding& h) {
    return h.company_holds() && h.kind == HoldingKind::Town && w.militia_max(h) > 0;
}

// Below this loyalty a town will not train: switching on is refused and the hourly run stops it.
constexpr float kTrainingMinLoyalty = 25.0f;

// Training may be switched on: a loyal enough company town that can raise militia. At the cap it is
// still accepted (and announced); the next hourly run stops it with the cap's own message.
bool training_may_start(const World& w, const Holding& h) {
    return trains_militia(w, h) && h.loyalty >= kTrainingMinLoyalty;
}

}  // namespace

bool World::training_allowed(const Holding& h) const {
    // The cap check makes the panel's can_train false at the cap, while set_training still accepts
    // switching on.
    return training_may_start(*this, h) && militia_squads(h) < militia_max(h);
}

bool World::set_training(int32_t hid, bool on) {
    Holding* found = find_holding(hid);
    if (found == nullptr) return false;
    Holding& h = *found;
    // Switching off works in any company town able to raise militia, whatever its loyalty.
    if (!trains_militia(*this, h)) return false;
    if (!on) {
        h.training = false;
        return true;
    }
    if (!training_may_start(*this, h)) return false;
    // The announcement is posted only on the change from off to on; switching on again returns
    // true quietly.
    if (!h.training) {
        h.training = true;
        post_event(EventKind::Holding, -1, false,
                   format("%s is raising militia: a squad of %d every %d days, up to %d squads.", h.name.c_str(),
                          int(kMilitiaSquadMen), int(kMilitiaTrainingDays), int(militia_max(h))));
    }
    return true;
}

// The empty string means success; any other result is the reason for refusal. The checks run in a
// fixed order: holding, owner, depot, halted unit, timer, terms.
std::string World::levy(int32_t hid, int32_t kind) {
    Holding* found = find_holding(hid);
    if (found == nullptr || kind < 0 || kind >= kResources) return "no such holding";
    Holding& h = *found;
    if (!h.company_holds()) return "the company does not hold " + h.name;
    if (is_depot(h)) return "nothing to requisition at a depot: its stores are already yours";
    if (!halted_unit_in_holding(h, int32_t(Side::Company))) return "a unit of the company must be halted in " + h.name + " to requisition";
    const size_t k = size_t(kind);
    if (minute < h.next_levy[k]) {
        // The hours are rounded up: with the timer at minute 2000 and the clock at 1000, (1000 +
        // 59) / 60 = 17 h.
        return format("%s was requisitioned for %s less than a day ago (again in %lld h)", h.name.c_str(),
                      resource_name(uint8_t(kind)), (long long)((h.next_levy[k] - minute + 59) / 60));
    }
    const LevyTerms terms = levy_terms(h, uint8_t(kind));
    if (!terms.possible) {
        // Depots were refused above, so what is left depends on the kind alone.
        if (kind == int32_t(Resource::Cash)) return "a farm collective has no cash to speak of";
        if (kind == int32_t(Resource::Men)) return "nobody in " + h.name + " is willing to serve right now";
        return "a farm collective has no fuel to spare";
    }
    // Each kind has its own timer; levying food does not delay a levy of cash.
    h.next_levy[k] = minute + 1440;
    static const char* const unit_words[kResources] = {"kg of food", "L of fuel", "DM", "men"};
    const char* destination = " go into the holding's stores";
    switch (Resource(kind)) {
        case Resource::Food: h.food_kg += terms.amount; break;
        case Resource::Fuel: h.diesel_l += terms.amount; break;
        case Resource::Cash: h.cash += terms.amount; break;
        case Resource::Men:
            // All willing men leave at once, the same count the terms reported, so manpower starts
            // again from 0.
            stores.replacements += h.manpower;
            h.manpower = 0;
            destination = " join the company's replacements";
            break;
    }
    // Loyalty is floored at 0: a loyalty of 12 levied for cash at a cost of 15 ends at 0.
    h.loyalty = std::max(0.0f, h.loyalty - float(terms.loyalty_cost));
    post_event(EventKind::Holding, -1, false,
               format("Requisition in %s: %.0f %s%s. Loyalty falls to %.0f.", h.name.c_str(), terms.amount,
                      unit_words[k], destination, double(h.loyalty)));
    return "";
}

void World::hand_over_holding(int32_t hid, int8_t new_owner) {
    Holding* found = find_holding(hid);
    if (found == nullptr) return;
    Holding& h = *found;
    const int8_t old_owner = h.owner;
    h.owner = new_owner;
    h.contested_since = -1;
    // Every change of hands resets the contest and training and sets loyalty to 20 and the capture
    // minute, whoever the new owner is.
    h.loyalty = 20.0f;
    h.captured_at = minute;
    h.training = false;
    h.training_progress = 0.0f;
    const Unit* militia = find_unit(h.militia_unit);
    // Only a dead or missing militia is unlinked; a live one stays recorded on the holding.
    if (militia == nullptr || !militia->alive) h.militia_unit = -1;

    std::string list;
    if (h.diesel_l >= 1.0) list += format(" %.0f L diesel", h.diesel_l);
    if (h.ammo_t >= 0.1) list += format(" %.1f t ammunition", h.ammo_t);
    if (h.food_kg >= 1.0) list += format(" %.0f kg food", h.food_kg);
    if (h.cash >= 1.0) list += format(" %.0f DM", h.cash);

    // owner_seen is set here only when the company gains or loses the holding. A change between
    // other sides is left to sight_holding.
    if (new_owner == kCompanyOwner) {
        h.owner_seen = kCompanyOwner;
        const std::string stores_found = list.empty() ? std::string() : " Stores found:" + list + ".";
        post_event(EventKind::Holding, -1, true,
                   format("Company Quarn takes %s (%s, pop. %d).%s Loyalty %.0f: taken, not won over.",
                          h.name.c_str(), holding_kind_name(uint8_t(h.kind)), int(h.population), stores_found.c_str(),
                          double(h.loyalty)));
    } else if (old_owner == kCompanyOwner) {
        h.owner_seen = new_owner;
        const std::string lost = list.empty() ? std::string() : " Lost with it:" + list + ".";
        post_event(EventKind::Holding, -1, true,
                   format("%s has been taken by %s forces.%s", h.name.c_str(), side_noun(*this, Side(uint8_t(new_owner))),
                          lost.c_str()));
        // Their convoys come home through the convoy phase.
        for (SupplyRoute& r : supply_routes) {
            // Only active routes that are not deleted and start or end here are switched off.
            if (r.active && !r.deleted && (r.source == hid || r.dest == hid)) r.active = false;
        }
    }
}

namespace {

// Fighting: a live unit in the holding fired or was hit within the hour.
bool fighting_in(const World& w, const Holding& h) {
    bool fighting = false;
    // Units are gathered one ring past the radius, but only those inside the radius count. A shot
    // fired or a hit taken in the last 59 minutes makes it fighting.
    w.visit_buckets(h.centre, window_reach(h.radius + 1), [&](const Unit& u) {
        fighting = u.alive && hex_distance(h.centre, u.hex) <= h.radius &&
                   (w.minute - u.last_hit < 60 || w.minute - u.last_fired < 60);
        return fighting;
    });
    return fighting;
}

// Contest: one foreign side alone in the holding for two hours takes it; anything else ends the
// contest.
void contest_holding(World& w, int32_t hid, Holding& h, const std::array<int32_t, kSides>& present) {
    int32_t sides_present = 0;
    int32_t alone = -1;
    for (int32_t side = 0; side < kSides; ++side) {
        if (present[size_t(side)] > 0) {
            ++sides_present;
            alone = side;
        }
    }
    // The clock runs only while exactly one side is present and that side is not the owner. An
    // independent owner of -1 matches no side, so any single side can take it.
    if (sides_present == 1 && alone != h.owner) {
        if (h.contested_since < 0) h.contested_since = w.minute;
        // Two hours alone hands the holding over: a side alone since minute 300 takes it at minute
        // 420.
        if (w.minute - h.contested_since >= 120) w.hand_over_holding(hid, int8_t(alone));
    } else {
        h.contested_since = -1;
    }
}

// Sighting: the company knows who holds a place its units stand near.
void sight_holding(const World& w, Holding& h) {
    // A company unit within 20 hexes refreshes owner_seen to the true owner. Otherwise the last
    // seen owner stays, however stale.
    if (h.company_holds()) {
        h.owner_seen = kCompanyOwner;
        return;
    }
    bool company_near = false;
    w.visit_buckets(h.centre, window_reach(20), [&](const Unit& u) {
        company_near = u.alive && u.side == Side::Company && hex_distance(h.centre, u.hex) <= 20;
        return company_near;
    });
    if (company_near) h.owner_seen = h.owner;
}

// Loyalty of a held holding: the owner's presence (`k` units) wins it over, a threat to an
// empty holding and fighting cost it.
void update_loyalty(const World& w, Holding& h, int32_t k, bool fighting) {
    bool threatened = false;
    // The threat scan runs only when none of the owner's units are present; supply columns never
    // count as a threat.
    if (k == 0) {
        w.visit_buckets(h.centre, window_reach(10), [&](const Unit& u) {
            threatened = u.alive && int32_t(u.side) != h.owner && u.type != UnitType::SupplyCol &&
                         hex_distance(h.centre, u.hex) <= 10;
            return threatened;
        });
    }
    float loyalty = h.loyalty;
    // A militia lets two or more of the owner's units add 0.1 per run. Without militia, any
    // presence adds 0.05. A threat to an empty holding costs 0.3, and fighting costs a further 2.
    if (w.militia_squads(h) > 0) {
        if (k >= 2) {
            loyalty += 0.1f;
        } else if (k == 1) {
            loyalty += 0.05f;
        } else if (threatened) {
            loyalty -= 0.3f;
        }
    } else if (k >= 1) {
        loyalty += 0.05f;
    } else if (threatened) {
        loyalty -= 0.3f;
    }
    if (fighting) loyalty -= 2.0f;
    h.loyalty = std::clamp(loyalty, 0.0f, 100.0f);
}

// An hour of militia raising in a company town with training on: it stops at the cap or when
// loyalty has fallen, and a squad is ready every kMilitiaTrainingDays while men are willing.
void train_militia(World& w, int32_t hid, Holding& h) {
    const int32_t squads = w.militia_squads(h);
    const int32_t cap = w.militia_max(h);
    // Reaching the cap and low loyalty both switch training off and clear progress, each with its
    // own message.
    if (squads >= cap) {
        h.training = false;
        h.training_progress = 0.0f;
        w.post_event(EventKind::Holding, h.militia_unit >= 0 ? h.militia_unit : -1, false,
                     format("%s has all the militia it can raise: %d squads.", h.name.c_str(), int(squads)));
    } else if (h.loyalty < kTrainingMinLoyalty) {
        h.training = false;
        h.training_progress = 0.0f;
        w.post_event(EventKind::Holding, -1, true,
                     format("%s stops raising militia: loyalty has fallen under 25.", h.name.c_str()));
    } else if (h.manpower >= kMilitiaSquadMen) {
        // Each run adds 1/48, so a squad is ready after 48 runs, the 2 days of training.
        h.training_progress += 1.0f / float(kMilitiaTrainingDays * 24);
        if (h.training_progress < 1.0f) return;
        h.training_progress -= 1.0f;
        // Raising appends to the unit table only, so `h` stays valid.
        if (w.raise_militia(hid)) {
            h.manpower -= kMilitiaSquadMen;
            w.post_event(EventKind::Holding, h.militia_unit, false,
                         format("%s: a militia squad of %d is ready (%d of %d).", h.name.c_str(),
                                int(kMilitiaSquadMen), int(w.militia_squads(h)), int(cap)));
        }
    }
}

}  // namespace

void World::update_holdings() {
    for (size_t i = 0; i < holdings.size(); ++i) {
        const int32_t hid = int32_t(i);
        Holding& h = holdings[i];
        // Counts are taken before the contest, so a handover in this run uses the presence seen at
        // its start.
        std::array<int32_t, kSides> present{};
        for (int32_t side = 0; side < kSides; ++side) present[size_t(side)] = units_in_holding(h, side);
        const bool fighting = fighting_in(*this, h);
        if (fighting) h.last_fighting = minute;
        contest_holding(*this, hid, h, present);
        sight_holding(*this, h);
        if (!is_side(h.owner)) continue;  // an independent holding is done here
        // Sighting and loyalty use the owner after any handover, so a newly taken holding's
        // loyalty of 20 is adjusted in the same run.
        update_loyalty(*this, h, present[size_t(h.owner)], fighting);
        if (h.company_holds() && h.training) train_militia(*this, hid, h);
    }
}

}  // namespace quarn
