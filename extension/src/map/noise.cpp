#include "map/noise.h"

namespace quarn {

double value_noise(double px, double py, uint32_t s) {
    const double flx = std::floor(px);
    const double fly = std::floor(py);
    const uint32_t ix = uint32_t(int32_t(flx));
    const uint32_t iy = uint32_t(int32_t(fly));
    const double sx = smoothstep01(px - flx);
    const double sy = smoothstep01(py - fly);
    const double c00 = lattice_value(s, ix, iy);
    const double c10 = lattice_value(s, ix + 1u, iy);
    const double c01 = lattice_value(s, ix, iy + 1u);
    const double c11 = lattice_value(s, ix + 1u, iy + 1u);
    const double top = (c10 - c00) * sx + c00;
    const double bottom = (c11 - c01) * sx + c01;
    return (bottom - top) * sy + top;
}

double fbm(double px, double py, uint32_t s, int octaves) {
    double total = 0.0;
    double weight = 0.0;
    double amplitude = 1.0;
    double frequency = 1.0;
    for (int k = 0; k < octaves; ++k) {
        total = total + value_noise(px * frequency, py * frequency, s + 1013u * uint32_t(k)) * amplitude;
        weight = weight + amplitude;
        frequency = frequency * 2.03;
        amplitude = amplitude * 0.5;
    }
    return total / weight;
}

}  // namespace quarn
