/*
 * Holds the unit type table, the gun and APC catalogues, and the unit values derived from them,
 * and creates units on the map. A unit's equipment text drives most of it: new_unit counts
 * elements from its leading number, while weapon_range and fire_weight look up its gun through
 * find_gun. find_gun and find_apc answer the first catalogue row that appears in the text as a
 * whole word. add_unit places each new unit on free land near the asked hex, using a `taken` list
 * the caller keeps across calls, and then appends it to both its formation and the unit table.
 */
#include "world/unit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "map/random.h"
#include "world/world.h"

namespace quarn {

// A row's place is the type number it describes; unit_type_info and default_elements use the same
// numbering.
const UnitTypeInfo unit_type_table[kUnitTypes] = {
    // name, mobility, spot, weapon, firepower, anti-armour, armoured, indirect, cycle,
    // fuel/hex, fuel L, ammo t, men, shots/element, ammo/shot
    {"HQ", kWheeled, 8, 2, 1.0f, 0.1f, false, false, 3, 0.1f, 600.0f, 0.4f, 25, 1, 0.0f},
    {"Tank Plt", kTracked, 8, 5, 9.0f, 1.0f, true, false, 1, 0.15f, 4000.0f, 6.0f, 16, 2, 2.5f},
    {"Mech Plt", kTracked, 8, 4, 6.0f, 0.8f, true, false, 3, 0.12f, 1800.0f, 3.0f, 30, 1, 0.0f},
    {"Rifle Plt", kOnFoot, 6, 2, 4.0f, 0.5f, false, false, 3, 0.0f, 0.0f, 1.0f, 35, 1, 0.0f},
    {"Recon Sect", kWheeled, 14, 3, 2.5f, 0.25f, false, false, 3, 0.08f, 500.0f, 0.5f, 15, 1, 0.0f},
    {"Arty Bty", kTracked, 6, 30, 12.0f, 0.6f, false, true, 4, 0.12f, 2400.0f, 18.0f, 30, 1, 0.0f},
    {"Supply Col", kWheeled, 6, 1, 0.5f, 0.05f, false, false, 3, 0.08f, 1800.0f, 0.2f, 12, 1, 0.0f},
};

const UnitTypeInfo& unit_type_info(uint8_t type) {
    // Any number past the table reads row 0, the HQ row, so a bad type from a save still gets
    // values.
    return unit_type_table[type < kUnitTypes ? type : 0];
}

int32_t default_elements(uint8_t type) {
    static constexpr int32_t kDefaults[kUnitTypes] = {2, 3, 3, 3, 2, 6, 6};
    return type < kUnitTypes ? kDefaults[type] : 2;
}

const GunInfo gun_catalogue[kGunCount] = {
    {"2S1", "122 mm SP howitzer 2S1", 15.3f},
    {"D-30", "122 mm howitzer D-30", 15.4f},
    {"D-30A", "122 mm howitzer D-30A", 15.4f},
    {"M-30", "122 mm howitzer M-30", 11.8f},
    {"M1938", "122 mm howitzer M-30", 11.8f},
    {"2S3", "152 mm SP howitzer 2S3", 18.5f},
    {"D-20", "152 mm gun-howitzer D-20", 17.4f},
    {"ML-20", "152 mm gun-howitzer ML-20", 17.2f},
    {"D-1", "152 mm howitzer D-1", 12.4f},
    {"DANA", "152 mm SP howitzer vz. 77 DANA", 18.7f},
    {"2S19", "152 mm SP howitzer 2S19", 24.7f},
    {"2A65", "152 mm howitzer 2A65", 24.7f},
    {"2S5", "152 mm SP gun 2S5", 27.0f},
    {"2A36", "152 mm gun 2A36", 27.0f},
    {"2S7", "203 mm SP gun 2S7", 37.5f},
    {"BM-21", "122 mm MRL BM-21", 20.4f},
    {"RM-70", "122 mm MRL RM-70", 20.4f},
    {"BM-27", "220 mm MRL BM-27", 35.0f},
    {"2S9", "120 mm SP gun-mortar 2S9", 8.8f},
    {"2S4", "240 mm SP mortar 2S4", 9.6f},
    {"2S12", "120 mm mortar 2S12", 7.1f},
    {"2B11", "120 mm mortar 2B11", 7.1f},
    {"M-1943", "120 mm mortar M-1943", 5.7f},
    {"PM-43", "120 mm mortar M-1943", 5.7f},
    {"2B9", "82 mm automatic mortar 2B9", 4.3f},
    {"2B14", "82 mm mortar 2B14", 4.3f},
    {"M-37", "82 mm mortar M-37", 3.0f},
    {"M109", "155 mm SP howitzer M109", 14.6f},
    {"M109A1", "155 mm SP howitzer M109A1", 18.1f},
    {"M109A2", "155 mm SP howitzer M109A2", 18.1f},
    {"M109A3", "155 mm SP howitzer M109A3", 18.1f},
    {"M110", "203 mm SP howitzer M110", 16.8f},
    {"M110A2", "203 mm SP howitzer M110A2", 22.9f},
    {"M198", "155 mm howitzer M198", 18.1f},
    {"M114", "155 mm howitzer M114", 14.6f},
    {"FH-70", "155 mm howitzer FH-70", 24.0f},
    {"FH70", "155 mm howitzer FH-70", 24.0f},
    {"M101", "105 mm howitzer M101", 11.3f},
    {"M102", "105 mm howitzer M102", 11.5f},
    {"L118", "105 mm light gun L118", 17.2f},
    {"M270", "227 mm MLRS M270", 32.0f},
    {"MLRS", "227 mm MLRS M270", 32.0f},
    {"LARS", "110 mm MRL LARS", 14.0f},
    {"L16", "81 mm mortar L16", 5.7f},
    {"M252", "81 mm mortar M252", 5.6f},
    {"M29", "81 mm mortar M29", 4.6f},
    {"M30", "107 mm mortar M30", 6.8f},
};

// Whole-word matching keeps near names apart: in "M113A1 carrier", the row "M113" matches at the
// start but is followed by 'A', so the search goes on to "M113A1".
const ApcInfo apc_catalogue[kApcCount] = {
    {"BMP-1", 8},    {"BMP-2", 7},    {"BMP-3", 7},   {"BTR-50", 20},  {"BTR-50PK", 20},
    {"BTR-60", 8},   {"BTR-60PB", 8}, {"BTR-70", 7},  {"BTR-80", 7},   {"MT-LB", 11},
    {"OT-64", 15},   {"OT-62", 18},   {"M113", 11},   {"M113A1", 11},  {"M113A2", 11},
    {"M113A3", 11},  {"M2", 6},       {"M2A1", 6},    {"Bradley", 6},  {"Marder", 6},
    {"AMX-10P", 8},  {"VAB", 10},     {"Warrior", 7}, {"FV432", 10},   {"Fuchs", 10},
    {"YPR-765", 7},
};

namespace {

// ASCII only and independent of locale, so every byte above 127 counts as a word boundary.
bool is_ascii_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A catalogue's rows by the first byte of their text, each bucket in table order: a search tries, at
// each place of the text where a word may start, only the rows that start with the byte there.
// Built once; it never changes.
template <size_t N>
class WordIndex {
public:
    template <class Row, class Text>
    WordIndex(const Row (&rows)[N], Text text_of) {
        for (size_t i = 0; i < N; ++i) {
            texts_[i] = text_of(rows[i]);
            lengths_[i] = std::strlen(texts_[i]);
            // Each bucket's size is counted one slot up, so that the running sum below leaves
            // start_[b] at the bucket's first slot.
            if (lengths_[i] > 0) ++start_[size_t(uint8_t(texts_[i][0])) + 1];
        }
        // Example: with two rows starting '2' and one starting 'B', bucket '2' spans slots 0–1 and
        // 'B' starts at 2.
        for (size_t b = 0; b < 256; ++b) start_[b + 1] += start_[b];
        size_t filled[256] = {};
        // Rows are taken in rising order, so each bucket keeps table order, which first_in relies
        // on.
        for (size_t i = 0; i < N; ++i) {
            if (lengths_[i] == 0) continue;  // an empty text is never a word
            const size_t b = uint8_t(texts_[i][0]);
            rows_[start_[b] + filled[b]++] = uint16_t(i);
        }
    }

    // The first row, in table order, whose text occurs in `text` as a whole word; N when none does.
    size_t first_in(const std::string& text) const {
        size_t best = N;
        const size_t size = text.size();
        for (size_t at = 0; at < size; ++at) {
            // A match may start only at the text's start or after a byte that is not a letter or
            // digit.
            if (at > 0 && is_ascii_alnum(text[at - 1])) continue;
            const size_t b = uint8_t(text[at]);
            for (size_t k = start_[b]; k < start_[b + 1]; ++k) {
                const size_t row = rows_[k];
                // Later rows in the bucket have higher numbers and cannot beat the row already
                // found earlier in the text.
                if (row >= best) break;
                const size_t length = lengths_[row];
                // Checking the length against the rest of the text keeps memcmp inside the string.
                if (length > size - at || std::memcmp(text.data() + at, texts_[row], length) != 0) continue;
                const size_t end = at + length;
                // The match must also end at the text's end or before a byte that is not a letter
                // or digit.
                if (end == size || !is_ascii_alnum(text[end])) {
                    best = row;
                    break;
                }
            }
        }
        return best;
    }

private:
    // These are the pointers text_of answered, so the catalogue's strings must outlive the index;
    // the lengths are kept so the search does no strlen.
    const char* texts_[N] = {};
    size_t lengths_[N] = {};
    size_t start_[257] = {};  // rows_[start_[b] .. start_[b + 1]) start with byte b
    uint16_t rows_[N] = {};
};

}  // namespace

const GunInfo* find_gun(const std::string& text) {
    // A function-local static is built once, on the first call, and its start-up is safe across
    // threads under C++11.
    static const WordIndex<kGunCount> index(gun_catalogue, [](const GunInfo& g) { return g.designation; });
    const size_t row = index.first_in(text);
    return row < size_t(kGunCount) ? &gun_catalogue[row] : nullptr;
}

const ApcInfo* find_apc(const std::string& text) {
    static const WordIndex<kApcCount> index(apc_catalogue, [](const ApcInfo& a) { return a.name; });
    const size_t row = index.first_in(text);
    return row < size_t(kApcCount) ? &apc_catalogue[row] : nullptr;
}

int32_t Unit::count_elements() const {
    const int32_t fallback = default_elements(uint8_t(type));
    size_t digits = 0;
    int64_t n = 0;
    while (digits < equipment.size() && equipment[digits] >= '0' && equipment[digits] <= '9') {
        // Saturate: a saved text may carry any number of digits.
        n = std::min<int64_t>(n * 10 + (equipment[digits] - '0'), INT32_MAX);
        ++digits;
    }
    // With no leading number, a zero, or a text that is only digits, there is no unit word to
    // read, so the type's default is used.
    if (digits == 0 || n == 0 || digits == equipment.size()) return fallback;
    // "4x T-72" gives 4 elements.
    if (equipment[digits] == 'x') return int32_t(n);
    if (equipment.find(" men", digits) != std::string::npos) {
        // A headcount is turned into squads of about 11: "33 men" gives 3, and "5 men" rounds to
        // 0, which is raised to 1.
        return std::max<int32_t>(1, int32_t(std::lround(double(n) / 11.0)));
    }
    return fallback;
}

int32_t Unit::weapon_range() const {
    const UnitTypeInfo& row = info();
    if (row.indirect) {
        // The gun's range_km is doubled and truncated: a D-30 at 15.4 gives 30.
        if (const GunInfo* gun = find_gun(equipment)) return int32_t(gun->range_km + gun->range_km);
    }
    return row.weapon_range;
}

float Unit::fire_weight() const {
    switch (type) {
        case UnitType::HQ: return 0.2f;
        case UnitType::TankPlt: return 1.6f;
        case UnitType::MechPlt: return 0.6f;
        case UnitType::RiflePlt: return 1.0f;
        case UnitType::ReconSect: return 0.5f;
        case UnitType::SupplyCol: return 0.1f;
        default: break;  // a battery, or a type above 6, weighs by its gun
    }
    const GunInfo* gun = find_gun(equipment);
    if (gun == nullptr) return 0.8f;
    // atoi reads the leading calibre of the full name; "122 mm howitzer D-30" gives 122, for a
    // weight of about 0.79.
    const int calibre = std::atoi(gun->full_name);
    float weight = calibre > 0 ? float(calibre) / 155.0f : 0.8f;
    // Rocket launchers count four times their calibre weight: a BM-21 at 122 mm weighs about 3.15.
    if (std::strstr(gun->full_name, "MRL") != nullptr) weight *= 4.0f;
    return weight;
}

void Unit::add_suppression(int64_t until, float intensity) {
    // The test also turns away a NaN intensity.
    if (!(intensity > 0.0f)) return;
    suppression_hold = std::max(suppression_hold, until);
    // Each hit closes part of the gap to 100: from 40 at intensity 3, the gap of 60 shrinks by 1 −
    // e⁻¹ ≈ 0.632, giving about 77.9. The value never passes 100, and the hold only moves later.
    suppression = std::min(100.0f, suppression + (100.0f - suppression) * (1.0f - std::exp(-intensity / 3.0f)));
}

int32_t Unit::radio_range() const { return radio_range_of(on_foot()); }

Unit new_unit(int32_t id, int32_t formation, int32_t slot, Side side, UnitType type, std::string name,
              std::string equipment, HexCoord hex) {
    Unit u;
    u.id = id;
    u.side = side;
    u.type = type;
    u.name = std::move(name);
    u.equipment = std::move(equipment);
    u.formation = formation;
    u.slot = slot;
    u.hex = hex;
    u.prev_hex = hex;
    u.destination = hex;
    u.last_known = {hex, hex, hex};
    u.morale = side == Side::Company ? 75.0f : 65.0f;
    // The element count comes from the equipment text, so that text must be set before this line.
    u.elements_max = u.count_elements();
    u.elements_active = u.elements_max;
    return u;
}

int32_t World::add_unit(int32_t formation, Side side, UnitType type, std::string name, std::string equipment,
                        HexCoord hex, std::vector<int32_t>& taken) {
    if (find_formation(formation) == nullptr) return -1;
    HexCoord chosen = hex;
    bool found = false;
    // The search scans rings of distance 0 to 11, row by row, widening the columns by one on each
    // side; hex_distance keeps only the hexes on the current ring. The first free land hex found
    // in this order wins.
    for (int32_t r = 0; r <= 11 && !found; ++r) {
        for (int32_t row = hex.row - r; row <= hex.row + r && !found; ++row) {
            for (int32_t col = hex.col - 1 - r; col <= hex.col + 1 + r; ++col) {
                const HexCoord h{col, row};
                if (!map.in_bounds(h) || hex_distance(h, hex) != r || !map.cell(h).is_land()) continue;
                const int32_t index = map.cell_index(h);
                // `taken` holds the cell indices claimed by earlier calls, so units placed in one
                // batch do not share a hex as long as the caller passes the same vector each time.
                if (std::find(taken.begin(), taken.end(), index) != taken.end()) continue;
                chosen = h;
                taken.push_back(index);
                found = true;
                break;
            }
        }
    }
    // No free land nearby: the given hex itself, but never off the map.
    if (!found && map.cols() > 0 && map.rows() > 0) {
        chosen.col = std::clamp(chosen.col, 0, map.cols() - 1);
        chosen.row = std::clamp(chosen.row, 0, map.rows() - 1);
    }
    // The index is safe to use directly, since find_formation has already accepted it.
    Formation& f = formations[size_t(formation)];
    // A unit's id is its position in the table, and its slot is the formation's member count
    // before the push.
    const int32_t id = int32_t(units.size());
    Unit u = new_unit(id, formation, int32_t(f.members.size()), side, type, std::move(name), std::move(equipment),
                      chosen);
    u.ai_next = int64_t(random_below(rng, 31));
    f.members.push_back(id);
    units.push_back(std::move(u));
    return id;
}

EngageFactors World::engage_factors(const Unit& u) const {
    EngageFactors f;
    if (uint8_t(u.type) >= kUnitTypes) {
        f.base = 1.0f;
        f.cycle = 3;
    } else {
        const UnitTypeInfo& row = u.info();
        f.cycle = row.cycle_min;
        // An indirect-fire unit with more than three elements takes 4 as its base; a smaller one
        // takes 1.25.
        f.base = !row.indirect ? 1.0f : (u.elements_max > 3 ? 4.0f : 1.25f);
    }
    // Each factor is at least 1 and grows as its state worsens. Example: readiness 50, morale 45,
    // ammo 100, suppression 25, by day gives 1.5 × 1.25 × 1 × 1.5 = 2.8125.
    f.readiness = (100.0f - u.readiness) / 100.0f + 1.0f;
    f.morale = u.morale < 60.0f ? (60.0f - u.morale) / 60.0f + 1.0f : 1.0f;
    f.ammo = u.ammo < 25.0f ? (25.0f - u.ammo) / 25.0f + 1.0f : 1.0f;
    f.supp = u.suppression / 50.0f + 1.0f;
    f.night = is_night() ? 1.2f : 1.0f;
    f.engage = f.supp * (f.readiness * f.morale * f.ammo) * f.night;
    f.acquire_min = f.base * f.engage;
    // A tank platoon's cycle of 1 then becomes 2.8125 minutes.
    f.cycle_min = float(f.cycle) * f.engage;
    return f;
}

}  // namespace quarn
