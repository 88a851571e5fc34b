#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>

#include <casement/result.hpp>

namespace casement::modules {

// A resource id: how a page names a native object the shell holds for it.
using Rid = std::uint32_t;

// The native objects pages hold (images, menus), keyed by resource id. Each entry remembers the
// label of the window whose page made it: a page can use or close only its own window's
// resources. The modules that make resources share one table.
//
// UI thread only: commands run there, and so do the window listeners that drop a window's
// resources. Objects are shared pointers, so one a command still uses outlives its closing.
class ResourceTable {
 public:
  // Called the first time a window gets a resource, with its label, so that the owner can
  // drop the window's resources when its page goes (see drop_window).
  using WindowWatch = std::function<void(const std::string& window)>;
  void set_window_watch(WindowWatch watch) { m_watch = std::move(watch); }

  // Stores `object`, a resource of kind `kind` ("image", "menu"), for window `window`.
  template <typename T>
  Rid add(const std::string& window, std::shared_ptr<T> object, std::string_view kind) {
    return add_entry(window, std::move(object), typeid(T), kind);
  }

  // The resource `rid` of window `window`, when it is a T; otherwise the reason it is not
  // ("there is no resource with id 7", "resource 7 belongs to another window", "resource 7 is
  // a menu, not an image"), `kind` naming what was expected.
  template <typename T>
  Result<std::shared_ptr<T>> get(std::string_view window, Rid rid, std::string_view kind) const {
    auto found = find(window, rid, typeid(T), kind);
    if (!found) return found.error();
    return std::static_pointer_cast<T>(*found);
  }

  // The id under which window `window` holds `object`, giving it one when it has none.
  template <typename T>
  Rid rid_of(const std::string& window, const std::shared_ptr<T>& object, std::string_view kind) {
    if (auto rid = lookup(window, object.get())) return rid;
    return add(window, object, kind);
  }

  // Removes resource `rid` of window `window`.
  Result<void> close(std::string_view window, Rid rid);

  // Removes every resource of window `window`. When the window itself is gone, it is watched
  // afresh should a window of that label get a resource again.
  void drop_window(const std::string& window, bool window_gone);

  std::size_t size() const { return m_entries.size(); }

 private:
  struct Entry {
    std::string window;
    std::shared_ptr<void> object;
    std::type_index type;
    std::string kind;
  };

  Rid add_entry(const std::string& window, std::shared_ptr<void> object, std::type_index type,
                std::string_view kind);
  Result<std::shared_ptr<void>> find(std::string_view window, Rid rid, std::type_index type,
                                     std::string_view kind) const;
  Rid lookup(std::string_view window, const void* object) const;
  const Entry* owned(std::string_view window, Rid rid, Error& error) const;

  std::map<Rid, Entry> m_entries;
  std::set<std::string, std::less<>> m_watched;
  WindowWatch m_watch;
  Rid m_next = 1;
};

}  // namespace casement::modules
