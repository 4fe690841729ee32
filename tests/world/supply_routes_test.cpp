// Supply routes and convoys.

#include <gtest/gtest.h>

#include "world/supply_route.h"

namespace quarn {
namespace {

TEST(ConvoyStates, names_of_the_six_legs_and_with_the_trains_above_them) {
    struct Case {
        uint8_t state;
        const char* name;
    };
    const Case cases[] = {{0, "With the trains"},    {1, "To the source"}, {2, "Loading"},
                          {3, "To the destination"}, {4, "Unloading"},     {5, "Returning to the trains"},
                          {6, "With the trains"},    {255, "With the trains"}};
    for (const Case& c : cases) EXPECT_STREQ(convoy_state_name(c.state), c.name) << int(c.state);
}

}  // namespace
}  // namespace quarn
