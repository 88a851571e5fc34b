// The event module: pages listen for named events, emit their own, and receive what happens
// to the windows.
//
//   listen    {event, target?, handler} -> the listener's id
//   unlisten  {event, eventId}          -> null (an unknown id is already gone)
//   emit      {event, payload?}         -> null: to every listener of `event`
//   emit_to   {target, event, payload?} -> null: to listeners of `event` whose target is `Any`
//                                          or carries the same label
//
// A target is {kind: "Any"} (also when left out) or {kind, label} with kind "AnyLabel",
// "Window", "Webview" or "WebviewWindow"; a window and its web view share their label here.
// `handler` is a callback id of the page's registry; each event reaches it as
// {event, id, payload}. A listener belongs to the page that made it and ends with that page.
//
// The windows' own events are emitted to their window's label, with these names and payloads:
//   casement://close-requested  null      casement://destroyed      null
//   casement://focus            null      casement://blur           null
//   casement://move             {x, y}    casement://resize         {width, height}
//   casement://scale-change     {scaleFactor}
//   casement://theme-changed    "light" or "dark"
//   casement://drag-enter       {paths, position: {x, y}}
//   casement://drag-over        {position: {x, y}}
//   casement://drag-drop        {paths, position: {x, y}}
//   casement://drag-leave       null
// Positions and sizes of windows are physical pixels; drag positions are the web view's own.
// While a page of a window listens for that window's close request, the close button asks the
// page instead of closing: the window stays open until the page stops listening, and the
// next request then closes it.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <casement/app.hpp>
#include <casement/arguments.hpp>

#include "module.hpp"

namespace casement::modules {
namespace {

namespace json = boost::json;
using Kind = WindowEvent::Kind;

constexpr std::string_view close_requested_event = "casement://close-requested";

// Which listeners an event is for: every one (no label), or those of one label.
struct Target {
  std::optional<std::string> label;
};

struct Listener {
  std::uint32_t id;
  std::string event;
  Target target;
  std::string window;  // the window of the page that listens
  std::uint32_t handler;
};

bool matches(const Target& listening, const Target& sent) {
  return !listening.label || !sent.label || *listening.label == *sent.label;
}

std::string argument_error(std::string_view command, std::string_view key, std::string_view what) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(what);
}

Result<std::string> read_event_name(const CommandCall& call, std::string_view command) {
  auto name = read_argument<std::string>(call, command, "event");
  if (!name) return name;
  const bool valid = !name->empty() && std::all_of(name->begin(), name->end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' ||
           c == '_';
  });
  if (!valid)
    return Error{argument_error(command, "event",
                                "an event name must be non-empty and contain only letters, "
                                "digits, `-`, `/`, `:` and `_`")};
  return name;
}

Result<Target> read_target(const CommandCall& call, std::string_view command, bool required) {
  auto value = read_argument<std::optional<json::value>>(call, command, "target");
  if (!value) return Error{value.error()};
  if (!*value) {
    if (required) return Error{argument_error(command, "target", "missing required key target")};
    return Target{};
  }
  const json::object* object = (*value)->if_object();
  const json::value* kind = object ? object->if_contains("kind") : nullptr;
  if (!kind || !kind->is_string())
    return Error{argument_error(
        command, "target",
        "invalid type: " + describe_json(**value) + ", expected a map with a string `kind`")};
  if (kind->get_string() == "Any") return Target{};
  static const std::set<std::string_view> labelled = {"AnyLabel", "Window", "Webview",
                                                      "WebviewWindow"};
  if (!labelled.contains(kind->get_string()))
    return Error{argument_error(command, "target",
                                "unknown target kind " + describe_json(*kind) +
                                    ", expected Any, AnyLabel, Window, Webview or WebviewWindow")};
  const json::value* label = object->if_contains("label");
  if (!label || !label->is_string())
    return Error{argument_error(command, "target", "a labelled target needs a string `label`")};
  return Target{std::string(label->get_string())};
}

json::value point(std::int64_t x, std::int64_t y) { return {{"x", x}, {"y", y}}; }

json::array path_list(const std::vector<std::string>& paths) {
  json::array list;
  for (const auto& path : paths) list.emplace_back(path);
  return list;
}

// A window event as pages see it: its name and payload.
std::optional<std::pair<std::string_view, json::value>> describe(const WindowEvent& e) {
  switch (e.kind) {
    case Kind::close_requested:
      return {{close_requested_event, nullptr}};
    case Kind::destroyed:
      return {{"casement://destroyed", nullptr}};
    case Kind::focused:
      return {{"casement://focus", nullptr}};
    case Kind::blurred:
      return {{"casement://blur", nullptr}};
    case Kind::moved:
      return {{"casement://move", point(e.x, e.y)}};
    case Kind::resized:
      return {{"casement://resize", {{"width", e.width}, {"height", e.height}}}};
    case Kind::scale_changed:
      return {{"casement://scale-change", {{"scaleFactor", e.scale}}}};
    case Kind::theme_changed:
      return {{"casement://theme-changed", e.dark ? "dark" : "light"}};
    case Kind::drag_enter:
      return {{"casement://drag-enter",
               {{"paths", path_list(e.paths)}, {"position", point(e.x, e.y)}}}};
    case Kind::drag_over:
      return {{"casement://drag-over", {{"position", point(e.x, e.y)}}}};
    case Kind::drag_drop:
      return {
          {"casement://drag-drop", {{"paths", path_list(e.paths)}, {"position", point(e.x, e.y)}}}};
    case Kind::drag_leave:
      return {{"casement://drag-leave", nullptr}};
    case Kind::page_changed:
      return std::nullopt;
  }
  return std::nullopt;
}

class EventModule final : public AppBoundModule {
 public:
  std::string_view name() const override { return "event"; }
  std::string page_script() const override { return std::string(script("event_plugin")); }

  bool handle(Invocation& call, std::string_view command) override {
    if (command == "listen") {
      answer(call, listen(call));
    } else if (command == "unlisten") {
      answer(call, unlisten(call));
    } else if (command == "emit" || command == "emit_to") {
      answer(call, emit(call, command));
    } else {
      return false;
    }
    return true;
  }

 private:
  static void answer(Invocation& call, const Result<json::value>& result) {
    if (result)
      call.responder.resolve(*result);
    else
      call.responder.reject(result.error().message);
  }

  Result<json::value> listen(Invocation& call) {
    auto event = read_event_name(call.call, "listen");
    if (!event) return Error{event.error()};
    auto target = read_target(call.call, "listen", false);
    if (!target) return Error{target.error()};
    auto handler = read_argument<std::uint32_t>(call.call, "listen", "handler");
    if (!handler) return Error{handler.error()};
    watch(call.window);
    if (target->label) watch(*target->label);
    const std::uint32_t id = m_next_id++;
    m_listeners.push_back({id, std::move(*event), std::move(*target), call.window, *handler});
    return json::value(id);
  }

  Result<json::value> unlisten(Invocation& call) {
    auto event = read_event_name(call.call, "unlisten");
    if (!event) return Error{event.error()};
    auto id = read_argument<std::uint32_t>(call.call, "unlisten", "eventId");
    if (!id) return Error{id.error()};
    // A page removes only what its own window's pages made.
    std::erase_if(m_listeners, [&](const Listener& l) {
      return l.id == *id && l.event == *event && l.window == call.window;
    });
    return json::value(nullptr);
  }

  Result<json::value> emit(Invocation& call, std::string_view command) {
    auto event = read_event_name(call.call, command);
    if (!event) return Error{event.error()};
    auto target = read_target(call.call, command, command == "emit_to");
    if (!target) return Error{target.error()};
    auto payload = read_argument<std::optional<json::value>>(call.call, command, "payload");
    if (!payload) return Error{payload.error()};
    deliver(*event, *target, payload->value_or(nullptr));
    return json::value(nullptr);
  }

  // Sends the event to each window whose pages listen for it, once per window.
  void deliver(std::string_view event, const Target& target, const json::value& payload) {
    std::map<std::string, json::array> per_window;
    for (const Listener& l : m_listeners)
      if (l.event == event && matches(l.target, target))
        per_window[l.window].push_back(json::array{l.id, l.handler});
    if (per_window.empty()) return;
    const std::string head = "window.{{event_internals}}.emit(" +
                             json::serialize(json::string(event)) + "," + json::serialize(payload) +
                             ",";
    for (const auto& [window, listeners] : per_window)
      m_app->evaluate(window, head + json::serialize(listeners) + ")");
  }

  // Starts following the window labelled `label`, once.
  void watch(const std::string& label) {
    if (m_watched.contains(label)) return;
    if (m_app->listen(label, [this, label](WindowEvent& e) { on_window_event(label, e); }))
      m_watched.insert(label);
  }

  void on_window_event(const std::string& label, WindowEvent& e) {
    const Target source{label};
    if (e.kind == Kind::close_requested && holds_close(label)) e.prevent_close();
    if (auto named = describe(e)) deliver(named->first, source, named->second);
    // What a page listened for ends with it, and with its window.
    if (e.kind == Kind::page_changed || e.kind == Kind::destroyed)
      std::erase_if(m_listeners, [&](const Listener& l) { return l.window == label; });
    if (e.kind == Kind::destroyed) m_watched.erase(label);
  }

  bool holds_close(const std::string& label) const {
    return std::any_of(m_listeners.begin(), m_listeners.end(), [&](const Listener& l) {
      return l.window == label && l.event == close_requested_event &&
             matches(l.target, Target{label});
    });
  }

  std::vector<Listener> m_listeners;
  std::set<std::string> m_watched;
  std::uint32_t m_next_id = 1;
};

}  // namespace

std::unique_ptr<Plugin> make_event_module() { return std::make_unique<EventModule>(); }

}  // namespace casement::modules
