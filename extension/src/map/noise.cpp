/*
 * Builds value noise from lattice values and fractal sums of it. fbm evaluates one point from
 * scratch; FbmRow does the same sum for many points that share two fixed sets of x positions,
 * chosen by parity. init works out each octave's x cells and weights once, and eval then fills a
 * row for any y, recomputing an octave's two lattice rows only when the integer y cell changes.
 * init must run before eval, and eval follows fbm's arithmetic step for step.
 */
#include "map/noise.h"

namespace quarn {

double value_noise(double px, double py, uint32_t s) {
    const double flx = std::floor(px);
    const double fly = std::floor(py);
    // A negative cell wraps in unsigned arithmetic: floor -1 becomes 0xFFFFFFFF, and adding 1
    // wraps back to 0.
    const uint32_t ix = uint32_t(int32_t(flx));
    const uint32_t iy = uint32_t(int32_t(fly));
    const double sx = smoothstep01(px - flx);
    const double sy = smoothstep01(py - fly);
    const double c00 = lattice_value(s, ix, iy);
    const double c10 = lattice_value(s, ix + 1u, iy);
    const double c01 = lattice_value(s, ix, iy + 1u);
    const double c11 = lattice_value(s, ix + 1u, iy + 1u);
    // Bilinear blend of the four corners, weighted by smoothstepped fractions.
    const double top = (c10 - c00) * sx + c00;
    const double bottom = (c11 - c01) * sx + c01;
    return (bottom - top) * sy + top;
}

// Each octave multiplies the frequency by 2.03, halves the amplitude and adds 1013 to the seed;
// dividing by the summed amplitudes (1 + 0.5 + 0.25 = 1.75 for three octaves) makes the result a
// weighted mean.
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

void FbmRow::init(uint32_t seed, int octaves, const double* px_even, const double* px_odd, int32_t count) {
    // A negative octave count leaves no octaves.
    octaves_.assign(size_t(octaves > 0 ? octaves : 0), Octave{});
    count_ = count;
    weight_ = 0.0;
    double amplitude = 1.0;
    double frequency = 1.0;
    const double* const px[2] = {px_even, px_odd};
    for (int k = 0; k < octaves; ++k) {
        Octave& o = octaves_[size_t(k)];
        o.seed = seed + 1013u * uint32_t(k);
        o.frequency = frequency;
        o.amplitude = amplitude;
        int32_t lo = 0, hi = 0;
        for (int parity = 0; parity < 2; ++parity) {
            o.sx[parity].resize(size_t(count));
            o.ix[parity].resize(size_t(count));
            for (int32_t c = 0; c < count; ++c) {
                const double fx = px[parity][c] * frequency;
                const double flx = std::floor(fx);
                o.sx[parity][size_t(c)] = smoothstep01(fx - flx);
                o.ix[parity][size_t(c)] = int32_t(flx);
                const int32_t i = int32_t(flx);
                // The cell range spans both parity sets and starts from the first even point.
                if ((parity == 0 && c == 0) || i < lo) lo = i;
                if ((parity == 0 && c == 0) || i > hi) hi = i;
            }
        }
        o.i_lo = lo;
        for (int parity = 0; parity < 2; ++parity) {
            // Cells are kept relative to lo so they index c0 and c1 directly; cells -3 to 4 give
            // lo -3 and a width of 9, since each point also reads cell i + 1.
            for (int32_t& i : o.ix[parity]) i -= lo;
        }
        // With no points the cached rows stay empty.
        o.c0.assign(size_t(count > 0 ? hi - lo + 2 : 0), 0.0);
        o.c1.assign(o.c0.size(), 0.0);
        weight_ = weight_ + amplitude;
        frequency = frequency * 2.03;
        amplitude = amplitude * 0.5;
    }
}

// out must hold count values; parity picks the even or odd x set.
void FbmRow::eval(int parity, double py, double* out) {
    const int32_t count = count_;
    for (int32_t k = 0; k < count; ++k) out[k] = 0.0;
    for (Octave& o : octaves_) {
        const double fy = py * o.frequency;
        const double fly = std::floor(fy);
        const int32_t iy = int32_t(fly);
        const double sy = smoothstep01(fy - fly);
        // Rows of the same integer y cell reuse the cached lattice values.
        if (!o.valid || o.iy != iy) {
            const size_t width = o.c0.size();
            for (size_t i = 0; i < width; ++i) {
                // i_lo plus i wraps in unsigned arithmetic exactly as value_noise's cells do, so
                // cached values match fbm's.
                const uint32_t ix = uint32_t(o.i_lo) + uint32_t(i);
                o.c0[i] = lattice_value(o.seed, ix, uint32_t(iy));
                o.c1[i] = lattice_value(o.seed, ix, uint32_t(iy) + 1u);
            }
            o.iy = iy;
            o.valid = true;
        }
        const double* c0 = o.c0.data();
        const double* c1 = o.c1.data();
        const double* sxs = o.sx[parity & 1].data();
        const int32_t* ixs = o.ix[parity & 1].data();
        const double amplitude = o.amplitude;
        for (int32_t k = 0; k < count; ++k) {
            const double sx = sxs[k];
            const size_t i = size_t(ixs[k]);
            const double top = (c0[i + 1] - c0[i]) * sx + c0[i];
            const double bottom = (c1[i + 1] - c1[i]) * sx + c1[i];
            out[k] = out[k] + ((bottom - top) * sy + top) * amplitude;
        }
    }
    for (int32_t k = 0; k < count; ++k) out[k] = out[k] / weight_;
}

}  // namespace quarn
