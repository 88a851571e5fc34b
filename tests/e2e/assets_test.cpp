#include <gtest/gtest.h>

#include "harness.hpp"

namespace {

using e2e::Process;
using e2e::XSession;

// The checks run inside the program's own web views; it reports each failure on stderr.
TEST(BuiltInFiles, ServeTheFrontEndLocallyAndToTheHostedOriginOnly) {
  XSession x;
  Process app({ASSET_APP_BIN});
  EXPECT_EQ(app.wait(std::chrono::seconds(90)), 0) << app.stderr_text();
  EXPECT_NE(app.stderr_text().find("all checks passed"), std::string::npos) << app.stderr_text();
}

}  // namespace
