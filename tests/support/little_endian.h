#pragma once
// The tests' own little-endian writer: fixture files are laid out byte by byte here, never by the
// writers under test.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quarn::test {

struct LittleEndianBytes {
    std::vector<uint8_t> b;
    LittleEndianBytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    LittleEndianBytes& u16(uint16_t v) { return u8(uint8_t(v & 0xFF)).u8(uint8_t(v >> 8)); }
    LittleEndianBytes& i16(int16_t v) { return u16(uint16_t(v)); }
    LittleEndianBytes& u32(uint32_t v) { return u16(uint16_t(v & 0xFFFF)).u16(uint16_t(v >> 16)); }
    LittleEndianBytes& i32(int32_t v) { return u32(uint32_t(v)); }
    LittleEndianBytes& f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    LittleEndianBytes& f64(double d) {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        return u32(uint32_t(v & 0xFFFFFFFFu)).u32(uint32_t(v >> 32));
    }
    LittleEndianBytes& raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // A 16-bit length, then the bytes.
    LittleEndianBytes& text(const std::string& s) { return u16(uint16_t(s.size())).raw(s); }
};

inline void patch_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

}  // namespace quarn::test
