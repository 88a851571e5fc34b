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
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "../support/find_widget.hpp"
#include "app_config.hpp"

#include <casement/app.hpp>
#include <casement/builder.hpp>
#include <casement/manifest.hpp>
#include <casement/semver.hpp>
#include <cstdio>
#include <cstring>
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

// The menu bar of the window to dump, and the one whose items to place, once laid out, or null.
GtkWidget* bar_to_dump = nullptr;
GtkWidget* bar_to_place = nullptr;

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  // The page has its focus, so the window is shown and laid out.
  if (bar_to_place) report_bar_items(std::exchange(bar_to_place, nullptr));
  if (bar_to_dump) {
    GtkWidget* bar = std::exchange(bar_to_dump, nullptr);
    dump_menu_bar(bar);
    GtkWidget* window = gtk_widget_get_toplevel(bar);
    int x, bar_y, view_y;
    gtk_widget_translate_coordinates(bar, window, 0, 0, &x, &bar_y);
    gtk_widget_translate_coordinates(GTK_WIDGET(view), window, 0, 0, &x, &view_y);
    report("layout: bar top " + std::to_string(bar_y) + ", bar height " +
           std::to_string(gtk_widget_get_allocated_height(bar)) + ", web view top " +
           std::to_string(view_y));
  }
  report(std::string("title: ") + text_or_none(webkit_web_view_get_title(view)));
}

// Reports a submenu of the menu bar as `what` ("shown", "hidden").
void report_menu(GObject* object, const char* what) {
  if (!GTK_IS_MENU(object)) return;
  GtkWidget* title = gtk_menu_get_attach_widget(GTK_MENU(object));
  if (GTK_IS_MENU_ITEM(title))
    report(std::string("menu-") + what + ": " + gtk_menu_item_get_label(GTK_MENU_ITEM(title)));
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
      bar_to_place = find_descendant(window, GTK_TYPE_MENU_BAR);
      if (dump) bar_to_dump = bar_to_place;
    }
    g_list_free(toplevels);
    return {};
  });
  std::move(builder).run(manifest(two_windows));
}
