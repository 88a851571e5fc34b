#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "casement/plugin.hpp"
#include "casement/result.hpp"
#include "core/bridge/page_scripts.hpp"

namespace casement {

// The registered plug-ins, core services first, in the order of registration. One lock guards
// the list while plug-ins are set up and while a plug-in is asked whether it takes a call.
class PluginRegistry {
 public:
  // Adds `plugin` after the others; one with the name of an earlier one replaces it in place.
  void add(std::unique_ptr<Plugin> plugin);

  // Sets up every plug-in not yet set up, in list order, with its settings from `settings_for`.
  // The first failure stops the pass.
  Result<void> set_up_pending(
      App& app, const std::function<const boost::json::value&(std::string_view)>& settings_for);

  // Runs `body` with the plug-in named `name`, or with nullptr when there is none, under the
  // lock. `body` must not call back into the registry.
  template <typename F>
  decltype(auto) with(std::string_view name, F&& body) {
    std::lock_guard lock(m_mutex);
    Plugin* found = nullptr;
    for (auto& entry : m_entries)
      if (entry.plugin->name() == name) {
        found = entry.plugin.get();
        break;
      }
    return body(found);
  }

  // Whether `test` holds for every plug-in, asked in list order under the lock.
  template <typename F>
  bool all_of(F&& test) {
    std::lock_guard lock(m_mutex);
    for (auto& entry : m_entries)
      if (!test(*entry.plugin)) return false;
    return true;
  }

  // Runs `body` for every plug-in, in list order, under the lock.
  template <typename F>
  void for_each(F&& body) {
    std::lock_guard lock(m_mutex);
    for (auto& entry : m_entries) body(*entry.plugin);
  }

  // The page scripts of the plug-ins that have one, in list order.
  std::vector<PageScript> page_scripts() const;

 private:
  struct Entry {
    std::unique_ptr<Plugin> plugin;
    bool set_up = false;
  };
  mutable std::mutex m_mutex;
  std::vector<Entry> m_entries;
};

}  // namespace casement
