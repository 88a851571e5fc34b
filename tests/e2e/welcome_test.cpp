#include <gtest/gtest.h>

#include <context.hpp>
#include <lib.hpp>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

#include <opener/opener.hpp>

#include "driver.hpp"
#include "harness.hpp"

// The built-in welcome page as a user meets it: served at the application's own origin from the
// real front end, in the window main, with Quenmoor's own command handler behind it.
namespace {

using namespace std::chrono_literals;

// Records what the opener would hand to the desktop instead of starting a browser.
class RecordingOpener final : public opener::ExternalOpener {
 public:
  casement::Result<void> open(const std::string& target) override {
    m_opened.update([&](std::vector<std::string>& all) { all.push_back(target); });
    return {};
  }
  casement::Result<void> open_with(const std::string& target, const std::string& app) override {
    return open(target + " with " + app);
  }
  casement::Result<void> reveal(const std::vector<std::string>&) override { return {}; }
  const e2e::Observed<std::vector<std::string>>& opened() const { return m_opened; }

 private:
  e2e::Observed<std::vector<std::string>> m_opened;
};

std::shared_ptr<RecordingOpener> g_opener = std::make_shared<RecordingOpener>();

// Keys that type `text` on a US layout, one press (with Shift where needed) per character.
std::vector<std::vector<std::string>> keys_for(const std::string& text) {
  std::vector<std::vector<std::string>> keys;
  for (char c : text) {
    if (c >= 'a' && c <= 'z')
      keys.push_back({std::string(1, c)});
    else if (c >= 'A' && c <= 'Z')
      keys.push_back({"Shift_L", std::string(1, char(c - 'A' + 'a'))});
    else if (c == '<')
      keys.push_back({"Shift_L", "comma"});
    else if (c == '>')
      keys.push_back({"Shift_L", "period"});
    else if (c == '/')
      keys.push_back({"slash"});
    else if (c == ' ')
      keys.push_back({"space"});
    else
      ADD_FAILURE() << "no key for " << c;
  }
  return keys;
}

class Welcome : public testing::Test {
 protected:
  // The page as it is now: heading, logos loaded, form, message.
  std::string page() {
    return e2e::run("main", R"(
      const logos = [...document.querySelectorAll('img.logo')];
      return {title: document.title, heading: document.querySelector('h1').textContent,
              logos: logos.map((img) => [img.alt, img.complete && img.naturalWidth > 0]),
              form: !!document.querySelector('#greet-form #greet-input'),
              message: document.querySelector('#greet-msg').innerHTML};)");
  }

  // Clicks the middle of the element `selector` of the main window's page as a user would.
  void click(const std::string& selector) { e2e::click_element(x, "main", selector); }

  // Clicks into the name field, clears it with real keys, types `name` and presses Enter;
  // returns the message the page then shows.
  std::string greet_as_a_user(const std::string& name) {
    // A user types once the click has reached the field, not merely once it has the focus,
    // which it keeps from the last greeting: keys pressed before the click has reached the page
    // go wherever the focus was, and a click that reaches it after them selects what they typed
    // (the third quick click at one place selects the whole field).
    e2e::run("main",
             "window.clicked = false; document.querySelector('#greet-input')"
             ".addEventListener('click', () => { clicked = true; }, {once: true}); return 0");
    click("#greet-input");
    EXPECT_EQ(e2e::run("main",
                       "const input = document.querySelector('#greet-input');"
                       "const ready = () => clicked && document.activeElement === input;"
                       "for (let i = 0; i < 400 && !ready(); i++)"
                       "  await new Promise((resolve) => setTimeout(resolve, 5));"
                       "return ready()"),
              "true")
        << "the click did not reach the name field";
    x.press_keys({"Control_L", "a"});
    x.press_keys({"BackSpace"});
    // Each key is seen in the field before the next is pressed: on a busy machine keys pressed
    // back to back can reach the page out of step.
    const auto wait_for_length = [](std::size_t length) {
      e2e::run("main",
               "const input = document.querySelector('#greet-input');"
               "for (let i = 0; i < 400 && input.value.length !== " +
                   std::to_string(length) +
                   "; i++) await new Promise((resolve) => setTimeout(resolve, 5));"
                   "return 0");
    };
    wait_for_length(0);
    std::size_t typed = 0;
    for (const auto& keys : keys_for(name)) {
      x.press_keys(keys);
      wait_for_length(++typed);
    }
    e2e::run("main", "window.before = document.querySelector('#greet-msg').textContent; return 0");
    x.press_keys({"Return"});
    // Each greeting is a new message element, so the page is asked for it afresh.
    return e2e::run("main", R"(
      const message = () => document.querySelector('#greet-msg');
      for (let i = 0; i < 400 && message().textContent === window.before; i++) {
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
      return [document.querySelector('#greet-input').value, message().textContent,
              message().children.length, location.href];)");
  }

  e2e::XSession x;
};

TEST_F(Welcome, ShowsItsHeadingLogosAndForm) {
  EXPECT_EQ(
      page(),
      R"({"title":"Casement App","heading":"Welcome to Casement",)"
      R"("logos":[["Casement logo",true],["JavaScript logo",true]],"form":true,"message":""})");
}

TEST_F(Welcome, GreetsTheNameTypedWhenEnterIsPressed) {
  const std::string greeting = "! You've been greeted from C++!";
  for (const std::string& name : {std::string("Ada"), std::string(""), std::string("<b>x</b>")})
    EXPECT_EQ(greet_as_a_user(name), "[" + e2e::js_string(name) + "," +
                                         e2e::js_string("Hello, " + name + greeting) +
                                         R"(,0,"casement://localhost/"])")
        << name;
}

// The inspector is a maker's: a build that offers it (the debug preset's, an automation build)
// has WebKit's developer extras on, for the context menu's item, and opens it on Ctrl+Shift+I
// before the page sees the key; the shipped program has neither, and the key reaches the page as
// any key does.
TEST_F(Welcome, OffersTheInspectorOnlyInAMakersBuild) {
#ifdef QUENMOOR_INSPECTOR
  constexpr bool offered = true;
#else
  constexpr bool offered = false;
#endif
  EXPECT_EQ(e2e::on_ui([] {
              return webkit_settings_get_enable_developer_extras(
                         webkit_web_view_get_settings(e2e::webview("main"))) != FALSE;
            }),
            offered);
  e2e::run("main",
           "window.inspectorKey = false; window.addEventListener('keydown', (e) => {"
           "  if (e.ctrlKey && e.shiftKey && e.key.toUpperCase() === 'I') inspectorKey = true;"
           "}); return 0");
  click("#greet-input");
  x.press_keys({"Control_L", "Shift_L", "i"});
  const auto inspector_shown = [] {
    return e2e::on_ui([] {
      return webkit_web_inspector_get_web_view(
                 webkit_web_view_get_inspector(e2e::webview("main"))) != nullptr;
    });
  };
  if (offered) {
    EXPECT_TRUE(e2e::wait_until(inspector_shown));
    EXPECT_EQ(e2e::run("main", "return inspectorKey"), "false");
  } else {
    // The key reaching the page is the sign that everything before it has let it pass.
    EXPECT_EQ(e2e::run("main",
                       "for (let i = 0; i < 400 && !inspectorKey; i++)"
                       "  await new Promise((resolve) => setTimeout(resolve, 5));"
                       "return inspectorKey"),
              "true");
    EXPECT_FALSE(inspector_shown());
  }
}

// A logo is a link for another window: the opener takes the click to the desktop and the page
// stays where it is.
TEST_F(Welcome, ALogoClickAsksTheOpenerForItsAddress) {
  const std::pair<const char*, const char*> logos[] = {
      {"img.framework", "https://casement.example/"},
      {"img.vanilla", "https://developer.mozilla.org/en-US/docs/Web/JavaScript"}};
  e2e::run("main", "window.stayed = true; return 0");
  const std::string before_clicks = page();
  for (const auto& [logo, address] : logos) {
    const auto before = g_opener->opened().get().size();
    click(logo);
    ASSERT_TRUE(g_opener->opened().wait_until([&](const std::vector<std::string>& all) {
      return all.size() > before;
    })) << logo;
    EXPECT_EQ(g_opener->opened().get().back(), address);
  }
  EXPECT_EQ(e2e::run("main", "return [location.href, window.stayed === true]"),
            R"(["casement://localhost/",true])");
  EXPECT_EQ(page(), before_clicks);
}

TEST_F(Welcome, TurnsDarkWithTheSystemsPreference) {
  const std::string background =
      "return getComputedStyle(document.documentElement).backgroundColor";
  EXPECT_EQ(e2e::run("main", background), R"j("rgb(246, 246, 246)")j");
  e2e::on_ui([] {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  });
  EXPECT_EQ(e2e::run("main", R"(
      const dark = matchMedia('(prefers-color-scheme: dark)');
      if (!dark.matches) await new Promise((resolve) => dark.addEventListener('change', resolve));
      )" + background),
            R"j("rgb(47, 47, 47)")j");
  e2e::on_ui([] {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  });
}

// The built-in files answer every request method alike.
TEST_F(Welcome, AnswersOtherMethodsAsItAnswersGet) {
  EXPECT_EQ(e2e::run("main", R"(
      const read = async (method) => {
        const r = await fetch('/styles.css', {method, body: method === 'GET' ? undefined : 'x'});
        return [r.status, r.headers.get('Content-Type'), await r.text()];
      };
      const get = await read('GET');
      const others = await Promise.all(['POST', 'PUT', 'DELETE'].map(read));
      return others.every((o) => JSON.stringify(o) === JSON.stringify(get)) && get[0] === 200;)"),
            "true");
}

}  // namespace

int main(int argc, char** argv) {
  e2e::run_tests_in_app(
      argc, argv, quenmoor::generated_manifest(quenmoor::packed_assets()),
      [](casement::Builder& builder) {
        builder.plugin(opener::make_plugin({.open_links = true, .external = g_opener}));
        builder.command_handler(quenmoor::handle_command);
      });
}
