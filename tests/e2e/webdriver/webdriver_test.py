#!/usr/bin/python3
"""Quenmoor as a maker's WebDriver test drives it: an automation build started by the real
WebDriver service (WebKitWebDriver) and driven with Selenium, over its welcome page at the
application's own origin and over a hosted page served by the test.

Usage: webdriver_test.py PROGRAM PRODUCT_NAME [unittest arguments]

The keys and pointer actions are a class of their own, InputActionsTest, run apart from the
others (WebDriverTest, ArgumentsTest): a WebKit built without WebDriver's input, as Debian 12's
WebKitGTK 6.0 is, answers an action list of nothing but a pause with "unsupported operation",
and there they are skipped. The script ends with status 77 when every case it ran was skipped.

The product name is the application config's, which the service matches with browserName.
"""

import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import uuid
import warnings
import zlib

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.remote.command import Command
from selenium.webdriver.support.ui import WebDriverWait

# Selenium's own WebKitGTK driver still passes the capabilities it deprecates.
warnings.filterwarnings("ignore", category=DeprecationWarning, module="selenium")

PROGRAM = None
NAME = None
HERE = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 30.0
GREETING = "Hello, {}! You've been greeted from C++!"
# The hosted page's own colour, which no blank or unpainted view has.
HOSTED_COLOUR = (32, 128, 96)
HOSTED_PAGE = (
    "<!doctype html><html><head><title>Hosted</title></head>"
    f"<body style='background: rgb{HOSTED_COLOUR}'><p>hosted</p></body></html>"
).encode()

# The bridge's call from the page, as the page's own scripts make it; the outcome comes back as
# an object, a refusal included.
CALL_GREET = """
const done = arguments[arguments.length - 1];
window.__CASEMENT_INTERNALS__.invoke('greet', {name: arguments[0]})
  .then((value) => done({value}), (error) => done({error: String(error)}));
"""


def wait_until(predicate, timeout=TIMEOUT, step=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


def png_pixels(data):
    """The pixels of an 8-bit RGB or RGBA PNG as (r, g, b) tuples, row after row."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, chunks, header = 8, [], None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind, body = data[pos + 4 : pos + 8], data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, header
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    previous = bytearray(stride)
    pixels = []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                nearest = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + nearest) & 0xFF
        pixels.extend(tuple(line[x : x + 3]) for x in range(0, stride, channels))
        previous = line
    return width, height, pixels


def most_common(pixels):
    counts = {}
    for p in pixels:
        counts[p] = counts.get(p, 0) + 1
    colour = max(counts, key=counts.get)
    return colour, counts[colour] / len(pixels)


class HostedPages(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(HOSTED_PAGE)))
        self.end_headers()
        self.wfile.write(HOSTED_PAGE)

    def log_message(self, *args):
        pass


def processes_marked(marker):
    """The processes whose environment holds `marker`, other than this test's own."""
    found = []
    needle = marker.encode()
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as f:
                if needle in f.read():
                    with open(f"/proc/{name}/comm") as c:
                        found.append((int(name), c.read().strip()))
        except OSError:
            continue
    return found


class SessionTest(unittest.TestCase):
    """A session of the service over the program's welcome page, once it has loaded."""

    def setUp(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        self.status_file = os.path.join(folder, "status")
        # Every process of this run carries the marker, the program's web processes included.
        self.marker = f"QUENMOOR_WEBDRIVER_RUN={uuid.uuid4()}"
        name, value = self.marker.split("=")
        os.environ.update({
            "QUENMOOR_WEBDRIVER_PROGRAM": PROGRAM,
            "QUENMOOR_WEBDRIVER_STATUS": self.status_file,
            name: value,
        })
        options = webdriver.WebKitGTKOptions()
        options.binary_location = os.path.join(HERE, "record-status")
        options.add_argument("--automation")
        options.set_capability("browserName", NAME)
        self.driver = webdriver.WebKitGTK(options=options)
        self.addCleanup(self.end_session)
        self.wait = WebDriverWait(self.driver, TIMEOUT)
        self.wait.until(lambda d: d.execute_script(
            "return document.readyState === 'complete' && !!document.querySelector('#greet-form')"))

    def end_session(self):
        driver, self.driver = self.driver, None
        if driver:
            driver.quit()


class WebDriverTest(SessionTest):
    @classmethod
    def setUpClass(cls):
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), HostedPages)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.hosted = f"http://127.0.0.1:{cls.server.server_address[1]}/hosted/"

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()

    def greet_by_script(self, name):
        return self.driver.execute_async_script(CALL_GREET, name)

    def test_runs_the_app_window(self):
        self.assertEqual(self.driver.current_url, "casement://localhost/")
        self.assertEqual(self.driver.capabilities["browserName"], NAME)
        # The service drives the application's own window over its welcome page.
        self.assertEqual(self.driver.title, "Casement App")
        handles = self.driver.window_handles
        self.assertEqual(len(handles), 1, handles)
        # The application has one window and no tabs: a session asking for more gets none and
        # goes on in the window it has.
        for kind in ("window", "tab"):
            with self.subTest(kind=kind):
                with self.assertRaises(WebDriverException):
                    self.driver.switch_to.new_window(kind)
                self.assertEqual(self.driver.window_handles, handles)
                self.assertEqual(self.driver.current_url, "casement://localhost/")

    def test_calls_a_command_through_the_bridge(self):
        self.assertEqual(self.greet_by_script("Grace"), {"value": GREETING.format("Grace")})

    def test_hosted_page_is_refused(self):
        self.driver.get(self.hosted)
        self.assertEqual(self.driver.current_url, self.hosted)
        outcome = self.greet_by_script("Grace")
        self.assertNotIn("value", outcome)
        self.assertIn("not allowed", outcome["error"])

    def test_screenshot_shows_the_page(self):
        self.driver.get(self.hosted)
        self.wait.until(lambda d: d.find_element(By.TAG_NAME, "p").text == "hosted")
        width, height, pixels = png_pixels(self.driver.get_screenshot_as_png())
        self.assertGreater(width * height, 10000)
        colour, share = most_common(pixels)
        self.assertEqual(colour, HOSTED_COLOUR)
        self.assertGreater(share, 0.5)

    def test_inspector_opens_on_its_key(self):
        # WebKit docks the inspector in the window, under the page, which it leaves less room.
        before = self.driver.execute_script("return window.innerHeight")
        with open(self.status_file + ".pid") as f:
            program = f.read().strip()
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", program],
                                capture_output=True, text=True, check=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)
        subprocess.run(["xdotool", "key", "ctrl+shift+i"], check=True)
        after = wait_until(
            lambda: self.driver.execute_script("return window.innerHeight") < before
            and self.driver.execute_script("return window.innerHeight"))
        self.assertTrue(after, "no inspector")

    def test_ending_the_session_ends_the_program(self):
        pid_file = self.status_file + ".pid"
        self.assertTrue(os.path.exists(pid_file))
        with open(pid_file) as f:
            program = int(f.read())
        running = processes_marked(self.marker)
        self.assertIn(program, [pid for pid, _ in running])
        self.assertTrue(any(name.startswith("WebKitWebProces") for _, name in running), running)
        self.end_session()
        self.assertTrue(wait_until(lambda: os.path.exists(self.status_file)),
                        "the program is still running")
        with open(self.status_file) as f:
            self.assertEqual(f.read().strip(), "0")
        left = wait_until(lambda: not processes_marked(self.marker))
        self.assertTrue(left, processes_marked(self.marker))


# What a WebKit built without WebDriver's input answers to any of it.
NO_INPUT = "unsupported operation"


def error_code(response):
    """The WebDriver error a raw answer of the service names, or None for a success."""
    value = response.get("value")
    if isinstance(value, str):
        # Selenium hands an error's body on unread.
        try:
            value = json.loads(value).get("value")
        except (ValueError, AttributeError):
            return f"unreadable answer: {value!r}"
    return value.get("error") if isinstance(value, dict) else None


class InputActionsTest(SessionTest):
    """Keys and pointer actions, which the service has the program's web view synthesize."""

    def setUp(self):
        super().setUp()
        # An action list of one pause, which needs no element, no focus and no window: a WebKit
        # with WebDriver's input performs it; one without answers it as every other input.
        pause = {"type": "none", "id": "probe", "actions": [{"type": "pause", "duration": 0}]}
        error = error_code(self.driver.command_executor.execute(
            Command.W3C_ACTIONS, {"sessionId": self.driver.session_id, "actions": [pause]}))
        if error == NO_INPUT:
            self.skipTest("this WebKit is built without WebDriver's input: an action list of "
                          f"one pause is answered \"{NO_INPUT}\"")
        self.assertIsNone(error, "an action list of one pause")

    def test_types_and_clicks_with_actions(self):
        field = self.driver.find_element(By.ID, "greet-input")
        button = self.driver.find_element(By.CSS_SELECTOR, "#greet-form button")
        # The page focuses the field when it loads; it loses the focus first, so that the keys
        # reach it only because the pointer's click put them there.
        self.driver.execute_script("arguments[0].blur()", field)
        ActionChains(self.driver).move_to_element(field).click().perform()
        self.wait.until(lambda d: d.execute_script(
            "return document.activeElement === arguments[0]", field))
        ActionChains(self.driver).send_keys("Ada Lx").perform()
        self.assertEqual(field.get_property("value"), "Ada Lx")
        # A key that edits: the text is what a user's keys make of it, not a value set.
        ActionChains(self.driver).send_keys(Keys.BACKSPACE, "ovelace").perform()
        self.assertEqual(field.get_property("value"), "Ada Lovelace")
        ActionChains(self.driver).move_to_element(button).click().perform()
        # The page puts a new message element in place of the old one, so an element found
        # before the answer goes stale when it comes: each try looks the element up afresh.
        message = self.wait.until(lambda d: d.execute_script(
            "return document.getElementById('greet-msg').innerText") or None)
        self.assertEqual(message, GREETING.format("Ada Lovelace"))


class ArgumentsTest(unittest.TestCase):
    """Without the service: the switch is the only argument taken, and none is needed."""

    def test_runs_without_the_switch(self):
        errors = tempfile.TemporaryFile(mode="w+")
        program = subprocess.Popen([PROGRAM], stderr=errors)
        self.addCleanup(lambda: program.poll() is None and program.kill())
        shown = wait_until(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(program.pid)],
            capture_output=True).returncode == 0 or program.poll() is not None)
        self.assertTrue(shown)
        errors.seek(0)
        self.assertIsNone(program.poll(), errors.read())
        program.terminate()
        self.assertEqual(program.wait(TIMEOUT), 0)

    def test_other_arguments_are_refused(self):
        for arguments in (["--inspect"], ["--automation", "https://elsewhere.example/"]):
            with self.subTest(arguments=arguments):
                run = subprocess.run([PROGRAM, *arguments], capture_output=True, text=True,
                                     timeout=TIMEOUT)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn("this program takes only --automation", run.stderr)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    NAME = sys.argv.pop(1)
    result = unittest.main(verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    # CTest reports the test as skipped (SKIP_RETURN_CODE) where nothing was left to run.
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(77)
