/*
 * Keeps type-erased shared pointers in an ordered map and checks the asking window's label before
 * giving one out or removing it. Typed reads pass through find and removals through close, and
 * both leave the existence and ownership checks to owned. The set of watched labels makes the
 * window callback run once per label, until drop_window forgets a window that is gone.
 */
#include "resource_table.hpp"

namespace casement::modules {

Rid ResourceTable::add_entry(const std::string& window, std::shared_ptr<void> object,
                             std::type_index type, std::string_view kind) {
  // Ids are not reused while the counter lasts; after it wraps, the ones in use are skipped.
  while (m_next == 0 || m_entries.contains(m_next)) ++m_next;
  // Id 0 is skipped because lookup returns it for "not held"; after 4294967295 the counter wraps
  // to 0 and the next call steps past it.
  const Rid rid = m_next++;
  m_entries.emplace(rid, Entry{window, std::move(object), type, std::string(kind)});
  // The label is recorded even with no callback set, so set_window_watch must come before a
  // window's first resource.
  if (m_watched.insert(window).second && m_watch) m_watch(window);
  return rid;
}

const ResourceTable::Entry* ResourceTable::owned(std::string_view window, Rid rid,
                                                 Error& error) const {
  const auto it = m_entries.find(rid);
  if (it == m_entries.end()) {
    error = Error{"there is no resource with id " + std::to_string(rid)};
    return nullptr;
  }
  if (it->second.window != window) {
    error = Error{"resource " + std::to_string(rid) + " belongs to another window"};
    return nullptr;
  }
  return &it->second;
}

Result<std::shared_ptr<void>> ResourceTable::find(std::string_view window, Rid rid,
                                                  std::type_index type,
                                                  std::string_view kind) const {
  Error error;
  const Entry* entry = owned(window, rid, error);
  if (!entry) return error;
  // The static cast in get relies on this exact match; a resource stored as a derived type is
  // refused when asked for as its base.
  if (entry->type != type)
    return Error{"resource " + std::to_string(rid) + " is " + entry->kind + ", not " +
                 std::string(kind)};
  return entry->object;
}

Rid ResourceTable::lookup(std::string_view window, const void* object) const {
  for (const auto& [rid, entry] : m_entries)
    if (entry.window == window && entry.object.get() == object) return rid;
  return 0;
}

Result<void> ResourceTable::close(std::string_view window, Rid rid) {
  Error error;
  if (!owned(window, rid, error)) return error;
  m_entries.erase(rid);
  return {};
}

void ResourceTable::drop_window(const std::string& window, bool window_gone) {
  std::erase_if(m_entries, [&](const auto& item) { return item.second.window == window; });
  // After a mere page change the label stays, as its listener is still in place; forgetting it
  // would make the next resource register a second one.
  if (window_gone) m_watched.erase(window);
}

}  // namespace casement::modules
