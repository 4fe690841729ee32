// Outcome: every fifth minute outside the sandbox, whether the company has won or lost, and the
// breaking of the enemy's main forces. It only records and announces; the game may go on after it.

#include "world/world.h"

namespace quarn {

namespace {

// The company stops being a fighting force at this many effective units or fewer.
constexpr int32_t kDefeatEffective = 2;

bool company_hq_alive(const World& w) {
    for (const Unit& u : w.units) {
        if (u.alive && u.side == Side::Company && u.type == UnitType::HQ) return true;
    }
    return false;
}

// A force that started without an effective unit can never break.
bool broken(const World& w, int32_t formation) {
    return w.formations[size_t(formation)].start_effective >= 1 && w.effective_count(formation) == 0;
}

// Records the result and its text and posts the text with the pause flag.
void decide_outcome(World& w, Outcome result, std::string text) {
    w.outcome = result;
    w.outcome_text = std::move(text);
    w.post_event(EventKind::Info, -1, true, w.outcome_text);
}

// Victory and the announcements of broken main forces in the three-way scenario.
void check_three_way_outcome(World& w) {
    const std::vector<int32_t> mains = w.main_formations();
    std::vector<int32_t> in_field;
    std::vector<int32_t> broken_now;
    for (int32_t f : mains) {
        if (!broken(w, f)) {
            in_field.push_back(f);
        } else if (!w.formations[size_t(f)].broken_announced) {
            broken_now.push_back(f);
        }
        // A force announced before and still broken is neither in the field nor news.
    }
    for (int32_t f : broken_now) w.formations[size_t(f)].broken_announced = true;

    if (!mains.empty() && in_field.empty()) {
        // The last break is told by the victory text alone.
        decide_outcome(w, Outcome::Victory,
                       "The 7th Guards Remnant and Torvesk's Free Corps are both broken. Company Quarn holds the field.");
        return;
    }
    for (int32_t f : broken_now) {
        w.post_event(EventKind::Info, -1, true,
                     format("%s is broken. %s is still in the field.", w.formations[size_t(f)].name.c_str(),
                            w.formations[size_t(in_field.front())].name.c_str()));
    }
}

}  // namespace

void World::check_outcome() {
    if (outcome != Outcome::Ongoing || formations.empty()) return;

    // Defeat is tested first: when the company and the last enemy force fall together, the game is lost.
    if (effective_count(kCompanyFormation) <= kDefeatEffective) {
        decide_outcome(*this, Outcome::Defeat,
                       company_hq_alive(*this) ? "Company Quarn is no longer combat effective."
                                               : "Company Quarn is no longer combat effective, and its HQ is gone.");
        return;
    }

    if (scenario == ScenarioKind::ThreeWay) {
        check_three_way_outcome(*this);
        return;
    }

    // Armed bands are never main, so only the enemy remnant decides this scenario.
    const int32_t enemy = first_main_formation();
    if (enemy < 0 || !broken(*this, enemy)) return;
    decide_outcome(*this, Outcome::Victory,
                   format("%s is broken. The contract is fulfilled.", formations[size_t(enemy)].name.c_str()));
}

}  // namespace quarn
