#pragma once
// Knobs of the long runs made by hand (scripts/soak.sh): a whole number from the environment, or
// the fallback when the variable is unset or empty.

#include <cstdlib>

namespace quarn_test {

inline int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != 0 ? std::atoi(v) : fallback;
}

}  // namespace quarn_test
