// The window module: what a page may learn of its window and the displays, and the double
// click of a drag region. Every command takes an optional `label`, the window asked about,
// which defaults to the calling page's own. Positions and sizes are physical pixels, with the
// scale factor beside them; a monitor is
//   {name, position: {x, y}, size: {width, height}, workArea: {position, size}, scaleFactor}.
#include <map>
#include <string>

#include <boost/json.hpp>
#include <casement/app.hpp>
#include <casement/arguments.hpp>

#include "module.hpp"

namespace casement::modules {
namespace {

namespace json = boost::json;

json::value position(PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }
json::value size(PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }

// No monitor becomes JSON null instead of an error, which is how a page learns that a point or
// window is on none. A monitor without a name still gives the full object, with a null name.
json::value monitor(const std::optional<Monitor>& m) {
  if (!m) return nullptr;
  json::value name = nullptr;
  if (m->name) name = json::string(*m->name);
  return {{"name", name},
          {"position", position(m->position)},
          {"size", size(m->size)},
          {"workArea",
           {{"position", position(m->work_area_position)}, {"size", size(m->work_area_size)}}},
          {"scaleFactor", m->scale_factor}};
}

// The left and top edges count as inside, the right and bottom ones do not, so displays that touch
// never both claim a point. With x 0 and width 1920, 1919.5 is inside, while 1920 belongs to a
// neighbour that starts there.
bool contains(const Monitor& m, double x, double y) {
  // Converting the size first makes the sum a floating point one, so a display left of the origin
  // works: -1920 plus 1920 gives 0, with no mixing of signed and unsigned integers.
  return x >= m.position.x && y >= m.position.y &&
         x < m.position.x + static_cast<double>(m.size.width) &&
         y < m.position.y + static_cast<double>(m.size.height);
}

// The granted questions about a window, each read from its state at the time of the call.
using Question = json::value (*)(const WindowState&);
// Maps a command name to a function that turns a window's state into its JSON answer, so handle
// serves all of these with one lookup and one failure path. The lambdas capture nothing, which
// lets them convert to plain function pointers. The keys are views of string literals and so stay
// valid as long as the table.
const std::map<std::string_view, Question>& questions() {
  static const std::map<std::string_view, Question> table = {
      {"scale_factor", [](const WindowState& s) { return json::value(s.scale_factor); }},
      {"inner_position", [](const WindowState& s) { return position(s.inner_position); }},
      {"outer_position", [](const WindowState& s) { return position(s.outer_position); }},
      {"inner_size", [](const WindowState& s) { return size(s.inner_size); }},
      {"outer_size", [](const WindowState& s) { return size(s.outer_size); }},
      {"is_fullscreen", [](const WindowState& s) { return json::value(s.fullscreen); }},
      {"is_minimized", [](const WindowState& s) { return json::value(s.minimized); }},
      {"is_maximized", [](const WindowState& s) { return json::value(s.maximized); }},
      {"is_focused", [](const WindowState& s) { return json::value(s.focused); }},
      {"is_decorated", [](const WindowState& s) { return json::value(s.decorated); }},
      {"is_resizable", [](const WindowState& s) { return json::value(s.resizable); }},
      {"is_maximizable", [](const WindowState& s) { return json::value(s.maximizable); }},
      {"is_minimizable", [](const WindowState& s) { return json::value(s.minimizable); }},
      {"is_closable", [](const WindowState& s) { return json::value(s.closable); }},
      {"is_visible", [](const WindowState& s) { return json::value(s.visible); }},
      {"is_enabled", [](const WindowState& s) { return json::value(s.enabled); }},
      {"is_always_on_top", [](const WindowState& s) { return json::value(s.always_on_top); }},
      {"title", [](const WindowState& s) { return json::value(json::string(s.title)); }},
      {"theme", [](const WindowState& s) { return json::value(s.dark ? "dark" : "light"); }},
      {"current_monitor", [](const WindowState& s) { return monitor(s.monitor); }},
  };
  return table;
}

class WindowModule final : public AppBoundModule {
 public:
  std::string_view name() const override { return "window"; }
  std::string page_script() const override { return std::string(script("window_drag")); }

  // True means the command was recognised and its responder settled exactly once, by a result or a
  // rejection; false leaves the call unanswered. A new branch has to keep to this, settling the
  // call on every path before it returns true.
  bool handle(Invocation& call, std::string_view command) override {
    if (const auto q = questions().find(command); q != questions().end()) {
      auto state = window_of(call, command);
      if (state)
        call.responder.resolve(q->second(*state));
      else
        call.responder.reject(state.error().message);
      return true;
    }
    if (command == "internal_toggle_maximize") {
      auto state = window_of(call, command);
      if (!state) {
        call.responder.reject(state.error().message);
      } else {
        // As the title bar's double click would: only a window that may be maximised.
        if (state->resizable && state->maximizable) m_app->toggle_maximize(state->label);
        // Resolves even when the window may not be maximised: a double click that changes nothing
        // is no error to the page.
        call.responder.resolve(nullptr);
      }
      return true;
    }
    if (command == "get_all_windows") {
      json::array labels;
      for (const auto& label : m_app->window_labels()) labels.emplace_back(label);
      call.responder.resolve(labels);
    } else if (command == "primary_monitor") {
      call.responder.resolve(monitor(m_app->primary_monitor()));
    } else if (command == "available_monitors") {
      json::array all;
      for (const auto& m : m_app->monitors()) all.push_back(monitor(m));
      call.responder.resolve(all);
    } else if (command == "monitor_from_point") {
      monitor_from_point(call);
    } else if (command == "cursor_position") {
      call.responder.resolve(position(m_app->cursor_position()));
    } else if (command == "activity_name") {
      // Known names that do not apply here are rejected but still count as handled, so the page
      // gets this reason and not the outcome of an unknown command.
      call.responder.reject("`activity_name` is available on Android only");
    } else if (command == "scene_identifier") {
      call.responder.reject("`scene_identifier` is available on iOS only");
    } else {
      return false;
    }
    return true;
  }

 private:
  // Picks the window a command is about and returns its state, or an error ready to be sent to the
  // page. A missing or null label falls back to the calling window, but one of the wrong type is
  // an error. The command name serves only to word that error.
  Result<WindowState> window_of(const Invocation& call, std::string_view command) const {
    auto label = read_argument<std::optional<std::string>>(call.call, command, "label");
    if (!label) return Error{label.error()};
    // value_or returns a new string, and binding it to a const reference keeps it alive until the
    // function ends.
    const std::string& wanted = label->value_or(call.window);
    auto state = m_app->window(wanted);
    // Serializing the label quotes and escapes it, so a label holding a quote or a line break
    // stays readable in the message.
    if (!state)
      return Error{"there is no window labelled " + json::serialize(json::string(wanted))};
    return std::move(*state);
  }

  // Reads x, then y, and stops at the first that fails, so when both are missing the message names
  // x. It settles the call itself, and handle must not answer again after it.
  void monitor_from_point(Invocation& call) {
    double coordinates[2] = {};
    const char* keys[] = {"x", "y"};
    for (int i = 0; i < 2; ++i) {
      auto number = read_argument<double>(call.call, "monitor_from_point", keys[i]);
      if (!number) return call.responder.reject(number.error().message);
      coordinates[i] = *number;
    }
    std::optional<Monitor> found;
    for (auto& m : m_app->monitors()) {
      // The first match wins: where displays overlap, as mirrored ones do, the one listed earlier
      // is reported. Without the break a later match would replace it.
      if (contains(m, coordinates[0], coordinates[1])) {
        found = std::move(m);
        break;
      }
    }
    call.responder.resolve(monitor(found));
  }
};

}  // namespace

std::unique_ptr<Plugin> make_window_module() { return std::make_unique<WindowModule>(); }

}  // namespace casement::modules
