// The company trains and the hourly upkeep: hostile self-refill, who carries the trains, the
// holdings' hour, collection from company holdings, the headcount and resupply near the trains,
// the smoothed consumption rates, the 06:00 meal and the holdings' day, and the diesel warning.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "world/world.h"

namespace quarn {

namespace {

constexpr double kFoodPerManKg = 1.5;  // a day
constexpr double kNeverRunsOut = 1e9;  // days

bool quiet_for(const World& w, int64_t then, int64_t minutes) { return w.minute - then >= minutes; }

// Men a unit counts in the headcount; in 64 bits, since a loaded save may hold a team of any size.
int64_t headcount(const World& w, const Unit& u) {
    if (u.carrier >= 0) return int64_t(u.squad_men) * u.elements_active;
    const Unit* team = w.find_unit(u.team);
    if (team != nullptr && team->alive) {
        return 3 * int64_t(u.elements_active);  // the crews; the men on foot count in their team
    }
    return int64_t(std::lround(double(u.info().men) * double(u.strength) / 100.0));
}

// Points a unit gains from a store towards 100 at `rate` points an hour; takes from `store` and
// counts the issue. Answers the litres or tonnes issued.
double draw(double full_load, float& level, float rate, double& store, double& issued) {
    double amount = double(std::min(100.0f - level, rate)) / 100.0 * full_load;
    if (!(amount > 0.0) || !(store > 0.0)) return 0.0;
    amount = std::min(amount, store);
    store -= amount;
    issued += amount;
    level = float(double(level) + amount / full_load * 100.0);
    return amount;
}

// Hostile units out of the fighting refill themselves.
void hostile_refill(World& w) {
    for (Unit& u : w.units) {
        if (!u.alive || (u.side != Side::Hostile && u.side != Side::Rival) || !u.halted()) continue;
        if (!quiet_for(w, u.last_fired, 60) || !quiet_for(w, u.last_hit, 60)) continue;
        u.ammo = std::min(100.0f, u.ammo + 8.0f);
        u.fuel = std::min(100.0f, u.fuel + 8.0f);
    }
}

// Who carries the trains: an HQ at the full rate, anyone else at half, announced when it takes
// them over. Answers the rate factor of the resupply.
float take_up_trains(World& w, int32_t commander) {
    const Unit* trains = w.find_unit(commander);
    if (trains == nullptr || trains->type == UnitType::HQ) {
        w.derived.trains_holder = -1;
        return 1.0f;
    }
    if (w.derived.trains_holder != commander) {
        w.post_event(EventKind::Supply, commander, true,
                     format("%s has taken over the company trains %s. Units halted near it resupply at %d%% of "
                            "the usual rate.",
                            trains->name.c_str(), w.describe_place(trains->hex).c_str(), 50));
        w.derived.trains_holder = commander;
    }
    return 0.5f;
}

// The company's headcount, and resupply of its units halted near the trains (nullptr none) out
// of the fighting; militia refill their ammunition on their own.
void count_and_resupply(World& w, const Unit* trains, float rate_factor) {
    int64_t personnel = 0;
    for (Unit& u : w.units) {
        if (!u.alive || u.side != Side::Company) continue;
        if (u.militia) {
            u.ammo = std::min(100.0f, u.ammo + 10.0f);
            continue;
        }
        personnel += headcount(w, u);
        if (trains == nullptr || !u.halted()) continue;
        if (!quiet_for(w, u.last_fired, 30) || !quiet_for(w, u.last_hit, 30) ||
            !quiet_for(w, u.last_fired_upon, 30)) {
            continue;
        }
        if (hex_distance(u.hex, trains->hex) > 3) continue;
        const float rate = (u.resting ? 50.0f : 25.0f) * rate_factor;
        const UnitTypeInfo& info = u.info();
        if (draw(double(info.fuel_l), u.fuel, rate, w.stores.diesel_l, w.diesel_issued) > 0.0) {
            u.out_of_fuel_reported = false;
        }
        draw(double(info.ammo_t), u.ammo, rate, w.stores.ammo_t, w.ammo_issued);
    }
    // The counter stops at its largest value rather than wrapping.
    w.stores.personnel = int32_t(std::clamp<int64_t>(personnel, INT32_MIN, INT32_MAX));
}

// The consumption rates follow the hour's issues, and the counts start again.
void smooth_rates(World& w) {
    w.stores.diesel_lph = 0.9 * w.stores.diesel_lph + 0.1 * w.diesel_issued;
    w.stores.ammo_tph = 0.9 * w.stores.ammo_tph + 0.1 * w.ammo_issued;
    w.diesel_issued = 0.0;
    w.ammo_issued = 0.0;
}

// The company eats; without enough food its morale suffers.
void company_meal(World& w) {
    const double meal = double(w.stores.personnel) * kFoodPerManKg;
    if (w.stores.food_kg >= meal) {
        w.stores.food_kg -= meal;
        return;
    }
    w.stores.food_kg = 0.0;
    for (Unit& u : w.units) {
        if (u.alive && u.side == Side::Company && !u.militia) u.morale = std::max(0.0f, u.morale - 10.0f);
    }
    w.post_event(EventKind::Supply, -1, true, "The company is out of food. Morale is falling.");
}

// The holdings' day: held holdings produce into their own stores, loyal towns grow their
// manpower, and the company hears what its own produced.
void holdings_day(World& w) {
    double company_cash = 0.0;
    double company_food = 0.0;
    int32_t company_places = 0;
    for (Holding& h : w.holdings) {
        if (h.owner < 0) continue;
        const HoldingProduction p = w.holding_production(h);
        h.cash += p.cash;
        h.food_kg = std::min(h.food_kg + p.food_kg, std::max(h.food_kg, 10.0 * p.food_kg + 2000.0));
        if (h.kind == HoldingKind::Town && h.loyalty >= 50.0f) {
            const int32_t most = int32_t(double(h.population) * 0.01);
            const int32_t grown = int32_t(double(h.population) * 0.001) + h.manpower;
            h.manpower = std::min(most, grown);
        }
        if (h.company_holds()) {
            company_cash += p.cash;
            company_food += p.food_kg;
            ++company_places;
        }
    }
    if (company_places > 0) {
        w.post_event(EventKind::Holding, -1, false,
                     format("The holdings' day: %.0f DM and %.0f kg of food into their stores (%d place%s). The "
                            "trains collect it when parked there, or a supply route carries it.",
                            company_cash, company_food, int(company_places), plural(company_places)));
    }
}

}  // namespace

double World::days_diesel() const {
    return stores.diesel_lph > 0.000001 ? stores.diesel_l / (stores.diesel_lph * 24.0) : kNeverRunsOut;
}

double World::days_ammo() const {
    return stores.ammo_tph > 0.000001 ? stores.ammo_t / (stores.ammo_tph * 24.0) : kNeverRunsOut;
}

double World::days_food() const {
    if (stores.personnel <= 0) return kNeverRunsOut;
    return stores.food_kg / (double(stores.personnel) * kFoodPerManKg);
}

int32_t World::idle_supply_column(int32_t side) const {
    for (const Unit& u : units) {
        if (u.alive && int32_t(u.side) == side && u.type == UnitType::SupplyCol && u.convoy_route < 0 &&
            u.elements_active > 0) {
            return u.id;
        }
    }
    return -1;
}

bool World::trains_at_holding(int32_t holder, const Holding& h) const {
    const Unit* carrier = find_unit(holder);
    return carrier != nullptr && carrier->halted() && hex_distance(h.centre, carrier->hex) <= std::max(3, h.radius);
}

void World::trains_collect(int32_t holder) {
    for (Holding& h : holdings) {
        if (!h.company_holds() || !trains_at_holding(holder, h)) continue;
        const double diesel = std::min({kTrainsDieselL - stores.diesel_l, h.diesel_l, 10000.0});
        if (diesel > 0.0) {
            h.diesel_l -= diesel;
            stores.diesel_l += diesel;
        }
        const double ammo = std::min({kTrainsAmmoT - stores.ammo_t, h.ammo_t, 10.0});
        if (ammo > 0.0) {
            h.ammo_t -= ammo;
            stores.ammo_t += ammo;
        }
        const double food = std::min({kTrainsFoodKg - stores.food_kg, h.food_kg, 2000.0});
        if (food > 0.0) {
            h.food_kg -= food;
            stores.food_kg += food;
        }
        if (h.cash > 0.0) {
            stores.cash += h.cash;
            h.cash = 0.0;
        }
    }
}

void World::hourly_upkeep() {
    hostile_refill(*this);
    const int32_t commander = company_commander();
    const float rate_factor = take_up_trains(*this, commander);
    update_holdings();
    trains_collect(commander);
    // The holding rules may raise militia, which grows the unit table: look the commander up again.
    count_and_resupply(*this, find_unit(commander), rate_factor);
    smooth_rates(*this);

    const int64_t minute_of_day = ((minute % 1440) + 1440) % 1440;
    if (minute_of_day == 360) {
        company_meal(*this);
        holdings_day(*this);
    }
    if (minute_of_day % 720 == 0 && stores.diesel_l > 0.0 && stores.diesel_l < 3000.0) {
        post_event(EventKind::Supply, -1, true,
                   format("Diesel is running low: %.0f litres left.", stores.diesel_l));
    }
}

}  // namespace quarn
