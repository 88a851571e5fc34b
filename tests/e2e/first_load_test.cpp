#include <gtest/gtest.h>

#include <context.hpp>

#include "driver.hpp"

namespace {

using namespace std::chrono_literals;

// The window's first address refuses connections: the window stays empty, with no error page
// and no second attempt.
TEST(FirstLoad, AnUnreachableFirstPageLeavesTheWindowEmpty) {
  WebKitWebView* view = e2e::main_webview();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(e2e::spin_until([&] { return !webkit_web_view_is_loading(view); }));
  int loads = 0;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, int* n) {
                     if (e == WEBKIT_LOAD_STARTED) ++*n;
                   }),
                   &loads);
  e2e::spin_for(1s);
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(e2e::run_js(view, "return document.documentElement.innerText.trim();"), "\"\"");
  EXPECT_STREQ(gtk_window_get_title(e2e::find_window("Quenmoor")), "Quenmoor");
}

}  // namespace

int main(int argc, char** argv) {
  return e2e::run_tests_in_app(argc, argv, quenmoor::generated_manifest(quenmoor::packed_assets()));
}
