// Order of battle, objectives and statistics: the game's panels. The rules live with the unit
// views (world/unit_views.h); these methods only put their answers into dictionaries.

#include <string_view>
#include <vector>

#include "quarn_world.h"
#include "quarn_world_values.h"
#include "world/unit_views.h"

namespace godot {

namespace {


// A main force's name, "" when there is none.
String force_name(const quarn::World& w, const quarn::ForceStanding& s) {
    // When find_formation gives null for the standing's formation, the name is an empty String, so
    // callers can always write the name key without checking first.
    const quarn::Formation* f = w.find_formation(s.formation);
    return f != nullptr ? utf8_text(f->name) : String();
}

}  // namespace

// objectives_view works out the derived figures (acting headquarters, force standings, handover
// time, home). This method copies them, together with plain world fields, into one dictionary for
// the objectives panel.
Dictionary QuarnWorld::get_objectives() const {
    const quarn::ObjectivesView v = quarn::objectives_view(world);
    // The acting headquarters id may match no unit. Then acting is null and acting_hq at the key
    // below reads as an empty String.
    const quarn::Unit* acting = world.find_unit(v.acting_hq);
    Dictionary d;
    d["outcome"] = int32_t(world.outcome);
    d["outcome_name"] = String(quarn::outcome_name(world.outcome));
    d["outcome_text"] = utf8_text(world.outcome_text);
    d["kills"] = world.kills;
    d["losses"] = world.losses;
    d["time_minutes"] = world.minute;
    d["hq_alive"] = v.hq_alive;
    d["sandbox"] = world.sandbox;
    d["civilians"] = world.stats.civilian_count;
    d["hostile_ai"] = world.hostile_ai;
    d["acting_hq"] = acting != nullptr ? utf8_text(acting->name) : String();
    d["handover_minutes"] = v.handover_minutes;
    // The own_effective and own_start keys are present only when the view has an own force, so a
    // script must test for them. The enemy and rival keys are always written, even when their name
    // is empty.
    if (v.has_own) {
        d["own_effective"] = v.own.effective;
        d["own_start"] = v.own.start;
    }
    d["enemy_name"] = force_name(world, v.enemy);
    d["enemy_effective"] = v.enemy.effective;
    d["enemy_start"] = v.enemy.start;
    // three_way is worked out from the scenario kind, not read from a stored flag.
    d["three_way"] = world.scenario == quarn::ScenarioKind::ThreeWay;
    d["rival_name"] = force_name(world, v.rival);
    d["rival_effective"] = v.rival.effective;
    d["rival_start"] = v.rival.start;
    // rival_from is written only when the rival standing names a formation, that is, when its
    // index is zero or above.
    if (v.rival.formation >= 0) d["rival_from"] = utf8_text(v.rival_from);
    d["home"] = utf8_text(v.home);
    return d;
}

// order_of_battle fills the entries. The output array keeps their order, one dictionary per entry.
Array QuarnWorld::get_oob() const {
    std::vector<quarn::OobEntry> entries;
    quarn::order_of_battle(world, entries);
    Array out;
    for (const quarn::OobEntry& e : entries) {
        // e.unit and e.formation are used directly as vector indexes here, so order_of_battle must
        // give indexes that lie within world.units and world.formations.
        const quarn::Unit& u = world.units[size_t(e.unit)];
        // A group or holding id that finds nothing gives null. The matching name and colour keys
        // are then left out instead of written empty.
        const quarn::Group* group = world.find_group(e.group);
        const quarn::Holding* holding = world.find_holding(e.holding);
        Dictionary d;
        d["id"] = u.id;
        d["name"] = utf8_text(u.name);
        d["type"] = int32_t(u.type);
        d["type_name"] = String(u.type_name());
        d["equipment"] = utf8_text(u.equipment);
        d["formation_id"] = e.formation;
        d["formation"] = utf8_text(world.formations[size_t(e.formation)].name);
        // alive comes from the entry's present flag, as order_of_battle reports it, not from a
        // field of the unit.
        d["alive"] = e.present;
        d["embarked"] = u.aboard;
        d["militia"] = u.militia;
        if (holding != nullptr) d["holding_name"] = utf8_text(holding->name);
        d["parent"] = e.parent;
        d["role"] = String(quarn::oob_role_text(e.role));
        d["group_id"] = e.group;
        if (group != nullptr) {
            d["group_name"] = utf8_text(group->name);
            d["group_color"] = int32_t(group->color);
        }
        // elements and strength come from the entry. elements_max and morale come from the unit
        // itself.
        d["elements"] = e.elements;
        d["elements_max"] = u.elements_max;
        d["strength"] = e.strength;
        d["morale"] = u.morale;
        d["status"] = String(e.status);
        d["pending"] = e.pending;
        d["link"] = e.link;
        out.push_back(d);
    }
    return out;
}

Dictionary QuarnWorld::get_stats() const {
    const quarn::WorldStats& s = world.stats;
    const quarn::CompanyStores& stores = world.stores;
    const quarn::StatsCounts counts = quarn::stats_counts(world);
    Dictionary d;
    d["avg_tick_us"] = s.avg_tick_us;
    d["max_tick_us"] = s.max_tick_us;
    d["hot"] = s.hot;
    d["warm"] = s.warm;
    d["cold"] = s.cold;
    d["alive"] = s.alive;
    d["ticks"] = int64_t(s.ticks);
    d["los_checks"] = s.los_checks;
    d["diesel_l"] = stores.diesel_l;
    d["ammo_t"] = stores.ammo_t;
    d["food_kg"] = stores.food_kg;
    d["personnel"] = stores.personnel;
    d["cash"] = stores.cash;
    d["replacements"] = stores.replacements;
    d["days_diesel"] = world.days_diesel();
    d["days_ammo"] = world.days_ammo();
    d["days_food"] = world.days_food();
    d["diesel_lph"] = stores.diesel_lph;
    d["ammo_tph"] = stores.ammo_tph;
    d["holdings_owned"] = counts.holdings_owned;
    d["trucks"] = counts.trucks;
    d["routes_active"] = counts.routes_active;
    d["units_total"] = counts.units_total;
    return d;
}

}  // namespace godot
