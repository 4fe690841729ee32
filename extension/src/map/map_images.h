#pragma once
// Per-hex images of the whole map and the terrain readings they share with the plans and meshes.

#include <array>
#include <bit>
#include <cstdint>

namespace quarn {

// A colour is 32 bits whose bytes in memory are R, G, B, A, whatever the machine's byte order, so that a
// buffer of colours is also a buffer of RGBA8 pixels.
constexpr uint32_t colour_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return std::bit_cast<uint32_t>(std::array<uint8_t, 4>{r, g, b, a});
}

// The four bytes of a colour in memory order: R, G, B, A.
constexpr std::array<uint8_t, 4> colour_bytes(uint32_t colour) {
    return std::bit_cast<std::array<uint8_t, 4>>(colour);
}

// Cover of this height or more is tall: darker on the map, tall in the plans.
inline constexpr uint8_t kTallCover = 20;  // metres

// Lower limits in percent of the slope classes 1 to 4.
inline constexpr int kSlopeClassLimits[4] = {3, 7, 15, 30};

// Grade in percent -> 0..4 by kSlopeClassLimits; a grade on a limit takes the higher class.
int slope_class(double grade);

}  // namespace quarn
