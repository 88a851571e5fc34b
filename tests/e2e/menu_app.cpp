// A Casement application for the menu and lifecycle tests: one window over a page with a text
// area, named, titled and versioned as the application's config says (app_config.hpp). It
// reports on standard error what the tests cannot see from outside:
//   "title: <text>"          the page's title changed: "(loading)", then the text area's value
//                            ("(empty)" for none) from the moment it has the focus, or
//                            "escapes: <n>" when the text area has seen its n-th Escape
//   "close-request: <label>" a window's listeners received a close request; with --hold-close
//                            they hold it back
//   "destroyed: <label>"     a window's listeners were told it is gone
//   "exit"                   the exit event reached the plug-ins; --fail-setup makes the setup
//                            hook fail instead of returning
//   "question: <text>"       a message dialog was mapped; with --ask=microphone or --ask=screen
//                            the page asks for that (a click on it asks for the screen)
//   "permission: freed"      a media permission request the shell was given is gone
//   "about: <fields>"        an About dialog was mapped, with the fields it shows
//   "menu-shown: <title>"    the submenu under the menu bar item <title> was mapped
//   "menu-hidden: <title>"   that submenu was unmapped
//   "bar-item: <title> <x> <y> <width> <height>"
//                            where the menu bar item <title> lies in the window, once laid out
//   "menu ..." / "item ..."  the window's menu bar, with --dump-menu, then "layout: ..." with
//                            the bar's and the web view's top edges in the window
#include "../support/find_widget.hpp"
#include "app_config.hpp"

#include <casement/app.hpp>
#include <casement/builder.hpp>
#include <casement/manifest.hpp>
#include <casement/semver.hpp>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr const char* page =
    "data:text/html,%3Ctitle%3E(loading)%3C/title%3E"
    "%3Ctextarea%20autofocus"
    "%20onfocus=%22document.title=this.value%7C%7C%27(empty)%27%22"
    "%20oninput=%22document.title=this.value%7C%7C%27(empty)%27%22"
    "%20onkeydown=%22if(event.key==%27Escape%27)document.title=%27escapes:%20%27%2B"
    "(window.escapes=(window.escapes%7C%7C0)%2B1)%22%3E"
    "%3C/textarea%3E";

void report(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

std::string text_or_none(const char* text) { return text && *text ? text : "(none)"; }

#if GTK_MAJOR_VERSION >= 4
// GTK 4 builds the bar from a menu model: each title is a bar item with a label and the
// popover menu of its items, which are model buttons (a private type, read by its label and its
// property "accel"), with separators between the model's sections. The identifiers are the
// model's own (its attribute casement-id), which no widget shows.
std::string label_of(GtkWidget* widget) {
  GtkWidget* label = find_descendant(widget, GTK_TYPE_LABEL);
  return label ? gtk_label_get_label(GTK_LABEL(label)) : "";
}

std::string sensitivity(GtkWidget* widget) {
  return gtk_widget_get_sensitive(widget) ? "enabled" : "disabled";
}

// GTK 4 names Control "<Control>" where GTK 3 named it "<Primary>", and puts Shift first; the
// keys are the same, and the tests read GTK 3's names in GTK 3's order.
std::string accelerator_name(const char* text) {
  guint key = 0;
  GdkModifierType mods{};
  if (!text || !*text || !gtk_accelerator_parse(text, &key, &mods)) return "-";
  std::string out;
  if (mods & GDK_CONTROL_MASK) out += "<Primary>";
  if (mods & GDK_SHIFT_MASK) out += "<Shift>";
  if (mods & GDK_ALT_MASK) out += "<Alt>";
  gchar* name = gtk_accelerator_name(key, GdkModifierType(0));
  out += name;
  g_free(name);
  return out;
}

// A model item's identifier, its attribute casement-id, or "-".
std::string id_attribute(GMenuModel* model, int index) {
  gchar* id = nullptr;
  if (!g_menu_model_get_item_attribute(model, index, "casement-id", "s", &id)) return "-";
  std::string out = id;
  g_free(id);
  return out;
}

// The identifiers of a menu's items by their labels (unique within a menu), its sections'
// included. A model button holds no reference to its model item, nor its action.
void collect(GMenuModel* model, std::map<std::string, std::string>& ids) {
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    gchar* label = nullptr;
    if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
      ids[label] = id_attribute(model, i);
      g_free(label);
    }
    if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
      collect(section, ids);
      g_object_unref(section);
    }
  }
}

void dump_items(GtkWidget* widget, const std::map<std::string, std::string>& ids) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) {
    if (!gtk_widget_get_visible(c)) continue;
    if (GTK_IS_SEPARATOR(c)) {
      report("item ---");
    } else if (g_type_is_a(G_OBJECT_TYPE(c), g_type_from_name("GtkModelButton"))) {
      // Its label, as shown, with its mnemonic; its property "text" has the mnemonic taken out.
      const std::string label = label_of(c);
      const auto id = ids.find(label);
      gchar* accel = nullptr;
      g_object_get(c, "accel", &accel, nullptr);
      report("item " + (id == ids.end() ? "-" : id->second) + " | " + label + " | " +
             accelerator_name(accel) + " | " + sensitivity(c));
      g_free(accel);
    } else {
      dump_items(c, ids);
    }
  }
}

void dump_menu_bar(GtkWidget* bar) {
  // The bar's items are the model's menus, in its order.
  GMenuModel* model = gtk_popover_menu_bar_get_menu_model(GTK_POPOVER_MENU_BAR(bar));
  int index = 0;
  for (GtkWidget* t = gtk_widget_get_first_child(bar); t; t = gtk_widget_get_next_sibling(t)) {
    std::map<std::string, std::string> ids;
    if (GMenuModel* submenu = g_menu_model_get_item_link(model, index, G_MENU_LINK_SUBMENU)) {
      collect(submenu, ids);
      g_object_unref(submenu);
    }
    report("menu " + id_attribute(model, index++) + " | " + label_of(t) + " | " + sensitivity(t));
    if (GtkWidget* menu = find_descendant(t, GTK_TYPE_POPOVER_MENU)) dump_items(menu, ids);
  }
  report("menu end");
}

void report_bar_items(GtkWidget* bar) {
  GtkWidget* window = GTK_WIDGET(window_of(bar));
  for (GtkWidget* t = gtk_widget_get_first_child(bar); t; t = gtk_widget_get_next_sibling(t)) {
    double x = 0, y = 0;
    gtk_widget_translate_coordinates(t, window, 0, 0, &x, &y);
    report("bar-item: " + label_of(t) + " " + std::to_string(int(x)) + " " +
           std::to_string(int(y)) + " " + std::to_string(gtk_widget_get_width(t)) + " " +
           std::to_string(gtk_widget_get_height(t)));
  }
}

#else
gboolean same_closure(GtkAccelKey*, GClosure* closure, gpointer data) {
  return closure == static_cast<GClosure*>(data);
}

// The accelerator the widget answers, as GTK names it, or "-".
std::string accelerator_of(GtkWidget* widget) {
  std::string out = "-";
  GList* closures = gtk_widget_list_accel_closures(widget);
  for (GList* c = closures; c; c = c->next) {
    auto* closure = static_cast<GClosure*>(c->data);
    GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
    if (!group) continue;
    if (GtkAccelKey* key = gtk_accel_group_find(group, same_closure, closure)) {
      gchar* name = gtk_accelerator_name(key->accel_key, key->accel_mods);
      out = name;
      g_free(name);
    }
  }
  g_list_free(closures);
  return out;
}

void dump_menu_bar(GtkWidget* bar) {
  GList* titles = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* t = titles; t; t = t->next) {
    GtkWidget* title = GTK_WIDGET(t->data);
    report(std::string("menu ") + gtk_widget_get_name(title) + " | " +
           gtk_menu_item_get_label(GTK_MENU_ITEM(title)) + " | " +
           (gtk_widget_get_sensitive(title) ? "enabled" : "disabled"));
    GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title));
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* i = items; i; i = i->next) {
      GtkWidget* item = GTK_WIDGET(i->data);
      if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
        report("item ---");
        continue;
      }
      report(std::string("item ") + gtk_widget_get_name(item) + " | " +
             gtk_menu_item_get_label(GTK_MENU_ITEM(item)) + " | " + accelerator_of(item) + " | " +
             (gtk_widget_get_sensitive(item) ? "enabled" : "disabled"));
    }
    g_list_free(items);
  }
  g_list_free(titles);
  report("menu end");
}

void report_bar_items(GtkWidget* bar) {
  GtkWidget* window = gtk_widget_get_toplevel(bar);
  GList* titles = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* t = titles; t; t = t->next) {
    GtkWidget* title = GTK_WIDGET(t->data);
    int x, y;
    gtk_widget_translate_coordinates(title, window, 0, 0, &x, &y);
    report(std::string("bar-item: ") + gtk_menu_item_get_label(GTK_MENU_ITEM(title)) + " " +
           std::to_string(x) + " " + std::to_string(y) + " " +
           std::to_string(gtk_widget_get_allocated_width(title)) + " " +
           std::to_string(gtk_widget_get_allocated_height(title)));
  }
  g_list_free(titles);
}

#endif

// The menu bar of the window to dump, and the one whose items to place, once laid out, or null.
GtkWidget* bar_to_dump = nullptr;
GtkWidget* bar_to_place = nullptr;

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  // The page has its focus, so the window is shown and laid out.
  if (bar_to_place) report_bar_items(std::exchange(bar_to_place, nullptr));
  if (bar_to_dump) {
    GtkWidget* bar = std::exchange(bar_to_dump, nullptr);
    dump_menu_bar(bar);
    GtkWidget* window = GTK_WIDGET(window_of(bar));
#if GTK_MAJOR_VERSION >= 4
    double x, bar_y, view_y;
#else
    int x, bar_y, view_y;
#endif
    gtk_widget_translate_coordinates(bar, window, 0, 0, &x, &bar_y);
    gtk_widget_translate_coordinates(GTK_WIDGET(view), window, 0, 0, &x, &view_y);
    report("layout: bar top " + std::to_string(int(bar_y)) + ", bar height " +
           std::to_string(gtk_widget_get_allocated_height(bar)) + ", web view top " +
           std::to_string(int(view_y)));
  }
  report(std::string("title: ") + text_or_none(webkit_web_view_get_title(view)));
}

// Reports a submenu of the menu bar as `what` ("shown", "hidden").
void report_menu(GObject* object, const char* what) {
#if GTK_MAJOR_VERSION >= 4
  // A bar item's popover is its child; a submenu's popover sits inside its menu's.
  if (!GTK_IS_POPOVER_MENU(object)) return;
  GtkWidget* title = gtk_widget_get_parent(GTK_WIDGET(object));
  if (title && GTK_IS_POPOVER_MENU_BAR(gtk_widget_get_parent(title)))
    report(std::string("menu-") + what + ": " + label_of(title));
#else
  if (!GTK_IS_MENU(object)) return;
  GtkWidget* title = gtk_menu_get_attach_widget(GTK_MENU(object));
  if (GTK_IS_MENU_ITEM(title))
    report(std::string("menu-") + what + ": " + gtk_menu_item_get_label(GTK_MENU_ITEM(title)));
#endif
}

gboolean on_unmap(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  report_menu(G_OBJECT(g_value_get_object(&values[0])), "hidden");
  return TRUE;
}

// Reports every About dialog and submenu when it is mapped, whoever made it.
gboolean on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GObject* object = G_OBJECT(g_value_get_object(&values[0]));
  report_menu(object, "shown");
  if (GTK_IS_MESSAGE_DIALOG(object)) {
    gchar* text = nullptr;
    g_object_get(object, "text", &text, nullptr);
    report(std::string("question: ") + text_or_none(text));
    g_free(text);
  }
  if (!GTK_IS_ABOUT_DIALOG(object)) return TRUE;
  auto* about = GTK_ABOUT_DIALOG(object);
  const gchar* const* authors = gtk_about_dialog_get_authors(about);
  report("about: name=" + text_or_none(gtk_about_dialog_get_program_name(about)) +
         " version=" + text_or_none(gtk_about_dialog_get_version(about)) +
         " copyright=" + text_or_none(gtk_about_dialog_get_copyright(about)) +
         " comments=" + text_or_none(gtk_about_dialog_get_comments(about)) +
         " website=" + text_or_none(gtk_about_dialog_get_website(about)) +
         " license=" + text_or_none(gtk_about_dialog_get_license(about)) +
         " authors=" + std::to_string(authors ? g_strv_length(const_cast<gchar**>(authors)) : 0) +
         " transient=" + (gtk_window_get_transient_for(GTK_WINDOW(about)) ? "yes" : "no"));
  return TRUE;
}

// Notes when each media permission request goes away, whoever holds it last.
gboolean on_permission_request(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GObject* request = G_OBJECT(g_value_get_object(&values[1]));
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request))
    g_object_weak_ref(
        request, [](gpointer, GObject*) { report("permission: freed"); }, nullptr);
  return TRUE;
}

// A page that asks for the microphone at once, or for the screen when it is clicked.
std::string media_page(const std::string& kind) {
  const std::string ask = kind == "screen" ? "navigator.mediaDevices.getDisplayMedia({video: true})"
                                           : "navigator.mediaDevices.getUserMedia({audio: true})";
  const std::string call = "(" + ask + ").then(() => { document.title = 'media: allowed'; }, " +
                           "(e) => { document.title = 'media: ' + e.name; })";
  return "<!doctype html><title>media</title><body style='margin:0'>"
         "<button id='ask' style='width:100vw;height:100vh' onclick=\"" +
         call + "\">ask</button><script>" + (kind == "screen" ? "" : call) + "</script>";
}

class ExitReporter final : public casement::Plugin {
 public:
  std::string_view name() const override { return "exit-reporter"; }
  void on_exit() override { report("exit"); }
};

casement::AppManifest manifest(bool two_windows) {
  casement::AppManifest m;
  m.config.product_name = app_config::name;
  m.config.version = app_config::version;
  m.package.name = app_config::name;
  m.package.version = casement::parse_semver(app_config::version).value();
  casement::WindowEntry window;
  window.title = app_config::title;
  window.url = boost::urls::url(page);
  m.config.windows.push_back(window);
  if (two_windows) {
    window.label = "second";
    window.title = "Second";
    window.url = boost::urls::url("about:blank");
    m.config.windows.push_back(window);
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  bool dump = false, two_windows = false, hold_close = false, fail_setup = false;
  std::string ask;
  for (int i = 1; i < argc; ++i) {
    dump |= std::strcmp(argv[i], "--dump-menu") == 0;
    two_windows |= std::strcmp(argv[i], "--two-windows") == 0;
    hold_close |= std::strcmp(argv[i], "--hold-close") == 0;
    fail_setup |= std::strcmp(argv[i], "--fail-setup") == 0;
    if (std::strncmp(argv[i], "--ask=", 6) == 0) ask = argv[i] + 6;
  }
  casement::Builder builder;
  builder.plugin(std::make_unique<ExitReporter>());
  builder.setup([=](casement::App& app) -> casement::Result<void> {
    for (const auto& entry : app.manifest().config.windows) {
      app.listen(entry.label, [label = entry.label, hold_close](casement::WindowEvent& event) {
        if (event.kind == casement::WindowEvent::Kind::destroyed) report("destroyed: " + label);
        if (event.kind != casement::WindowEvent::Kind::close_requested) return;
        report("close-request: " + label);
        if (hold_close) event.prevent_close();
      });
    }
    if (fail_setup) return casement::Error{"on purpose"};
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, nullptr,
                               nullptr);
    g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, on_unmap, nullptr,
                               nullptr);
    // The manifest's windows are the only titled toplevels so far; the others are popup menus.
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* t = toplevels; t; t = t->next) {
      GtkWidget* window = GTK_WIDGET(t->data);
      const char* title = gtk_window_get_title(GTK_WINDOW(window));
      if (!title || std::strcmp(title, app_config::title) != 0) continue;
      GtkWidget* view = find_descendant(window, WEBKIT_TYPE_WEB_VIEW);
      g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
      if (!ask.empty()) {
        WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
        webkit_settings_set_enable_media_stream(settings, TRUE);
        webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
        g_signal_add_emission_hook(g_signal_lookup("permission-request", WEBKIT_TYPE_WEB_VIEW), 0,
                                   on_permission_request, nullptr, nullptr);
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), media_page(ask).c_str(),
                                  "https://media.test/");
      }
      bar_to_place = find_descendant(window, menu_bar_type());
      if (dump) bar_to_dump = bar_to_place;
    }
    g_list_free(toplevels);
    return {};
  });
  std::move(builder).run(manifest(two_windows));
}
