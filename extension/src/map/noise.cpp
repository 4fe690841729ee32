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

void FbmRow::init(uint32_t seed, int octaves, double px_min, double px_max) {
    octaves_.assign(size_t(octaves > 0 ? octaves : 0), Octave{});
    weight_ = 0.0;
    double amplitude = 1.0;
    double frequency = 1.0;
    for (int k = 0; k < octaves; ++k) {
        Octave& o = octaves_[size_t(k)];
        o.seed = seed + 1013u * uint32_t(k);
        o.frequency = frequency;
        o.amplitude = amplitude;
        o.i_lo = int32_t(std::floor(px_min * frequency));
        const int32_t i_hi = int32_t(std::floor(px_max * frequency)) + 1;
        o.c0.assign(size_t(i_hi - o.i_lo + 1), 0.0);
        o.c1.assign(size_t(i_hi - o.i_lo + 1), 0.0);
        weight_ = weight_ + amplitude;
        frequency = frequency * 2.03;
        amplitude = amplitude * 0.5;
    }
}

void FbmRow::eval(const double* px, int32_t count, double py, double* out) {
    for (int32_t k = 0; k < count; ++k) out[k] = 0.0;
    for (Octave& o : octaves_) {
        const double fy = py * o.frequency;
        const double fly = std::floor(fy);
        const int32_t iy = int32_t(fly);
        const double sy = smoothstep01(fy - fly);
        if (!o.valid || o.iy != iy) {
            const size_t width = o.c0.size();
            for (size_t i = 0; i < width; ++i) {
                const uint32_t ix = uint32_t(o.i_lo) + uint32_t(i);
                o.c0[i] = lattice_value(o.seed, ix, uint32_t(iy));
                o.c1[i] = lattice_value(o.seed, ix, uint32_t(iy) + 1u);
            }
            o.iy = iy;
            o.valid = true;
        }
        const double* c0 = o.c0.data();
        const double* c1 = o.c1.data();
        const double frequency = o.frequency;
        const double amplitude = o.amplitude;
        const int32_t i_lo = o.i_lo;
        for (int32_t k = 0; k < count; ++k) {
            const double fx = px[k] * frequency;
            const double flx = std::floor(fx);
            const double sx = smoothstep01(fx - flx);
            const size_t i = size_t(int32_t(flx) - i_lo);
            const double top = (c0[i + 1] - c0[i]) * sx + c0[i];
            const double bottom = (c1[i + 1] - c1[i]) * sx + c1[i];
            out[k] = out[k] + ((bottom - top) * sy + top) * amplitude;
        }
    }
    for (int32_t k = 0; k < count; ++k) out[k] = out[k] / weight_;
}

}  // namespace quarn
