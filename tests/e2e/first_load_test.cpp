#include <gtest/gtest.h>

#include <app_config.hpp>
#include <context.hpp>
#include <thread>

#include "driver.hpp"

namespace {

using namespace std::chrono_literals;

// The window's first address refuses connections: the window stays empty, with no error page
// and no second attempt.
TEST(FirstLoad, AnUnreachableFirstPageLeavesTheWindowEmpty) {
  EXPECT_EQ(e2e::wait_for_load("main", 0), e2e::LoadEnd::failed);
  // A retry would come soon after the failure, if at all.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(e2e::loads_started("main"), 1);
  EXPECT_EQ(e2e::run("main", "return document.documentElement.innerText.trim();"), "\"\"");
  EXPECT_EQ(e2e::on_ui([] { return std::string(gtk_window_get_title(e2e::window("main"))); }),
            app_config::title);
}

}  // namespace

int main(int argc, char** argv) {
  e2e::run_tests_in_app(argc, argv, quenmoor::generated_manifest(quenmoor::packed_assets()));
}
