// Map markings.

#include <gtest/gtest.h>

#include "world/marking.h"

namespace quarn {
namespace {

TEST(MarkingKinds, names_of_the_four_kinds_and_a_question_mark_for_any_other) {
    struct Case {
        int32_t kind;
        const char* name;
    };
    const Case cases[] = {{0, "Objective"}, {1, "Phase line"}, {2, "Target reference point"},
                          {3, "Note"},      {4, "?"},          {-1, "?"}};
    for (const Case& c : cases) EXPECT_STREQ(marking_kind_name(c.kind), c.name) << c.kind;
}

}  // namespace
}  // namespace quarn
