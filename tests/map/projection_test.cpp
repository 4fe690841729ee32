/*
 * Checks laea_to_lonlat, the inverse of a Lambert azimuthal equal-area grid, against Forward, a
 * forward projection built from the GRS80 flattening alone. The tests cover the origin, which must
 * come back exactly as 10 E 52 N, and one fixed grid point with a centimetre-level tolerance. They
 * also find the latitude lying 100 km north by bisecting on Forward, check east–west mirroring
 * about the 10 E meridian, and round-trip a lon/lat grid through Forward and back. Forward needs
 * its constructor to run before to_grid, since to_grid reads e2, e, qp, rq, beta0 and d.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "map/projection.h"

namespace quarn {
namespace {

// Written out as a literal so the test needs no platform constant for pi.
constexpr double kPi = 3.141592653589793;

// Forward projection from the ellipsoid's own figures (GRS80, origin 10 E 52 N), written independently of the
// inverse under test: nothing here shares its constants.
struct Forward {
    double a = 6378137.0;
    double e2 = 0.0, e = 0.0, qp = 0.0, rq = 0.0, beta0 = 0.0, d = 0.0;
    double lon0 = 10.0 * kPi / 180.0;

    // Returns q(phi), the authalic function of the ellipsoid; to_grid divides it by qp, its value
    // at the pole, to get the sine of the authalic latitude beta, so qp must already be set when q
    // is called with any other latitude.
    double q(double phi) const {
        const double s = std::sin(phi);
        return (1.0 - e2) * (s / (1.0 - e2 * s * s) - (1.0 / (2.0 * e)) * std::log((1.0 - e * s) / (1.0 + e * s)));
    }

    // Order matters: e2 and e feed q, q(pi/2) gives qp, and qp gives rq, beta0 and d. With f =
    // 1/298.257222101, e2 = f(2 - f) ≈ 0.0066944.
    Forward() {
        const double f = 1.0 / 298.257222101;
        e2 = f * (2.0 - f);
        e = std::sqrt(e2);
        qp = q(kPi / 2.0);
        rq = a * std::sqrt(qp / 2.0);
        const double phi0 = 52.0 * kPi / 180.0;
        beta0 = std::asin(q(phi0) / qp);
        d = a * std::cos(phi0) / (std::sqrt(1.0 - e2 * std::sin(phi0) * std::sin(phi0)) * rq * std::cos(beta0));
    }

    void to_grid(double lon_deg, double lat_deg, double& east, double& north) const {
        const double phi = lat_deg * kPi / 180.0;
        const double dl = lon_deg * kPi / 180.0 - lon0;
        const double beta = std::asin(q(phi) / qp);
        const double b = rq * std::sqrt(2.0 / (1.0 + std::sin(beta0) * std::sin(beta) +
                                               std::cos(beta0) * std::cos(beta) * std::cos(dl)));
        // The added offsets are the grid origin, the same e0 and n0 the first test uses, so (10 E,
        // 52 N) maps to dl = 0 and beta = beta0 and lands exactly on them.
        east = 4321000.0 + b * d * std::cos(beta) * std::sin(dl);
        north = 3210000.0 + (b / d) * (std::cos(beta0) * std::sin(beta) - std::sin(beta0) * std::cos(beta) * std::cos(dl));
    }
};

// At 4321000 the double spacing is 2^-30 ≈ 9.3e-10 m, and at 3210000 it is 2^-31 ≈ 4.7e-10 m, so
// every neighbour lies within the nanometre the ASSERT checks. The inverse must still return
// exactly 10 and 52.
TEST(Projection, origin_and_points_within_a_nanometre_of_it_are_exactly_ten_east_fifty_two_north) {
    // One step of the double next to the origin's easting or northing is below a nanometre here.
    const double e0 = 4321000.0, n0 = 3210000.0;
    const double points[][2] = {{e0, n0},
                                {std::nextafter(e0, 5e6), n0},
                                {std::nextafter(e0, 0.0), n0},
                                {e0, std::nextafter(n0, 4e6)},
                                {e0, std::nextafter(n0, 0.0)}};
    for (const auto& p : points) {
        ASSERT_LT(std::fabs(p[0] - e0) + std::fabs(p[1] - n0), 1e-9);
        double lon = 0, lat = 0;
        laea_to_lonlat(p[0], p[1], lon, lat);
        EXPECT_EQ(lon, 10.0);
        EXPECT_EQ(lat, 52.0);
    }
}

TEST(Projection, published_worked_example_fifty_north_five_east) {
    // The guidance note's example for this grid, given to the centimetre.
    double lon = 0, lat = 0;
    laea_to_lonlat(3962799.45, 2999718.85, lon, lat);
    EXPECT_NEAR(lon, 5.0, 2e-7);
    EXPECT_NEAR(lat, 50.0, 2e-7);
}

TEST(Projection, hundred_km_north_keeps_the_meridian_and_lands_just_below_fifty_three_north) {
    double lon = 0, lat = 0;
    laea_to_lonlat(4321000.0, 3310000.0, lon, lat);
    EXPECT_NEAR(lon, 10.0, 1e-12);
    EXPECT_GT(lat, 52.8);
    EXPECT_LT(lat, 52.9);
    // The latitude whose forward image lies 100 km north, found by bisection.
    Forward f;
    // Each of the 80 halvings of the 1-degree bracket moves lo up while the forward northing is
    // still short of 3310000 and hi down otherwise. 2^-80 degrees is far below double resolution,
    // so lo ends as the closest latitude doubles can give.
    double lo = 52.0, hi = 53.0;
    for (int i = 0; i < 80; ++i) {
        const double mid = (lo + hi) / 2.0;
        double e = 0, n = 0;
        f.to_grid(10.0, mid, e, n);
        (n < 3310000.0 ? lo : hi) = mid;
    }
    EXPECT_NEAR(lat, lo, 1e-8);
}

// Each of the nine points is checked against its mirror across the 4321000 easting: longitudes
// must sit on opposite sides of 10 E at equal distance, and latitudes must agree, both to 1e-12
// degrees.
TEST(Projection, east_and_west_mirror_about_the_origin_meridian) {
    for (double dx : {1000.0, 100000.0, 450000.0}) {
        for (double n : {3210000.0, 3050000.0, 3390000.0}) {
            double lon_e = 0, lat_e = 0, lon_w = 0, lat_w = 0;
            laea_to_lonlat(4321000.0 + dx, n, lon_e, lat_e);
            laea_to_lonlat(4321000.0 - dx, n, lon_w, lat_w);
            EXPECT_GT(lon_e, 10.0);
            EXPECT_LT(lon_w, 10.0);
            EXPECT_NEAR(lon_e - 10.0, 10.0 - lon_w, 1e-12);
            EXPECT_NEAR(lat_e, lat_w, 1e-12);
        }
    }
}

// Thirty lon/lat pairs go forward and back; 1e-8 degrees is about 1 mm of latitude, so the inverse
// must match Forward to the millimetre across the region.
TEST(Projection, inverse_undoes_the_forward_projection_across_the_region) {
    Forward f;
    for (double lon : {5.0, 9.5, 10.0, 14.25, 19.0, 24.0}) {
        for (double lat : {47.0, 50.5, 52.0, 54.75, 57.0}) {
            double e = 0, n = 0;
            f.to_grid(lon, lat, e, n);
            double lon2 = 0, lat2 = 0;
            laea_to_lonlat(e, n, lon2, lat2);
            EXPECT_NEAR(lon2, lon, 1e-8) << lon << " " << lat;
            EXPECT_NEAR(lat2, lat, 1e-8) << lon << " " << lat;
        }
    }
}

}  // namespace
}  // namespace quarn
