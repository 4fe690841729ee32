#include "map/projection.h"

#include <cmath>

namespace quarn {

namespace {

// Fixed parameters of the grid; the derived values are kept as published rather than recomputed, so every
// build answers the same digits.
constexpr double kFalseEasting = 4321000.0;
constexpr double kFalseNorthing = 3210000.0;
constexpr double kLon0 = 0.17453292519943295;  // 10 degrees east
constexpr double kLon0Deg = 10.0;
constexpr double kLat0Deg = 52.0;
constexpr double kSinB1 = 0.7866706332158558;  // authalic latitude of the origin
constexpr double kCosB1 = 0.6173729139148918;
constexpr double kD = 1.0004253945280137;
constexpr double kD2 = 1.0008509700165318;
constexpr double kTwoRq = 12742014.361767037;  // twice the authalic radius, metres
// Series from authalic to geodetic latitude.
constexpr double kA = 0.0022392088734763957;
constexpr double kB = 2.883084001205398e-06;
constexpr double kC = 5.03318273757948e-09;
constexpr double kPi = 3.141592653589793;

}  // namespace

void laea_to_lonlat(double easting, double northing, double& lon_deg, double& lat_deg) {
    const double x = easting - kFalseEasting;
    const double y = northing - kFalseNorthing;
    const double xd = x / kD;
    const double yd = kD * y;
    const double rho = std::sqrt(xd * xd + yd * yd);
    if (rho < 1e-9) {
        lon_deg = kLon0Deg;
        lat_deg = kLat0Deg;
        return;
    }
    const double c = 2.0 * std::asin(rho / kTwoRq);
    const double sin_c = std::sin(c);
    const double cos_c = std::cos(c);
    const double b = std::asin(cos_c * kSinB1 + kD * y * sin_c * kCosB1 / rho);
    const double lon = kLon0 + std::atan2(x * sin_c, kD * rho * kCosB1 * cos_c - kD2 * y * kSinB1 * sin_c);
    const double lat = b + kA * std::sin(2.0 * b) + kB * std::sin(4.0 * b) + kC * std::sin(6.0 * b);
    lon_deg = lon * 180.0 / kPi;
    lat_deg = lat * 180.0 / kPi;
}

}  // namespace quarn
