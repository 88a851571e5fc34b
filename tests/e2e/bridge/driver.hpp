#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <casement/app.hpp>

#include "core/bridge/page_scripts.hpp"

// An in-process driver for end-to-end tests of the command bridge: the application runs its
// loop on the main thread, the tests run on another and reach the web views through the loop.
namespace bridge_e2e {

using namespace std::chrono_literals;

// Runs `task` on the UI thread and waits for it.
void on_ui(const std::function<void()>& task);

// Evaluates `body` as the body of an async function in the page of window `label` and returns
// its result as JSON text, or "THREW: " and the message.
std::string run(const std::string& label, const std::string& body,
                std::chrono::milliseconds timeout = 20s);

// Loads `url` in window `label` and waits until the page has finished loading.
void load(const std::string& label, const std::string& url);

// Replaces the scripts of window `label`'s web view (the web view's own script stays first).
void set_page_scripts(const std::string& label, const std::vector<casement::PageScript>& scripts);

casement::App& app();

// Addresses of the test's own servers: plain http and https with a self-signed certificate.
std::string http_origin();
std::string https_origin();

// What the test's command handler has seen of `record` calls, in arrival order.
std::vector<int> recorded();

}  // namespace bridge_e2e
