/*
 * Keeps the plug-ins in a vector whose order is also the order of set-up and of the page scripts.
 * The methods here hold one non-recursive mutex throughout, even while they call into a plug-in,
 * so `setup` and `page_script` must not call back into the registry.
 */
#include "core/plugin_registry.hpp"

#include <algorithm>

namespace casement {

void PluginRegistry::add(std::unique_ptr<Plugin> plugin) {
  std::lock_guard lock(m_mutex);
  auto same = std::ranges::find_if(
      m_entries, [&](const Entry& e) { return e.plugin->name() == plugin->name(); });
  // The new entry starts with `set_up` false, so a replacement is set up by the next pass.
  if (same != m_entries.end())
    *same = Entry{std::move(plugin)};
  else
    m_entries.push_back(Entry{std::move(plugin)});
}

Result<void> PluginRegistry::set_up_pending(
    App& app, const std::function<const boost::json::value&(std::string_view)>& settings_for) {
  std::lock_guard lock(m_mutex);
  for (Entry& entry : m_entries) {
    if (entry.set_up) continue;
    const std::string_view name = entry.plugin->name();
    // On failure the flag stays false: earlier entries remain set up, and a later call tries this
    // one again.
    if (auto r = entry.plugin->setup(app, settings_for(name)); !r)
      return Error{"plugin " + std::string(name) + " failed to set up: " + r.error().message};
    entry.set_up = true;
  }
  return {};
}

std::vector<PageScript> PluginRegistry::page_scripts() const {
  std::lock_guard lock(m_mutex);
  std::vector<PageScript> scripts;
  for (const Entry& entry : m_entries)
    if (auto script = entry.plugin->page_script(); !script.empty())
      scripts.push_back({std::string(entry.plugin->name()), std::move(script)});
  return scripts;
}

}  // namespace casement
