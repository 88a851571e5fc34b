#!/usr/bin/python3
"""Quenmoor as a screen reader meets it: the real program over its welcome page, read and driven
from outside through AT-SPI on a private accessibility bus, with real keys where a user presses
them.

Usage: atspi_test.py PROGRAM PRODUCT_NAME WINDOW_TITLE [unittest arguments]

The product name and the window title are the application config's, as the program was built.
QUENMOOR_BARE_WEBVIEW names a bare WebKitGTK window of the same toolkit (fixtures/bare_webview):
where the page has loaded but is missing from the window's accessible tree, the cases that read
the page through that tree are skipped if the bare window's page is missing from its tree too,
and fail if it is not. The script ends with status 77 when every case it ran was skipped.
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

PROGRAM = None
# GTK 4 speaks AT-SPI itself, where GTK 3 went through ATK, and its tree differs in the menu bar:
# a menu's items are in the tree only once the menu has been shown (its popover is the title's
# child, under a few panels), AT-SPI lists no mnemonic nor shortcut for them (an item's key
# binding is the key that activates it, Space; the shortcut is a second label of the item, as
# shown: "Ctrl+W", its name, as GTK 4.8 gives a label's text as empty), and the bar offers no
# Selection: the menu open is the one whose title is expanded (GTK 4.8 never says its popover is
# showing).
GTK4 = os.environ.get("CASEMENT_BACKEND") == "gtk4"
NAME = None
TITLE = None
TIMEOUT = 30.0
# How long a page announced as loaded may take to join the window's accessible tree.
SETTLE = 10.0
BARE_WEBVIEW = os.environ.get("QUENMOOR_BARE_WEBVIEW")
BARE_TITLE = "Bare web view loaded"
GREETING = "Hello, Ada! You've been greeted from C++!"


def wait_until(predicate, timeout=TIMEOUT):
    """Runs the main context, where AT-SPI's events arrive, until `predicate` holds."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return value
        # One turn of the loop, woken at the latest by a short timer so that the predicate is
        # asked again when no event comes.
        source = GLib.timeout_source_new(20)
        source.set_callback(lambda *_: False)
        source.attach(context)
        context.iteration(True)
        source.destroy()


def children(accessible):
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        if child is not None:
            yield child


def find_all(root, predicate):
    found = []
    stack = [root]
    while stack:
        node = stack.pop()
        try:
            if predicate(node):
                found.append(node)
            stack.extend(reversed(list(children(node))))
        except GLib.Error:
            # An object that went away while it was read (a menu closing) has no children.
            continue
    return found


def find(root, role, name=None):
    matches = find_all(
        root,
        lambda a: a.get_role() == role and (name is None or a.get_name() == name),
    )
    return matches[0] if matches else None


def outline(root, depth=0):
    """The tree under `root`, one object a line, for a failure's message."""
    try:
        states = root.get_state_set().get_states()
        line = "  " * depth + f"{root.get_role_name()} {root.get_name()!r} {len(states)} states"
        if Atspi.StateType.BUSY in states:
            line += " busy"
        return "\n".join([line] + [outline(child, depth + 1) for child in children(root)])
    except GLib.Error as error:
        return "  " * depth + str(error)


def child_count(accessible):
    """The children an object has now, not as AT-SPI's cache last read them."""
    accessible.clear_cache()
    return accessible.get_child_count()


def application_of(pid):
    """The application `pid` registered on the bus, once it lists a window, or None."""
    for app in children(Atspi.get_desktop(0)):
        try:
            # An application found as it registers may not list its windows yet, and the copy
            # read then is kept: it is read afresh until it does.
            if app.get_process_id() == pid and child_count(app) > 0:
                return app
        except GLib.Error:
            continue
    return None


# The bare window's verdict, read once for the run: None where its page joins its window's tree,
# else why the page's cases are skipped.
bare_verdict = []


def platform_leaves_out_the_page():
    """Whether a bare WebKitGTK window of this toolkit leaves its loaded page out of its
    window's accessible tree: the reason to skip the page's cases, or None where it joins it."""
    if bare_verdict:
        return bare_verdict[0]
    if not BARE_WEBVIEW:
        raise AssertionError("QUENMOOR_BARE_WEBVIEW names no bare web view to compare with")
    errors = tempfile.TemporaryFile()
    bare = subprocess.Popen([BARE_WEBVIEW], stderr=errors)
    try:
        app = wait_until(lambda: application_of(bare.pid))
        frame = app and wait_until(lambda: find(app, Atspi.Role.FRAME))
        loaded = frame and wait_until(
            lambda: frame.clear_cache() or frame.get_name() == BARE_TITLE)
        if not loaded:
            errors.seek(0)
            raise AssertionError(
                "the bare web view never showed its loaded page: "
                + (outline(app) if app else "not on the bus")
                + f"\nstatus {bare.poll()}, standard error:\n"
                + errors.read().decode(errors="replace"))
        # The window's one child is the web view.
        view = next(children(frame))
        joins = wait_until(lambda: child_count(view) > 0, SETTLE)
        bare_verdict.append(None if joins else (
            "this WebKitGTK joins no page to a window's accessible tree: the web view's object "
            "has no children, in a bare WebKitGTK window as in Quenmoor's"))
    finally:
        bare.kill()
        bare.wait()
        errors.close()
    return bare_verdict[0]


def needs_the_page(case):
    """Marks a case that reads or drives the page through the window's accessible tree."""
    case.needs_the_page = True
    return case


def has_state(accessible, state):
    return accessible.get_state_set().contains(state)


def key_binding(accessible):
    """The mnemonic and the accelerator of a menu or item, as AT-SPI lists them."""
    binding = accessible.get_key_binding(0)
    parts = (binding.split(";") + ["", "", ""])[:3]
    return parts[0], parts[2]


def open_menu(bar):
    """The name of the menu open on the menu bar, or None."""
    if not GTK4:
        return bar.get_selected_child(0).get_name() if bar.get_n_selected_children() else None
    for title in children(bar):
        if has_state(title, Atspi.StateType.EXPANDED):
            return title.get_name()
    return None


def shortcut_label(accelerator):
    """A shortcut as GTK 4 shows it beside an item: "<Primary><Shift>z" as "Shift+Ctrl+Z"."""
    if not accelerator:
        return ""
    names = [("<Shift>", "Shift+"), ("<Primary>", "Ctrl+")]
    key = accelerator
    for name, _ in names:
        key = key.replace(name, "")
    return "".join(label for name, label in names if name in accelerator) + key.upper()


def press(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), check=True)


def descends_from(pid, ancestor):
    """Whether the process `pid` is `ancestor` or one it started: the page's objects live in a
    web process, under the sandbox's own processes."""
    while pid > 1:
        if pid == ancestor:
            return True
        try:
            with open(f"/proc/{pid}/stat") as stat:
                # The parent follows the command's name, which is in parentheses.
                pid = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            return False
    return False


def text_of(accessible):
    if "Text" in accessible.get_interfaces():
        return accessible.get_text(0, -1)
    return accessible.get_name()


class Event:
    """What a screen reader is told: the event, where it comes from, and the text it carries."""

    def __init__(self, event):
        self.type = event.type
        self.role = event.source.get_role()
        self.live = event.source.get_attributes().get("container-live")
        self.detail = event.detail1
        data = event.any_data
        self.child = data if isinstance(data, Atspi.Accessible) else None
        if isinstance(data, str):
            self.text = data
        elif self.child is not None:
            self.text = text_of(self.child)
        else:
            self.text = None

    def __repr__(self):
        state = f" {self.detail}" if self.type.startswith("object:state-changed") else ""
        return f"{self.type}{state} from {self.role.value_nick} (live {self.live}): {self.text!r}"


class Events:
    """The events of Quenmoor's processes, from before it starts: an application learns of a
    listener only some time after it is registered, and would not tell it of what happens
    meanwhile."""

    TYPES = (
        "object:children-changed",
        "object:text-changed",
        "object:announcement",
        "object:state-changed:focused",
    )

    def __init__(self):
        self.pid = None
        self.seen = []
        self.listener = Atspi.EventListener.new(self._on_event)
        for event_type in self.TYPES:
            self.listener.register(event_type)

    def _on_event(self, event):
        try:
            if descends_from(event.source.get_process_id(), self.pid):
                self.seen.append(Event(event))
        except GLib.Error:
            # The source, or the child the event names, went before the event was read.
            pass

    def mark(self):
        return len(self.seen)

    def wait_for(self, since, predicate):
        """The first event after the mark `since` that satisfies `predicate`, or None."""
        found = wait_until(lambda: next(filter(predicate, self.seen[since:]), None))
        return found


class Running(unittest.TestCase):
    """One program for a class's tests, as a screen reader finds it running."""

    @classmethod
    def setUpClass(cls):
        cls.stderr = tempfile.TemporaryFile()
        cls.events = Events()
        cls.process = subprocess.Popen([PROGRAM], stderr=cls.stderr)
        cls.events.pid = cls.process.pid
        cls.app = wait_until(cls._application)
        if cls.app is None:
            cls.process.kill()
            raise AssertionError("Quenmoor never appeared on the accessibility bus")
        cls.frame = wait_until(lambda: find(cls.app, Atspi.Role.FRAME))

    @classmethod
    def tearDownClass(cls):
        # Ended as the session ends it, the program quits as from its menu: with status 0.
        cls.process.terminate()
        status = cls.process.wait(timeout=TIMEOUT)
        errors = cls.stderr_text()
        cls.stderr.close()
        if status != 0:
            raise AssertionError(f"Quenmoor ended with status {status}:\n{errors}")

    @classmethod
    def _application(cls):
        return application_of(cls.process.pid)

    @classmethod
    def stderr_text(cls):
        cls.stderr.seek(0)
        return cls.stderr.read().decode(errors="replace")


class Application(Running):
    """The program and its window as a screen reader lists them, whatever the page shows."""

    def test_application_is_named_after_the_product(self):
        self.assertEqual(self.app.get_name(), NAME)
        self.assertEqual(self.frame.get_name(), TITLE)


class Quenmoor(Running):
    """One program for the page's tests, as a screen reader finds it running once the page has
    loaded."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.page_left_out = None
        # The page announces its name field's focus as it loads, from its own process, whether
        # or not its objects are in the window's tree.
        if not wait_until(lambda: cls._loaded_document() or cls._field_focus_announced()):
            cls._fail("the welcome page never finished loading")
        view = cls._web_view()
        if (
            cls._loaded_document() is None
            and view is not None
            and not wait_until(lambda: child_count(view) > 0, SETTLE)
        ):
            cls.page_left_out = cls._page_left_out_by_the_platform()
            cls.document = None
            return
        cls.document = wait_until(cls._loaded_document)
        if cls.document is None:
            cls._fail("the welcome page never finished loading")
        # Read before any test moves the focus.
        cls.focused_at_load = wait_until(lambda: cls.focus_announced(0))

    def setUp(self):
        if self.page_left_out and getattr(getattr(self, self._testMethodName), "needs_the_page",
                                          False):
            self.skipTest(self.page_left_out)

    @classmethod
    def _fail(cls, what):
        # Read while the program still runs.
        tree = outline(cls.app)
        cls.process.kill()
        raise AssertionError(
            f"{what}:\n{tree}\nstatus {cls.process.poll()}, standard error:\n{cls.stderr_text()}"
        )

    @classmethod
    def _page_left_out_by_the_platform(cls):
        """Why the page's cases are skipped, where a bare window leaves its page out as well;
        fails where the bare window joins its page."""
        try:
            reason = platform_leaves_out_the_page()
        except AssertionError:
            cls.process.kill()
            raise
        if reason is None:
            cls._fail("a bare WebKitGTK window joins its page to its accessible tree, and "
                      "Quenmoor's window does not: its web view's object has no children")
        return reason

    @classmethod
    def _field_focus_announced(cls):
        return any(
            e.type == "object:state-changed:focused" and e.detail == 1
            and e.role == Atspi.Role.ENTRY
            for e in cls.events.seen
        )

    @classmethod
    def _web_view(cls):
        """The web view's object: what the window holds beside its menu bar."""
        bar = find(cls.frame, Atspi.Role.MENU_BAR)
        if bar is None:
            return None
        beside = [c for c in children(bar.get_parent()) if c.get_role() != Atspi.Role.MENU_BAR]
        return beside[0] if len(beside) == 1 else None

    @classmethod
    def _loaded_document(cls):
        document = find(cls.app, Atspi.Role.DOCUMENT_WEB)
        if document is None or has_state(document, Atspi.StateType.BUSY):
            return None
        return document if find(document, Atspi.Role.PUSH_BUTTON) else None

    @needs_the_page
    def test_a_greeting_is_told_to_the_screen_reader_with_its_text(self):
        entry = find(self.document, Atspi.Role.ENTRY)
        entry.grab_focus()
        self.assertTrue(wait_until(lambda: has_state(entry, Atspi.StateType.FOCUSED)))
        press("ctrl+a", "BackSpace")
        subprocess.run(["xdotool", "type", "Ada"], check=True)
        self.assertTrue(wait_until(lambda: text_of(entry) == "Ada"), text_of(entry))
        button = find(self.document, Atspi.Role.PUSH_BUTTON, "Greet")
        # Twice: the second greeting, the same text again, is heard as well as the first.
        for attempt in range(2):
            since = self.events.mark()
            self.assertTrue(button.do_action(0))
            heard = self.events.wait_for(
                since,
                lambda e: e.text == GREETING
                and (e.type == "object:announcement" or e.live in ("polite", "assertive")),
            )
            self.assertIsNotNone(heard, f"greeting {attempt}: {self.events.seen[since:]}")

    def test_menu_bar_lists_each_menu_and_item_with_its_mnemonic_and_shortcut(self):
        # Each menu opens with Alt and the first letter or digit (ASCII) of its title that no menu
        # before it has taken.
        alt = {}
        for title in (NAME, "File", "Edit", "View", "Window"):
            letter = next(c.lower() for c in title
                          if c.isascii() and c.isalnum() and c.lower() not in alt.values())
            alt[title] = f"<Alt>{letter}"
        # (name, mnemonic, shortcut) per menu, then per item; separators are left out.
        expected = [
            (NAME, alt[NAME], "", [
                (f"About {NAME}", "", ""),
                (f"Hide {NAME}", "", "<Primary>h"),
                (f"Quit {NAME}", "", "<Primary>q"),
            ]),
            ("File", alt["File"], "", [("Close Window", "l", "<Primary>w")]),
            ("Edit", alt["Edit"], "", [
                ("Undo", "", "<Primary>z"),
                ("Redo", "", "<Primary><Shift>z"),
                ("Cut", "t", "<Primary>x"),
                ("Copy", "c", "<Primary>c"),
                ("Paste", "p", "<Primary>v"),
                ("Select All", "a", "<Primary>a"),
            ]),
            ("View", alt["View"], "", [("Toggle Full Screen", "", "F11")]),
            ("Window", alt["Window"], "", [
                ("Minimize", "m", "<Primary>m"),
                ("Zoom", "", ""),
                ("Close Window", "l", "<Primary>w"),
            ]),
        ]
        bar = find(self.frame, Atspi.Role.MENU_BAR)
        self.assertIsNotNone(bar)
        if GTK4:
            self.assertEqual(self.menus_as_shown(bar), [
                (name, [(item, shortcut_label(shortcut)) for item, _, shortcut in items])
                for name, _, _, items in expected
            ])
            return
        found = []
        for menu in children(bar):
            items = [
                (item.get_name(), *key_binding(item))
                for item in children(menu)
                if item.get_role() == Atspi.Role.MENU_ITEM
            ]
            found.append((menu.get_name(), *key_binding(menu), items))
        self.assertEqual(found, expected)

    def menus_as_shown(self, bar):
        """Each menu's name and its items' names and shown shortcuts, read as F10 and Right walk
        the bar, each menu open in turn (GTK 4)."""
        found = []
        # The keyboard starts in the page's name field, where the page is in the window's tree;
        # F10 opens the bar from anywhere in the window.
        if self.document is not None:
            entry = find(self.document, Atspi.Role.ENTRY)
            entry.grab_focus()
            self.assertTrue(wait_until(lambda: has_state(entry, Atspi.StateType.FOCUSED)))
        titles = list(children(bar))
        press("F10")
        for title in titles:
            self.assertTrue(wait_until(lambda: open_menu(bar) == title.get_name()), outline(bar))
            menu = find(title, Atspi.Role.MENU)
            items = []
            for item in find_all(menu, lambda a: a.get_role() == Atspi.Role.MENU_ITEM):
                labels = [c.get_name() for c in children(item) if c.get_role() == Atspi.Role.LABEL]
                items.append((item.get_name(), labels[1] if len(labels) > 1 else ""))
            found.append((title.get_name(), items))
            press("Right")
        press("Escape")
        self.assertTrue(wait_until(lambda: open_menu(bar) is None))
        return found

    @classmethod
    def focus_announced(cls, since):
        """Whether the name field, the page's focused element, has been announced after the mark
        `since` as the last object to gain the focus, and holds it."""
        gained = [
            e
            for e in cls.events.seen[since:]
            if e.type == "object:state-changed:focused" and e.detail == 1
        ]
        entry = find(cls.document, Atspi.Role.ENTRY)
        return (
            bool(gained)
            and gained[-1].role == Atspi.Role.ENTRY
            and has_state(entry, Atspi.StateType.FOCUSED)
        )

    def assert_focus_announced(self, since, what):
        self.assertTrue(
            wait_until(lambda: self.focus_announced(since)), f"{what}: {self.events.seen[since:]}"
        )

    @needs_the_page
    def test_focus_is_in_the_page_after_load_and_after_a_menu_or_dialog_closes(self):
        self.assertTrue(self.focused_at_load, f"after load: {self.events.seen}")

        entry = find(self.document, Atspi.Role.ENTRY)
        since = self.events.mark()
        entry.grab_focus()
        self.assert_focus_announced(since, "the name field")
        # The caret stays where the user left it, inside the text.
        press("ctrl+a", "BackSpace")
        subprocess.run(["xdotool", "type", "Ada"], check=True)
        self.assertTrue(wait_until(lambda: text_of(entry) == "Ada"), text_of(entry))
        press("Left", "Left")
        self.assertTrue(wait_until(lambda: entry.get_caret_offset() == 1))

        bar = find(self.frame, Atspi.Role.MENU_BAR)
        since = self.events.mark()
        press("F10")
        self.assertTrue(wait_until(lambda: open_menu(bar)))
        press("Escape")
        self.assert_focus_announced(since, "after the menu")
        self.assertEqual(entry.get_caret_offset(), 1)

        since = self.events.mark()
        about = find(bar, Atspi.Role.MENU_ITEM, f"About {NAME}")
        self.assertTrue(about.do_action(0))
        dialog = wait_until(
            lambda: next(
                (
                    w
                    for w in children(self.app)
                    if w.get_name() == f"About {NAME}" and has_state(w, Atspi.StateType.ACTIVE)
                ),
                None,
            )
        )
        self.assertIsNotNone(dialog, outline(self.app))
        press("Escape")
        self.assertTrue(wait_until(lambda: has_state(self.frame, Atspi.StateType.ACTIVE)))
        self.assert_focus_announced(since, "after the About dialog")
        self.assertEqual(entry.get_caret_offset(), 1)

    @needs_the_page
    def test_a_menu_opened_after_escape_in_the_page_stays_open(self):
        entry = find(self.document, Atspi.Role.ENTRY)
        since = self.events.mark()
        entry.grab_focus()
        self.assert_focus_announced(since, "the name field")
        bar = find(self.frame, Atspi.Role.MENU_BAR)
        press("Escape")
        press("F10")
        self.assertTrue(wait_until(lambda: open_menu(bar)))
        # A menu closed as it opened leaves the arrow key to the page; one that stays open
        # moves along the bar.
        press("Right")
        self.assertTrue(wait_until(lambda: open_menu(bar) == "File"), outline(bar))
        since = self.events.mark()
        press("Escape")
        self.assertTrue(wait_until(lambda: open_menu(bar) is None))
        self.assert_focus_announced(since, "after the menu")

    @needs_the_page
    def test_page_controls_are_named_after_what_they_do(self):
        R = Atspi.Role
        named = [
            (R.HEADING, "Welcome to Casement"),
            (R.LINK, "Casement website"),
            (R.LINK, "JavaScript documentation on MDN"),
            (R.ENTRY, "Name"),
            (R.PUSH_BUTTON, "Greet"),
        ]
        roles = {role for role, _ in named}
        found = [
            (a.get_role(), a.get_name())
            for a in find_all(self.document, lambda a: a.get_role() in roles)
        ]
        self.assertEqual(found, named)
        # The placeholder stays what the field shows, not what it is called.
        entry = find(self.document, R.ENTRY)
        self.assertEqual(entry.get_attributes().get("placeholder-text"), "Enter a name...")


def main():
    global PROGRAM, NAME, TITLE
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    NAME = sys.argv.pop(1)
    TITLE = sys.argv.pop(1)
    result = unittest.main(verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    # CTest reports the test as skipped (SKIP_RETURN_CODE) where nothing was left to run.
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(77)


if __name__ == "__main__":
    main()
