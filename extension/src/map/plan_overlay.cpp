/*
 * Builds the key shown beside each plan overlay and answers the small per-hex questions the
 * overlay draws with: a mode's name and mobility, the going band of a cost ratio and the cover
 * colour of a terrain class. plan_key is the entry point. It empties the key, then hands it to one
 * builder per mode, and each builder appends rows through append in display order. The going key
 * turns terrain_cost and road_cost minutes per hex into km/h through kmh, and sorts each land
 * class into a band with going_band. Rows coloured colour_rgba(0, 0, 0, 0) carry general notes
 * beside the coloured rows.
 */
#include "map/plan_overlay.h"

#include "map/format.h"
#include "map/hex.h"
#include "map/map.h"
#include "map/viewshed.h"
#include "map/terrain_rules.h"

namespace quarn {

namespace {

// Minutes per hex to km/h: an hour's minutes over the time for one hex's width.
constexpr float kKmhTimesMinutes = float(60.0 * kHexWidth / 1000.0);

// More minutes per hex give a lower speed: a hex crossed in 2 minutes gives 30 times the hex width
// in kilometres, per hour.
float kmh(float minutes_per_hex) { return kKmhTimesMinutes / minutes_per_hex; }

// Rounded to whole km/h for display.
std::string kmh_text(float minutes_per_hex) { return format("%.0f", double(kmh(minutes_per_hex))); }

// Bands 2 to 4 are named by their upper limit.
std::string band_title(int32_t band) {
    if (band == 0) return "Faster than open ground";
    if (band == 1) return "As good as open ground";
    if (band == kGoingBands - 1) return "Slower still";
    return format("Up to %gx slower", double(kGoingBandLimits[band]));
}

// The land classes in key order with their words; water never has a band.
struct GroundWord {
    TerrainClass terrain;
    const char* word;
};
constexpr GroundWord kGroundWords[5] = {
    {TerrainClass::OpenGround, "open ground"}, {TerrainClass::Farmland, "fields"}, {TerrainClass::Forest, "forest"},
    {TerrainClass::Marsh, "wetland"},          {TerrainClass::BuiltUp, "towns"},
};

void append(std::vector<LegendEntry>& key, uint32_t colour, std::string title, std::string text) {
    key.push_back(LegendEntry{colour, std::move(title), std::move(text)});
}

// The speeds of a band, slower first.
std::string band_speeds(float base, int32_t band) {
    // Times are ratios to the open-ground time, so a larger limit means a slower speed. Band 0
    // holds ratios up to 0.9, so it is faster than the speed at 0.9 x base.
    if (band == 0) return "over " + kmh_text(base * kGoingBandLimits[0]) + " km/h";
    if (band == kGoingBands - 1) return "under " + kmh_text(base * kGoingBandLimits[kGoingBands - 2]) + " km/h";
    // For band 2 (ratios 1.15 to 1.6) this prints the speed at 1.6 x base first, then the speed at
    // 1.15 x base.
    return kmh_text(base * kGoingBandLimits[band]) + "-" + kmh_text(base * kGoingBandLimits[band - 1]) + " km/h";
}

void going_key(int32_t mobility, std::vector<LegendEntry>& key) {
    // Every ratio in this key is taken against open ground's minutes per hex.
    const float base = terrain_cost(mobility, uint8_t(TerrainClass::OpenGround));
    for (int32_t band = 0; band < kGoingBands; ++band) {
        std::string ground;
        for (const GroundWord& g : kGroundWords) {
            // A class is listed in the band its level cost ratio falls into. Slope is not counted,
            // so a band can end up with no classes.
            if (going_band(terrain_cost(mobility, uint8_t(g.terrain)) / base) != band) continue;
            if (!ground.empty()) ground += ", ";
            ground += g.word;
        }
        // A river hex off the road always carries the crossing penalty on top of its ground.
        if (band == kGoingBands - 1) ground += ground.empty() ? "river hexes off the road" : ", river hexes off the road";
        // An empty fastest band is dropped, but any other empty band still gets a row, because
        // steep ground can land in it.
        if (band == 0 && ground.empty()) continue;
        append(key, going_band_colours[band], band_title(band) + ", " + band_speeds(base, band),
               ground.empty() ? "Steep climbs push ground into a slower band." : "Level " + ground + ".");
    }
    // Water gets its own row because it never has a band.
    append(key, impassable_colour, "Impassable", "Water: cross at bridges.");
    const float road = road_cost(mobility);
    // Road speeds come from road_cost, and main roads scale those minutes by kMainRoadFactor.
    append(key, colour_rgba(0, 0, 0, 0),
           "On roads: " + kmh_text(road) + " km/h, main roads " + kmh_text(road * kMainRoadFactor) + " km/h",
           "At full readiness; climbing adds time. Road march is faster still on roads.");
}

std::string hit_text(TerrainClass terrain) {
    // The factors with the false and true arguments are reported as the vehicle and infantry
    // figures, in that order.
    return format("Hit chance x%.1f vehicles, x%.1f infantry. Hides units that sit still.",
                   double(cover_hit_factor(uint8_t(terrain), false)), double(cover_hit_factor(uint8_t(terrain), true)));
}

// Hexes to whole kilometres, as the views count distance.
int32_t hexes_km(int32_t hexes) { return int32_t(double(hexes) * kHexWidth / 1000.0); }

void cover_key(std::vector<LegendEntry>& key) {
    const uint8_t built_up = uint8_t(TerrainClass::BuiltUp);
    const uint8_t forest = uint8_t(TerrainClass::Forest);
    const uint8_t marsh = uint8_t(TerrainClass::Marsh);
    // Town and forest swatches use the tall-cover shade, the darker one cover_colour gives.
    append(key, cover_colour(built_up, kTallCover), "Town: the best cover", hit_text(TerrainClass::BuiltUp));
    append(key, cover_colour(forest, kTallCover), "Forest: good cover", hit_text(TerrainClass::Forest));
    append(key, cover_colour(marsh, 0), "Wetland: little cover",
           format("Hit chance x%.1f. Does not hide.", double(cover_hit_factor(marsh, false))));
    append(key, cover_colour(uint8_t(TerrainClass::OpenGround), 0), "Open ground and fields: exposed",
           "No cover. Seen at full range.");
    // Distances pass through hexes_km, which truncates, so 2.7 km would read as 2 km.
    append(key, colour_rgba(0, 0, 0, 0), "Sitting still and not firing",
           format("Hidden units are found only within %d km (%d km by recon), beyond that by chance.",
                   hexes_km(kHiddenFoundWithin), hexes_km(kHiddenFoundWithinRecon)));
    append(key, colour_rgba(0, 0, 0, 0), format("Darker: tall cover (%d m or more)", int(kTallCover)),
           "Tall woods and town blocks also block line of sight.");
}

std::string climb_text(const char* word, float grade, const char* tail) {
    return format("Climbs %s x%.1f tracked, x%.1f wheeled, x%.1f on foot%s", word,
                   double(slope_factor(kTracked, false, grade)), double(slope_factor(kWheeled, false, grade)),
                   double(slope_factor(kOnFoot, false, grade)), tail);
}

void slope_key(std::vector<LegendEntry>& key) {
    static constexpr const char* kNames[3] = {"Gentle", "Moderate", "Steep"};
    // Classes 1 to 3 lie between two limits and climb up to the upper one's factors.
    for (int cls = 1; cls <= 3; ++cls) {
        // Class c spans kSlopeClassLimits[c-1] to kSlopeClassLimits[c] percent. The percent is
        // divided by 100 to give the grade slope_factor takes, so a limit of 10 is climbed at
        // grade 0.10.
        const int low = kSlopeClassLimits[cls - 1], high = kSlopeClassLimits[cls];
        append(key, slope_class_colours[cls], format("%s, %d-%d%%", kNames[cls - 1], low, high),
               climb_text("up to", float(high) / 100.0f, "."));
    }
    // Class 4 has only a lower limit, so its row shows the factors from that grade upward.
    const int steepest = kSlopeClassLimits[3];
    append(key, slope_class_colours[4], format("Very steep, over %d%%", steepest),
           climb_text("from", float(steepest) / 100.0f, " and worse: severely restricted."));
    // Class 0, level ground, has no row of its own because its colour is clear.
    append(key, colour_rgba(0, 0, 0, 0), "Steepest grade to a neighbouring hex; level ground is left clear",
           format("Vehicles go down as slowly as they climb %.0f%% of the grade; on foot a gentle descent is "
                   "fastest. Roads take a hill at %.0f%% of its grade.",
                   double(kDescentGradeFactor * 100.0f), double(kRoadGradeFactor * 100.0f)));
}

void sight_key(std::vector<LegendEntry>& key) {
    append(key, viewshed_colour(kViewSeen), "Seen",
           format("A vehicle-high target (%.1f m) there can be seen from the point.", double(kViewshedTargetHeight)));
    append(key, viewshed_colour(kViewHidden), "Dead ground", "Hidden from the point by ground, woods or buildings.");
    append(key, viewshed_colour(kViewBeyond), format("Beyond %d km", hexes_km(kViewshedRadius)), "Not worked out.");
    append(key, colour_rgba(0, 0, 0, 0), "Right-click the map > Look from here",
           "Sight is checked as the rules do: ground and cover height.");
}

}  // namespace

const char* plan_mode_name(int32_t mode) {
    static constexpr const char* kNames[7] = {
        "Off", "Going: tracked", "Going: wheeled", "Going: on foot", "Cover and concealment", "Slope",
        "Line of sight from a point",
    };
    // Negative values and values above 6 fall back to "Off", matching PlanMode's rule that any
    // other value is Off.
    return mode >= 0 && mode <= 6 ? kNames[mode] : kNames[0];
}

int32_t plan_mobility(int32_t mode) {
    // Going modes 1 to 3 map to mobilities 0 to 2 in the same order. Every other mode, Off
    // included, gives -1.
    return mode >= int32_t(PlanMode::GoingTracked) && mode <= int32_t(PlanMode::GoingFoot) ? mode - 1 : -1;
}

int32_t going_band(float ratio) {
    // Walks the limits upward and stops at the first one the ratio does not exceed. A ratio of
    // exactly 1.15 stays in band 1, while 1.2 goes to band 2. Anything above 5.0 reaches band 5,
    // because the loop never tests past the last limit.
    int32_t band = 0;
    // NaN compares false everywhere and lands in the slowest band.
    while (band < kGoingBands - 1 && !(ratio <= kGoingBandLimits[band])) ++band;
    return band;
}

uint32_t cover_colour(uint8_t terrain_class, uint8_t cover_height) {
    // Only forest and town tell tall cover apart. Open ground and fields share one colour whatever
    // the height.
    const bool tall = cover_height >= kTallCover;
    // The class as stored, not the cost tables' stand-in: the plan shows no cover it does not know.
    switch (TerrainClass(terrain_class)) {
        case TerrainClass::OpenGround:
        case TerrainClass::Farmland: return colour_rgba(225, 90, 60, 70);
        case TerrainClass::Forest: return tall ? colour_rgba(20, 100, 200, 165) : colour_rgba(50, 130, 210, 130);
        case TerrainClass::Marsh: return colour_rgba(230, 200, 90, 90);
        case TerrainClass::BuiltUp: return tall ? colour_rgba(120, 50, 190, 175) : colour_rgba(140, 80, 200, 140);
        default: return colour_rgba(0, 0, 0, 0);  // water and any class above 5
    }
}

void plan_key(int32_t mode, std::vector<LegendEntry>& key) {
    // Clearing first lets callers reuse one vector across modes. Off and unknown modes leave the
    // key empty.
    key.clear();
    switch (mode) {
        case int32_t(PlanMode::GoingTracked):
        case int32_t(PlanMode::GoingWheeled):
        case int32_t(PlanMode::GoingFoot): going_key(plan_mobility(mode), key); break;
        case int32_t(PlanMode::Cover): cover_key(key); break;
        case int32_t(PlanMode::Slope): slope_key(key); break;
        case int32_t(PlanMode::LineOfSight): sight_key(key); break;
        default: break;
    }
}

}  // namespace quarn
