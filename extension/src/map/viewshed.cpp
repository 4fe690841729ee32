#include "map/viewshed.h"

#include <cmath>
#include <numbers>

#include "map/format.h"
#include "map/map_images.h"

namespace quarn {

uint32_t viewshed_colour(int32_t state) {
    switch (state) {
        case kViewSeen: return colour_rgba(255, 236, 170, 46);
        case kViewHidden: return colour_rgba(18, 26, 60, 150);
        default: return colour_rgba(55, 55, 60, 110);
    }
}

std::string grid_reference(const Map& map, double x, double y) {
    const Point2 origin = map.grid_origin();
    // Grid figures in 100 m units; northings count up as map y goes down.
    const double easting = std::floor((x + origin.x) / 100.0);
    const double northing = std::floor((origin.y - y) / 100.0);
    // West or south of the grid's zero there is no reference; a figure must also convert to 64 bits
    // exactly, which NaN and far positions do not.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (!(easting >= 0.0 && easting < kLimit && northing >= 0.0 && northing < kLimit)) return std::string();
    const long long e = static_cast<long long>(easting);
    const long long n = static_cast<long long>(northing);
    return format("%02lld/%02lld %03lld %03lld", (e / 1000) % 100, (n / 1000) % 100, e % 1000, n % 1000);
}

double grid_bearing(double x0, double y0, double x1, double y1) {
    // Map y grows southward, so north is -y.
    double b = std::atan2(x1 - x0, -(y1 - y0)) * 180.0 / std::numbers::pi;
    if (b < 0.0) b += 360.0;
    if (b >= 360.0) b -= 360.0;
    return b;
}

}  // namespace quarn
