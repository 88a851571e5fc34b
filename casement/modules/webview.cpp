// The web view module: where each window's web view sits. A window holds one web view, which
// shares its label. `webview_position` and `webview_size` take an optional `label`, defaulting
// to the calling page's; they answer physical pixels within the window's client area.
// `print` is refused by the access rules (no grant), and there are no developer tools to
// toggle.
#include <string>

#include <boost/json.hpp>
#include <casement/app.hpp>
#include <casement/arguments.hpp>

#include "module.hpp"

namespace casement::modules {
namespace {

namespace json = boost::json;

class WebviewModule final : public AppBoundModule {
 public:
  std::string_view name() const override { return "webview"; }
  std::string page_script() const override { return std::string(script("webview_print")); }

  bool handle(Invocation& call, std::string_view command) override {
    if (command == "get_all_webviews") {
      json::array all;
      for (const auto& label : m_app->window_labels())
        all.push_back({{"label", label}, {"windowLabel", label}});
      call.responder.resolve(all);
    } else if (command == "webview_position" || command == "webview_size") {
      auto label = read_argument<std::optional<std::string>>(call.call, command, "label");
      if (!label) return call.responder.reject(label.error().message), true;
      const std::string& wanted = label->value_or(call.window);
      const auto state = m_app->window(wanted);
      if (!state) {
        call.responder.reject("there is no web view labelled " +
                              json::serialize(json::string(wanted)));
      } else if (command == "webview_position") {
        call.responder.resolve(
            {{"x", state->webview_position.x}, {"y", state->webview_position.y}});
      } else {
        call.responder.resolve(
            {{"width", state->webview_size.width}, {"height", state->webview_size.height}});
      }
    } else if (command == "internal_toggle_devtools") {
      call.responder.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_webview_module() { return std::make_unique<WebviewModule>(); }

}  // namespace casement::modules
