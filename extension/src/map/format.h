#pragma once
// The bounded text formatting every message and key text is made with; the map's texts use it as
// the world's do.

#include <string>

namespace quarn {

// printf-style formatting through a 512-byte buffer: a longer text is cut at 511 bytes, possibly
// inside a multi-byte character. Formats are always literals, so the compiler checks the arguments.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quarn
