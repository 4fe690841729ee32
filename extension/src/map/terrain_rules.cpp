#include "map/terrain_rules.h"

#include <cmath>

namespace quarn {

namespace {

constexpr int kSlopePoints = 8;
constexpr float kSlopeGrade[kSlopePoints] = {0.0f, 0.05f, 0.1f, 0.15f, 0.2f, 0.3f, 0.45f, 0.6f};
constexpr float kSlopeTracked[kSlopePoints] = {1.0f, 1.05f, 1.2f, 1.4f, 1.7f, 2.6f, 5.0f, 10.0f};
constexpr float kSlopeWheeled[kSlopePoints] = {1.0f, 1.15f, 1.4f, 1.8f, 2.4f, 4.0f, 10.0f, 20.0f};

// Walking is quickest on a 5 % downhill and slows either way from there.
constexpr float kFootBestGrade = 0.05f;
constexpr float kFootSteepness = 3.5f;
constexpr float kFootCap = 8.0f;

float foot_factor(float grade) {
    const float f = std::exp((std::fabs(grade + kFootBestGrade) - kFootBestGrade) * kFootSteepness);
    return f > kFootCap ? kFootCap : f;
}

}  // namespace

float slope_factor(int mobility, bool on_road, float grade) {
    if (on_road) grade = grade * kRoadGradeFactor;
    if (mobility == kOnFoot) return foot_factor(grade);
    const float* row = mobility == kWheeled ? kSlopeWheeled : kSlopeTracked;
    if (grade < 0.0f) grade = grade * -kDescentGradeFactor;
    if (grade <= 0.0f) return 1.0f;
    for (int i = 1; i < kSlopePoints; ++i) {
        if (kSlopeGrade[i] > grade) {
            const float g0 = kSlopeGrade[i - 1], f0 = row[i - 1];
            return f0 + (grade - g0) * (row[i] - f0) / (kSlopeGrade[i] - g0);
        }
    }
    return row[kSlopePoints - 1];
}

float min_slope_factor(int mobility) {
    // The walking curve's value at its best grade, computed the way slope_factor computes it.
    return mobility == kOnFoot ? foot_factor(-kFootBestGrade) : 1.0f;
}

}  // namespace quarn
