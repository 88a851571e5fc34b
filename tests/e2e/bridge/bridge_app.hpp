#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver.hpp"

// The application the bridge tests run in: Quenmoor's configuration and grants for the window
// "main", a second window "other" that they do not reach, a test plug-in and command handler,
// and remote pages on the test's own servers.
namespace bridge_e2e {

using e2e::app;
using e2e::load;
using e2e::on_ui;
using e2e::run;
using e2e::set_page_scripts;

// The app's own test page, and the same page behind a policy that keeps it from the custom
// scheme, so that it calls over script messages.
inline const std::string local = "casement://localhost/index.html";
inline const std::string local_csp = "casement://localhost/csp.html";

// Origins that serve a remote page at every path: plain http, and https with the test
// certificate, which the web views trust for 127.0.0.1.
std::string http_origin();
std::string https_origin();

// What the test's command handler has seen of `record` calls, and the test plug-in of `hold`
// calls, in arrival order; and a wait until `condition` holds for it, which tells whether it did
// in time.
std::vector<int> recorded();
bool wait_recorded(const std::function<bool(const std::vector<int>&)>& condition);

// Answers the `hold` calls kept so far: with the failure of a call ended without an answer.
void let_held_calls_go();

// How many addresses the link opener has handed to the desktop, which here only counts them.
int external_opens();

}  // namespace bridge_e2e
