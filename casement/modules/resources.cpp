// The resources module: closes what a page holds by resource id.
//
//   close {rid}  → null   the resource must be one the calling window made
//
// It also drops a window's resources when its page goes (a new page, or the window's end).
#include <casement/app.hpp>

#include "module.hpp"
#include "module_args.hpp"
#include "resource_table.hpp"

namespace casement::modules {
namespace {

class ResourcesModule final : public Plugin {
 public:
  explicit ResourcesModule(std::shared_ptr<ResourceTable> table) : m_table(std::move(table)) {}

  std::string_view name() const override { return "resources"; }

  Result<void> setup(App& app, const boost::json::value&) override {
    // The table outlives the listeners: it is shared with every module, which the App owns.
    m_table->set_window_watch([&app, table = std::weak_ptr(m_table)](const std::string& window) {
      app.listen(window, [table, window](WindowEvent& event) {
        using Kind = WindowEvent::Kind;
        if (event.kind != Kind::page_changed && event.kind != Kind::destroyed) return;
        if (auto held = table.lock()) held->drop_window(window, event.kind == Kind::destroyed);
      });
    });
    return {};
  }

  bool handle(Invocation& call, std::string_view command) override {
    if (command != "close") return false;
    auto rid = read_rid(call.call, "close");
    if (!rid) {
      call.responder.reject(rid.error().message);
      return true;
    }
    if (auto closed = m_table->close(call.window, *rid); !closed)
      call.responder.reject(closed.error().message);
    else
      call.responder.resolve(nullptr);
    return true;
  }

 private:
  std::shared_ptr<ResourceTable> m_table;
};

}  // namespace

std::unique_ptr<Plugin> make_resources_module(std::shared_ptr<ResourceTable> table) {
  return std::make_unique<ResourcesModule>(std::move(table));
}

}  // namespace casement::modules
