// The app module: what the running application is, and application-wide event listeners.
//
//   version, name, casement_version, identifier, bundle_type, supports_multiple_windows: {}
//   register_listener {event: "name", handler: <callback id>} -> listener id
//   remove_listener {event: "name", id: <listener id>} -> null
//
// Listeners are registered per calling window and are void once its page changes or it is
// destroyed. No application-wide event (a back button, a reopen request) exists on Linux, so
// nothing is ever delivered to them: registering and removing work, and that is all.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <casement/app.hpp>
#include <casement/arguments.hpp>
#include <casement/version.hpp>

#include "app_module.hpp"
#include "module.hpp"

namespace casement::modules {
namespace {

namespace json = boost::json;

std::string invalid(std::string_view command, std::string_view key, std::string_view what) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(what);
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

std::optional<std::string> read_event(Invocation& call, std::string_view command) {
  auto event = read_argument<std::string>(call.call, command, "event");
  if (!event) {
    call.responder.reject(event.error().message);
    return std::nullopt;
  }
  if (!valid_event_name(*event)) {
    call.responder.reject(invalid(command, "event",
                                  "an event name must be non-empty and made only of letters, "
                                  "digits, '-', '/', ':' and '_'"));
    return std::nullopt;
  }
  return std::move(*event);
}

std::optional<std::uint32_t> read_u32(Invocation& call, std::string_view command,
                                      std::string_view key) {
  auto value = read_argument<std::uint32_t>(call.call, command, key);
  if (!value) {
    call.responder.reject(value.error().message);
    return std::nullopt;
  }
  return *value;
}

class AppModule final : public Plugin {
 public:
  explicit AppModule(std::optional<AppFacts> facts) : m_facts(std::move(facts)) {}

  std::string_view name() const override { return "app"; }

  Result<void> setup(App& app, const json::value&) override {
    if (m_facts) return {};
    const AppManifest& manifest = app.manifest();
    m_facts = AppFacts{manifest.package.version.to_string(), manifest.package.name,
                       manifest.config.identifier,
                       [&app](std::string_view label, WindowListener listener) {
                         return app.listen(label, std::move(listener));
                       }};
    return {};
  }

  bool handle(Invocation& call, std::string_view command) override {
    if (!m_facts) return false;
    const AppFacts& facts = *m_facts;
    if (command == "version")
      call.responder.resolve(json::string(facts.version));
    else if (command == "name")
      call.responder.resolve(json::string(facts.name));
    else if (command == "casement_version")
      call.responder.resolve(json::string(casement::version));
    else if (command == "identifier")
      call.responder.resolve(json::string(facts.identifier));
    else if (command == "bundle_type")
      // How the program was installed; a packaged build (a .deb, an AppImage) sets it. This one
      // was not installed from a package.
      call.responder.resolve(nullptr);
    else if (command == "supports_multiple_windows")
      call.responder.resolve(true);
    else if (command == "register_listener")
      register_listener(call);
    else if (command == "remove_listener")
      remove_listener(call);
    else
      return false;
    return true;
  }

 private:
  struct Registration {
    std::string event;
    std::uint32_t handler = 0;
  };
  struct WindowListeners {
    bool watched = false;
    std::map<std::uint32_t, Registration> by_id;
  };

  void register_listener(Invocation& call) {
    constexpr std::string_view command = "register_listener";
    auto event = read_event(call, command);
    if (!event) return;
    const auto handler = read_u32(call, command, "handler");
    if (!handler) return;
    WindowListeners& window = m_windows[call.window];
    if (!window.watched) window.watched = watch(call.window);
    const std::uint32_t id = m_next_id++;
    window.by_id.emplace(id, Registration{std::move(*event), *handler});
    call.responder.resolve(id);
  }

  void remove_listener(Invocation& call) {
    constexpr std::string_view command = "remove_listener";
    const auto event = read_event(call, command);
    if (!event) return;
    const auto id = read_u32(call, command, "id");
    if (!id) return;
    const auto window = m_windows.find(call.window);
    if (window != m_windows.end()) {
      const auto found = window->second.by_id.find(*id);
      if (found != window->second.by_id.end() && found->second.event == *event) {
        window->second.by_id.erase(found);
        return call.responder.resolve(nullptr);
      }
    }
    call.responder.reject("no listener " + std::to_string(*id) + " for event `" + *event +
                          "` in this window");
  }

  // Drops the window's registrations when its page goes (their handlers go with it) and when
  // the window does.
  bool watch(const std::string& label) {
    if (!m_facts->listen) return false;
    return m_facts->listen(label, [this, label](WindowEvent& event) {
      if (event.kind == WindowEvent::Kind::destroyed)
        m_windows.erase(label);
      else if (event.kind == WindowEvent::Kind::page_changed)
        if (const auto window = m_windows.find(label); window != m_windows.end())
          window->second.by_id.clear();
    });
  }

  std::optional<AppFacts> m_facts;
  std::map<std::string, WindowListeners, std::less<>> m_windows;
  std::uint32_t m_next_id = 1;
};

}  // namespace

std::unique_ptr<Plugin> make_app_module() { return std::make_unique<AppModule>(std::nullopt); }

std::unique_ptr<Plugin> make_app_module(AppFacts facts) {
  return std::make_unique<AppModule>(std::move(facts));
}

}  // namespace casement::modules
