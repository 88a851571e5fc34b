/*
 * Checks how a window is centred on a monitor's work area. The arithmetic runs in whole device
 * pixels and the result is divided by the scale, so rounding and truncation show in the expected
 * values.
 */
#include <gtest/gtest.h>

#include "core/placement.hpp"

namespace casement {
namespace {

// Offsets are from the work area's top-left corner, in logical pixels.
struct Case {
  const char* name;
  SizeRequest size;
  MonitorInfo monitor;
  LogicalRect expected;
};

const SizeRequest main_window{1100, 800, 380, 560, {}, {}};

// Scale 2 gives (2880 - 2200) / 2 / 2 = 170. Halving drops the remainder toward zero: 821 / 2 is
// 410 and -99 / 2 is -49, not -50. The work area's own origin is added, so a panel of 30 gives 30
// + 125 = 155.
const Case cases[] = {
    {"scale 2 on 1440x900 points", main_window, {{0, 0, 2880, 1800}, 2}, {170, 50, 1100, 800}},
    {"scale 1 on 1920x1080", main_window, {{0, 0, 1920, 1080}, 1}, {410, 140, 1100, 800}},
    {"scale 1 with an odd remainder", main_window, {{0, 0, 1921, 1081}, 1}, {410, 140, 1100, 800}},
    {"scale 1.5 on 2560x1440 device pixels",
     main_window,
     {{0, 0, 2560, 1440}, 1.5},
     {(2560 - 1650) / 2 / 1.5, (1440 - 1200) / 2 / 1.5, 1100, 800}},
    {"a work area smaller than the window",
     main_window,
     {{0, 0, 1000, 700}, 1},
     {-50, -50, 1100, 800}},
    {"odd negative difference truncates toward zero",
     main_window,
     {{0, 0, 1001, 701}, 1},
     {-49, -49, 1100, 800}},
    {"a work area below a top panel", main_window, {{0, 30, 1920, 1050}, 1}, {410, 155, 1100, 800}},
    {"a second monitor to the right",
     main_window,
     {{1920, 0, 1920, 1080}, 1},
     {2330, 140, 1100, 800}},
    {"the minimum clamps a smaller size",
     {300, 400, 380, 560, {}, {}},
     {{0, 0, 1920, 1080}, 1},
     {770, 260, 380, 560}},
    {"the maximum clamps a larger size",
     {1100, 800, {}, {}, 1000, 600},
     {{0, 0, 1920, 1080}, 1},
     {460, 240, 1000, 600}},
};

class Placement : public testing::TestWithParam<Case> {};

TEST_P(Placement, CentresOnTheWorkArea) {
  const Case& c = GetParam();
  const LogicalRect rect = centred(c.size, c.monitor);
  EXPECT_DOUBLE_EQ(rect.x, c.expected.x);
  EXPECT_DOUBLE_EQ(rect.y, c.expected.y);
  EXPECT_DOUBLE_EQ(rect.width, c.expected.width);
  EXPECT_DOUBLE_EQ(rect.height, c.expected.height);
}

// GoogleTest accepts only letters, digits and underscores in these names, so `scale 1.5` becomes
// `scale_1_5`. Names must still differ after the replacement. The cast matters because isalnum is
// undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Cases, Placement, testing::ValuesIn(cases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST(Placement, RoundsHalfDevicePixelsAwayFromZero) {
  // 101 x 1.5 = 151.5 device pixels, rounded to 152: (400 - 152) / 2 = 124.
  const LogicalRect rect = centred({101, 101, {}, {}, {}, {}}, {{0, 0, 400, 400}, 1.5});
  // Without the rounding step the offset would be (400 - 151.5) / 2 = 124.25 device pixels.
  EXPECT_DOUBLE_EQ(rect.x, 124 / 1.5);
}

}  // namespace
}  // namespace casement
