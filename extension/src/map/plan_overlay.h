#pragma once
// Plan overlays: one planning answer per hex (how fast each mobility crosses it, how much cover it
// gives, how steep it is) and the key shown beside the overlay. The key's figures are worked out
// from the rule tables, so key and overlay agree with the rules. The going overlay itself needs the
// world's step cost and is built by World::build_plan_image.

#include <cstdint>
#include <string>
#include <vector>

#include "map/map_images.h"

namespace quarn {

// Plans travel as plain ints: any other value is Off.
enum class PlanMode : int32_t {
    Off = 0,
    GoingTracked = 1,
    GoingWheeled = 2,
    GoingFoot = 3,
    Cover = 4,
    Slope = 5,
    LineOfSight = 6,  // drawn as a viewshed; no overlay of its own
};

// One row of a plan key.
struct LegendEntry {
    uint32_t colour = 0;  // colour_rgba bytes
    std::string title;
    std::string text;
};

// "Off" for any value outside 0..6.
const char* plan_mode_name(int32_t mode);

// The mobility of a going plan, -1 for any other mode.
int32_t plan_mobility(int32_t mode);

// Upper limits of the going bands 0 to 4 as ratios to open ground; band 5 lies above the last.
// Compared in single precision; a ratio on a limit belongs to the lower band.
inline constexpr float kGoingBandLimits[5] = {0.9f, 1.15f, 1.6f, 2.6f, 5.0f};
inline constexpr int32_t kGoingBands = 6;

inline constexpr uint32_t going_band_colours[kGoingBands] = {
    colour_rgba(40, 150, 190, 120), colour_rgba(60, 170, 70, 110),  colour_rgba(170, 200, 50, 120),
    colour_rgba(245, 190, 40, 140), colour_rgba(235, 110, 30, 155), colour_rgba(190, 25, 35, 170),
};

// By slope class; level ground is left clear.
inline constexpr uint32_t slope_class_colours[5] = {
    colour_rgba(0, 0, 0, 0),      colour_rgba(240, 222, 90, 110), colour_rgba(242, 160, 45, 140),
    colour_rgba(220, 75, 35, 165), colour_rgba(140, 15, 60, 185),
};

inline constexpr uint32_t impassable_colour = colour_rgba(30, 45, 95, 150);

// Going band 0..5 of a ratio to the open-ground time.
int32_t going_band(float ratio);

// Cover overlay colour of a terrain class and cover height; water and a class above 5 are clear.
uint32_t cover_colour(uint8_t terrain_class, uint8_t cover_height);

// Empties `key` and appends the rows of the mode's key in display order; nothing for Off or a mode
// outside 0..6.
void plan_key(int32_t mode, std::vector<LegendEntry>& key);

}  // namespace quarn
