#include "map/format.h"

#include <cstdarg>
#include <cstdio>

namespace quarn {

std::string format(const char* fmt, ...) {
    char buffer[512];
    buffer[0] = '\0';
    va_list args;
    va_start(args, fmt);
    const int written = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    if (written < 0) return std::string();
    // Up to the first NUL: a %c of 0 ends the text, as a C string would.
    return std::string(buffer);
}

}  // namespace quarn
