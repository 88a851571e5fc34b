#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace casement {

// One script injected at document start into the top frame of every page of a web view.
struct PageScript {
  std::string name;  // the script's file stem ("core", "transport") or the plug-in's name
  std::string source;
};

// What the scripts of one web view are assembled from.
struct PageScriptInputs {
  std::string_view invoke_key;
  std::string_view window_label;
  std::string_view webview_label;
  bool freeze_prototype = false;
  std::vector<PageScript> plugin_scripts;  // in registration order
};

// The scripts of a web view in injection order: the web view's own channel (window.ipc),
// bootstrap, transport, metadata, the core bundle (prototype freeze when asked, pattern,
// transport selector, core, event delivery), then the plug-in scripts with the bridge's names
// filled in.
std::vector<PageScript> assemble_page_scripts(const PageScriptInputs& inputs);

// An embedded script by file stem, with the bridge's names filled in; empty when unknown.
std::string page_script(std::string_view name);

// `script` with the bridge's page globals in place of their placeholders, as plug-in scripts get
// them.
std::string fill_page_names(std::string_view script);

// The embedded script by file stem, as written.
std::string_view embedded_script(std::string_view name);

}  // namespace casement
