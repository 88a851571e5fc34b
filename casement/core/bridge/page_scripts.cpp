/*
 * Turns script templates into the list of scripts a web view injects. Each template is looked up
 * by name and its placeholders are replaced, first with the names shared with the native side and
 * then with values for this web view, such as labels and the invoke key. The list's order is the
 * injection order, and later scripts build on what earlier ones set up.
 */
#include "core/bridge/page_scripts.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>
#include <utility>

#include "core/bridge/names.hpp"

namespace casement {
namespace {

// Yields a quoted and escaped literal, so a label holding quotes or backslashes stays one string
// inside the script.
std::string json_text(std::string_view text) {
  return boost::json::serialize(boost::json::string(text));
}

// The search resumes behind the inserted value, so a value that contains its own placeholder is
// not expanded again and the loop ends.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

// `text` with the bridge's names in place of their placeholders, then `extra`.
std::string fill_text(std::string text,
                      std::initializer_list<std::pair<std::string_view, std::string>> extra = {}) {
  const std::pair<std::string_view, std::string_view> names[] = {
      {"{{internals}}", bridge::internals},
      {"{{presence_flag}}", bridge::presence_flag},
      {"{{event_internals}}", bridge::event_internals},
      {"{{page_token}}", bridge::page_token},
      {"{{pattern_member}}", bridge::pattern_member},
      {"{{to_ipc_hook}}", bridge::to_ipc_hook},
      {"{{message_key_member}}", bridge::message_key_member},
      {"{{message_raw_member}}", bridge::message_raw_member},
      {"{{drag_attribute}}", bridge::drag_attribute},
      {"{{callback_header}}", bridge::callback_header},
      {"{{error_header}}", bridge::error_header},
      {"{{invoke_key_header}}", bridge::invoke_key_header},
      {"{{status_header}}", bridge::status_header},
      {"{{scheme}}", bridge::scheme},
      {"{{message_handler}}", bridge::message_handler},
  };
  // Shared names go in before the extras, so a label that happens to contain "{{scheme}}" keeps
  // that text unchanged.
  for (const auto& [placeholder, value] : names) replace_all(text, placeholder, value);
  for (const auto& [placeholder, value] : extra) replace_all(text, placeholder, value);
  return text;
}

std::string fill(std::string_view name,
                 std::initializer_list<std::pair<std::string_view, std::string>> extra = {}) {
  return fill_text(std::string(embedded_script(name)), extra);
}

}  // namespace

std::string page_script(std::string_view name) { return fill(name); }

std::string fill_page_names(std::string_view script) { return fill_text(std::string(script)); }

std::vector<PageScript> assemble_page_scripts(const PageScriptInputs& in) {
  std::vector<PageScript> scripts;
  // The web view's own channel comes after the internals object, whose answers it hands on,
  // and before the transport script, which takes hold of it.
  scripts.push_back({"bootstrap", fill("bootstrap")});
  scripts.push_back({"window_ipc", fill("window_ipc")});
  // The invoke key is filled into this script alone. Both values arrive as quoted literals, so the
  // template must not put quotes around the placeholders.
  scripts.push_back(
      {"transport", fill("transport", {{"{{invoke_key}}", json_text(in.invoke_key)},
                                       {"{{platform}}", json_text(bridge::platform)}})});
  scripts.push_back(
      {"metadata", fill("metadata", {{"{{window_label}}", json_text(in.window_label)},
                                     {"{{webview_label}}", json_text(in.webview_label)}})});
  // The freeze comes after the four scripts above have run and before the rest of the bundle and
  // the plug-in scripts, which therefore meet a frozen prototype.
  if (in.freeze_prototype)
    scripts.push_back({"freeze_prototype", "Object.freeze(Object.prototype)"});
  for (const char* name : {"pattern", "ipc_selector", "core", "event"})
    scripts.push_back({name, fill(name)});
  // Plug-in sources get the shared names but no extras: "{{invoke_key}}" in one of them would stay
  // as written.
  for (const PageScript& plugin : in.plugin_scripts)
    scripts.push_back({plugin.name, fill_text(plugin.source)});
  return scripts;
}

}  // namespace casement
