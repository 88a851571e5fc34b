#!/usr/bin/python3
"""Quenmoor as a screen reader meets it: the real program over its welcome page, read and driven
from outside through AT-SPI on a private accessibility bus, with real keys where a user presses
them.

Usage: atspi_test.py PROGRAM [unittest arguments]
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
TIMEOUT = 30.0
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


def has_state(accessible, state):
    return accessible.get_state_set().contains(state)


def key_binding(accessible):
    """The mnemonic and the accelerator of a menu or item, as AT-SPI lists them."""
    binding = accessible.get_action_iface().get_key_binding(0)
    parts = (binding.split(";") + ["", "", ""])[:3]
    return parts[0], parts[2]


def press(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), check=True)


class Events:
    """Collects the AT-SPI events of the given types that come from Quenmoor's process."""

    def __init__(self, pid, *types):
        self.pid = pid
        self.types = types
        self.seen = []
        self.listener = Atspi.EventListener.new(self._on_event)
        for event_type in types:
            self.listener.register(event_type)

    def _on_event(self, event):
        try:
            if event.source.get_process_id() != self.pid:
                return
            self.seen.append(
                (
                    event.type,
                    event.source.get_role(),
                    event.source.get_name(),
                    event.any_data if isinstance(event.any_data, str) else None,
                    event.detail1,
                )
            )
        except GLib.Error:
            pass

    def close(self):
        for event_type in self.types:
            self.listener.deregister(event_type)


class Quenmoor(unittest.TestCase):
    """One program for the whole suite, as a screen reader finds it running."""

    @classmethod
    def setUpClass(cls):
        cls.stderr = tempfile.TemporaryFile()
        cls.process = subprocess.Popen([PROGRAM], stderr=cls.stderr)
        cls.app = wait_until(cls._application)
        if cls.app is None:
            cls.process.kill()
            raise AssertionError("Quenmoor never appeared on the accessibility bus")
        cls.frame = wait_until(lambda: find(cls.app, Atspi.Role.FRAME))
        cls.document = wait_until(cls._loaded_document)
        if cls.document is None:
            cls.process.kill()
            raise AssertionError(
                "the welcome page never finished loading:\n"
                + outline(cls.app)
                + f"\nstatus {cls.process.poll()}, standard error:\n{cls.stderr_text()}"
            )

    @classmethod
    def tearDownClass(cls):
        cls.process.terminate()
        cls.process.wait(timeout=TIMEOUT)
        cls.stderr.close()

    @classmethod
    def _application(cls):
        desktop = Atspi.get_desktop(0)
        for app in children(desktop):
            try:
                # An application found as it registers may not list its windows yet, and the
                # copy read then is kept: it is read afresh until it does.
                if app.get_process_id() == cls.process.pid:
                    app.clear_cache()
                    if app.get_child_count() > 0:
                        return app
            except GLib.Error:
                continue
        return None

    @classmethod
    def _loaded_document(cls):
        document = find(cls.app, Atspi.Role.DOCUMENT_WEB)
        if document is None or has_state(document, Atspi.StateType.BUSY):
            return None
        return document if find(document, Atspi.Role.PUSH_BUTTON) else None

    @classmethod
    def stderr_text(cls):
        cls.stderr.seek(0)
        return cls.stderr.read().decode(errors="replace")

    def test_application_is_named_after_the_product(self):
        self.assertEqual(self.app.get_name(), "Quenmoor")
        self.assertEqual(self.frame.get_name(), "Quenmoor")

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
    global PROGRAM
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
