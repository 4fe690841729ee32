/*
 * Builds town names by joining a random prefix and suffix from either the German or the Polish
 * tables. A Polish name sometimes also gets "Nowy " or "Stary " in front. Every pick draws from
 * the caller's state, so naming advances the same sequence as the map generator's other random
 * choices.
 */
#include <cstddef>
#include <string>

#include "map/generator.h"
#include "map/random.h"

namespace quarn {

namespace {

const char* const kGermanPrefixes[] = {
    "Alt",   "Neu",   "Wend",  "Kott",  "Fried", "Lauch",  "Ross",   "Wust",  "Grun",  "Mark",
    "Brand", "Hohen", "Lieb",  "Senft", "Elster", "Bern",  "Zieg",   "Forst", "Peitz", "Schwed",
    "Anger", "Witt",  "Lucken", "Strau", "Prenz", "Templ", "Oder",   "Kirch",
};
const char* const kGermanSuffixes[] = {
    "au", "itz", "burg", "stadt", "dorf", "berg", "ow", "in", "hausen", "walde", "feld", "witz", "hagen", "werder",
};
const char* const kPolishPrefixes[] = {
    "Kra",  "Wol",  "Bors", "Lub",  "Star",  "Biel", "Zel",   "Ost",  "Ros",  "Dob",
    "Glin", "Pas",  "Wit",  "Kor",  "Mal",   "Sos",  "Brz",   "Tor",  "Gniez", "Rad",
    "Pul",  "Sier", "Ciech", "Lom", "Zam",   "Prz",  "Chel",  "Kut",  "Plo",  "Skar",
    "Grod", "Myszk", "Wlod", "Gost", "Kal",  "Leg",  "Mog",   "Choj",
};
const char* const kPolishSuffixes[] = {
    "ow", "ice", "in", "awa", "sk", "ewo", "yn", "ka", "owo", "ec", "no", "owice", "ia", "any", "ze",
};

// One draw per pick; the index is the output modulo the table's length.
template <size_t N>
const char* pick(const char* const (&table)[N], uint64_t& state) {
    return table[random_below(state, N)];
}

}  // namespace

// These asserts pin the table lengths. A different length changes the modulus and so the names
// drawn from a given seed.
static_assert(sizeof(kGermanPrefixes) / sizeof(kGermanPrefixes[0]) == 28);
static_assert(sizeof(kGermanSuffixes) / sizeof(kGermanSuffixes[0]) == 14);
static_assert(sizeof(kPolishPrefixes) / sizeof(kPolishPrefixes[0]) == 38);
static_assert(sizeof(kPolishSuffixes) / sizeof(kPolishSuffixes[0]) == 15);

// A German name takes exactly two draws. A Polish name takes three, or four when the 8 % test
// passes and an even draw then picks "Nowy " or "Stary ".
std::string make_town_name(uint64_t& state, bool german) {
    std::string name;
    if (german) {
        name = pick(kGermanPrefixes, state);
        name += pick(kGermanSuffixes, state);
        return name;
    }
    name = pick(kPolishPrefixes, state);
    name += pick(kPolishSuffixes, state);
    if (random_unit(state) < 0.08) {
        // Some Polish towns carry a "new" or "old" in front.
        name.insert(0, random_unit(state) < 0.5 ? "Nowy " : "Stary ");
    }
    return name;
}

}  // namespace quarn
