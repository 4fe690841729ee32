#pragma once
// Grid positions of the European equal-area grid back to longitude and latitude.

namespace quarn {

// Inverse of the ellipsoidal oblique Lambert azimuthal equal-area grid used by maps with EPSG code 3035
// (GRS80, origin 10 E 52 N). Easting and northing in metres; longitude and latitude out in degrees.
// Every input gives an answer; the longitude is not wrapped.
void laea_to_lonlat(double easting, double northing, double& lon_deg, double& lat_deg);

}  // namespace quarn
