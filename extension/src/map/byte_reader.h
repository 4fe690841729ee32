#pragma once
// A cursor over untrusted little-endian bytes. Every read checks the bytes that remain first; the first
// short read clears ok and every later read fails too, so a reader may check ok once per step.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarn {

struct ByteReader {
    const uint8_t* next = nullptr;  // next unread byte
    size_t remaining = 0;           // bytes left after next
    bool ok = true;                 // false from the first failed read on

    ByteReader() = default;
    ByteReader(const uint8_t* bytes, size_t length) : next(bytes), remaining(length) {}

    // True, without reading, when n more bytes can be read.
    bool has(uint64_t n) const { return ok && n <= uint64_t(remaining); }

    // Copies n bytes out and advances; fails, clearing ok, when fewer than n remain.
    bool read(void* out, size_t n) {
        const uint8_t* p = take(n);
        if (p == nullptr) return false;
        if (n > 0) std::memcpy(out, p, n);
        return true;
    }

    // Hands out the next n bytes in place and advances; nullptr, clearing ok, when fewer than n remain.
    const uint8_t* take(size_t n) {
        if (!ok || n > remaining) {
            ok = false;
            return nullptr;
        }
        const uint8_t* p = next;
        next += n;
        remaining -= n;
        return p;
    }

    // The typed reads give 0 on failure; check ok.
    uint8_t u8() {
        const uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    uint16_t u16() {
        const uint8_t* p = take(2);
        return p ? uint16_t(p[0] | (p[1] << 8)) : 0;
    }
    uint32_t u32() {
        const uint8_t* p = take(4);
        return p ? uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24) : 0;
    }
    uint64_t u64() {
        const uint8_t* p = take(8);
        if (p == nullptr) return 0;
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
        return v;
    }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }
    int64_t i64() { return int64_t(u64()); }
    double f64() {
        const uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
};

}  // namespace quarn
