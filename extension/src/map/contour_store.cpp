/*
 * Loads a contour file held in memory and answers per-chunk queries about it. load checks the
 * header, decodes the predicted 16-bit height grid, smooths it into scaled float heights, and
 * keeps in raw only the bytes before the grid: the header, the chunk index and the per-chunk
 * records. chunk_entry reads one chunk's index entry from raw and checks that its records fit
 * inside raw; chunk_labels and chunk_spot_heights then walk those records. float_to_half packs the
 * heights into 16-bit IEEE halves for heights_as_half.
 */
#include "map/contour_store.h"

#include <bit>
#include <cstring>

namespace quarn {
namespace {

uint16_t read_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
int16_t read_i16(const uint8_t* p) { return int16_t(read_u16(p)); }
uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
float read_f32(const uint8_t* p) { return std::bit_cast<float>(read_u32(p)); }

// Undoes the predictor: each delta is the sample minus left + up - up-left, all modulo 65536.
void decode_grid(const uint8_t* d, uint32_t w, uint32_t h, std::vector<uint16_t>& v) {
    const size_t sw = w;
    v.resize(sw * h);
    uint16_t* row = v.data();
    row[0] = read_u16(d);
    // The first row predicts from the left only, and the first sample is stored as it is.
    for (size_t j = 1; j < sw; ++j) row[j] = uint16_t(read_u16(d + 2 * j) + uint32_t(row[j - 1]));
    for (size_t i = 1; i < h; ++i) {
        const uint16_t* up = row;
        row += sw;
        const uint8_t* di = d + 2 * i * sw;
        row[0] = uint16_t(read_u16(di) + uint32_t(up[0]));
        for (size_t j = 1; j < sw; ++j) {
            // The sum may wrap in 32 bits, but the cut to 16 bits still gives the right value
            // modulo 65536; for example, with up-left 10, up 12, left 11 and delta 3, the sample
            // is 3 + 11 + 12 - 10 = 16.
            row[j] = uint16_t(uint32_t(read_u16(di + 2 * j)) + row[j - 1] + up[j] - up[j - 1]);
        }
    }
}

// 1-2-1 / 2-4-2 / 1-2-1 over 16, edges clamped so that a missing neighbour is the pixel itself.
// The integer sum (at most 16 x 65535) is exact in a float.
inline float smooth_pixel(const uint16_t* u, const uint16_t* c, const uint16_t* d, size_t l, size_t j, size_t r,
                          float scale, float offset) {
    const uint32_t sum =
        (uint32_t(u[j]) + d[j] + c[l] + c[r]) * 2 + uint32_t(c[j]) * 4 + u[l] + u[r] + d[l] + d[r];
    // The weights add up to 16, so a flat area keeps its value before the scale and offset are
    // applied.
    return float(sum) * 0.0625f * scale - offset;
}

void smooth_grid(const std::vector<uint16_t>& v, uint32_t w, uint32_t h, float scale, float offset,
                 std::vector<float>& out) {
    const size_t sw = w;  // at least 2, so the first and last columns differ
    out.resize(sw * h);
    for (size_t i = 0; i < h; ++i) {
        const uint16_t* c = v.data() + i * sw;
        const uint16_t* u = i > 0 ? c - sw : c;
        const uint16_t* d = i + 1 < h ? c + sw : c;
        float* o = out.data() + i * sw;
        o[0] = smooth_pixel(u, c, d, 0, 0, 1, scale, offset);
        for (size_t j = 1; j + 1 < sw; ++j) o[j] = smooth_pixel(u, c, d, j - 1, j, j + 1, scale, offset);
        o[sw - 1] = smooth_pixel(u, c, d, sw - 2, sw - 1, sw - 1, scale, offset);
    }
}

}  // namespace

void ContourStore::clear() {
    // Swapping with empty vectors frees their memory, where clear() would keep it; a failed load
    // therefore leaves the store empty.
    std::vector<uint8_t>().swap(raw);
    std::vector<float>().swap(heights);
    chunks_x = 0;
    chunks_y = 0;
    grid_w = 0;
    grid_h = 0;
}

bool ContourStore::load(const uint8_t* bytes, size_t length) {
    clear();
    if (bytes == nullptr || length < kContourHeaderSize) return false;
    if (std::memcmp(bytes, kContourMagic, sizeof kContourMagic) != 0) return false;
    const uint32_t cx = read_u32(bytes + 8);
    const uint32_t cy = read_u32(bytes + 12);
    if (cx < 1 || cx > kContourMaxChunks || cy < 1 || cy > kContourMaxChunks) return false;
    const uint32_t w = read_u32(bytes + 16);
    const uint32_t h = read_u32(bytes + 20);
    if (w < kContourMinGrid || w > kContourMaxGrid || h < kContourMinGrid || h > kContourMaxGrid) return false;
    const float file_pixel_size = read_f32(bytes + 24);
    const float scale = read_f32(bytes + 28);
    const float offset = read_f32(bytes + 32);
    // A pixel size or scale that is zero or negative is refused along with NaN.
    if (!(file_pixel_size > 0.0f) || !(scale > 0.0f)) return false;  // NaN fails too
    // Every size in 64 bits: the grid alone may be 2^31 bytes and the offset up to 2^32 - 1.
    const uint64_t grid_offset = read_u32(bytes + 36);
    // The grid must start after the header and the full chunk index, so chunk_entry can read any
    // entry from raw without a further check.
    if (grid_offset < kContourHeaderSize + kChunkIndexEntrySize * uint64_t(cx) * cy) return false;
    const uint64_t grid_bytes = 2 * uint64_t(w) * h;
    if (uint64_t(length) < grid_offset + grid_bytes) return false;

    std::vector<uint16_t> samples;
    decode_grid(bytes + grid_offset, w, h, samples);
    smooth_grid(samples, w, h, scale, offset, heights);
    // Only the bytes before the grid are kept; the grid itself survives only as heights.
    raw.assign(bytes, bytes + grid_offset);
    chunks_x = cx;
    chunks_y = cy;
    grid_w = w;
    grid_h = h;
    pixel_size = file_pixel_size;
    return true;
}

bool ContourStore::chunk_entry(int32_t x, int32_t y, ChunkIndexEntry& out) const {
    if (raw.empty() || x < 0 || y < 0 || uint32_t(x) >= chunks_x || uint32_t(y) >= chunks_y) return false;
    // The load checked that the whole index lies inside raw.
    const uint8_t* e = raw.data() + kContourHeaderSize + kChunkIndexEntrySize * (uint64_t(y) * chunks_x + uint32_t(x));
    out.data_offset = read_u32(e);
    out.label_count = read_u32(e + 4);
    out.spot_count = read_u32(e + 8);
    // The end is summed in 64 bits, so huge counts read from the file cannot wrap past the size
    // check.
    const uint64_t end = uint64_t(out.data_offset) + kContourLabelSize * uint64_t(out.label_count) +
                         kSpotHeightSize * uint64_t(out.spot_count);
    return uint64_t(raw.size()) >= end;
}

void ContourStore::chunk_labels(int32_t x, int32_t y, int32_t step, std::vector<ContourLabel>& out) const {
    out.clear();
    ChunkIndexEntry e;
    // A step of zero or less returns nothing, which also keeps the modulo below from dividing by
    // zero.
    if (step <= 0 || !chunk_entry(x, y, e)) return;
    const uint8_t* p = raw.data() + e.data_offset;
    for (uint32_t k = 0; k < e.label_count; ++k, p += kContourLabelSize) {
        const int32_t level = read_i16(p + 4);
        // Only levels that are multiples of step are kept; with step 20, levels 0, 20 and -40 pass
        // and 10 does not.
        if (level % step != 0) continue;
        // The two stored positions are multiplied by 4 and the fourth field is divided by 100; the
        // level is kept as it was read.
        out.push_back(ContourLabel{float(read_i16(p) * 4), float(read_i16(p + 2) * 4), float(read_i16(p + 6)) / 100.0f,
                                   level});
    }
}

void ContourStore::chunk_spot_heights(int32_t x, int32_t y, std::vector<SpotHeight>& out) const {
    out.clear();
    ChunkIndexEntry e;
    if (!chunk_entry(x, y, e)) return;
    // Spot heights follow directly after the chunk's labels in its record.
    const uint8_t* p = raw.data() + uint64_t(e.data_offset) + kContourLabelSize * uint64_t(e.label_count);
    out.reserve(e.spot_count);
    for (uint32_t k = 0; k < e.spot_count; ++k, p += kSpotHeightSize) {
        out.push_back(SpotHeight{float(read_i16(p) * 4), float(read_i16(p + 2) * 4), read_i16(p + 4)});
    }
}

void ContourStore::heights_as_half(std::vector<uint16_t>& out) const {
    out.resize(heights.size());
    for (size_t k = 0; k < heights.size(); ++k) out[k] = float_to_half(heights[k]);
}

uint16_t float_to_half(float f) {
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    // Removing 112, the difference between the float and half exponent biases (127 - 15), gives
    // the half's biased exponent; 1.0f gives e = 15 and m = 0, which is 0x3C00.
    const int32_t e = int32_t((bits >> 23) & 0xFFu) - 112;  // half's biased exponent
    const uint32_t m = bits & 0x7FFFFFu;
    // Exponents beyond the half's range, including float infinity and NaN, give a signed infinity.
    if (e > 30) return uint16_t(sign | 0x7C00u);
    if (e >= 1) {
        // A carry out of the fraction steps into the exponent, at most up to infinity.
        return uint16_t(sign | ((uint32_t(e) << 10 | m >> 13) + ((m >> 12) & 1u)));
    }
    if (e >= -10) {
        const uint32_t full = m | 0x800000u;
        // Exponents from -10 to 0 give a subnormal half: the implicit 1 is restored and the shift
        // grows as e falls, with the same rounding.
        return uint16_t(sign | ((full >> (14 - e)) + ((full >> (13 - e)) & 1u)));
    }
    // Anything smaller becomes a signed zero.
    return uint16_t(sign);
}

}  // namespace quarn
