// Civilian traffic.

#include <gtest/gtest.h>

#include "world/civilian.h"

namespace quarn {
namespace {

TEST(CivilianNames, vehicle_kinds_and_states_with_a_question_mark_out_of_range) {
    struct Case {
        int32_t value;
        const char* kind;
        const char* state;
    };
    const Case cases[] = {{0, "car", "driving"},
                          {1, "bus", "parked"},
                          {2, "tractor", "pulled over"},
                          {3, "lorry", "on its way to a scene"},
                          {4, "police car", "at a scene"},
                          {5, "fire engine", "going home"},
                          {6, "ambulance", "?"},
                          {7, "?", "?"},
                          {-1, "?", "?"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(civilian_type_name(c.value), c.kind) << c.value;
        EXPECT_STREQ(civilian_state_name(c.value), c.state) << c.value;
    }
}

}  // namespace
}  // namespace quarn
