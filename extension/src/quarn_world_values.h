#pragma once
// How the views hand the core's values to scripts: texts as engine strings, hexes as integer pairs
// and hex centres as map-metre points. One home for the conversions every view file uses.

#include <cstdint>
#include <string_view>

#include "map/hex.h"
#include "quarn_world.h"

namespace godot {

inline String utf8_text(std::string_view s) { return String::utf8(s.data(), int64_t(s.size())); }

inline Vector2i hex_of(quarn::HexCoord h) { return Vector2i(h.col, h.row); }

inline Vector2 centre_of(quarn::HexCoord h) {
    const quarn::Point2 c = quarn::hex_center(h);
    return Vector2(float(c.x), float(c.y));
}

}  // namespace godot
