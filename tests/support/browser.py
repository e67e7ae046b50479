#!/usr/bin/env python3
"""Drives headless Chromium through a scenario, as a reader would use a page.

Chromium is spoken to over the DevTools protocol on a pair of pipes (its
descriptors 3 and 4, JSON messages ended by a NUL byte), so it opens no
port; it gets a fresh profile and no network. The scenario is JSON, a list
of steps (or {"steps": [...]}), run in one tab in order:

  {"phone": true}                   mobile emulation from here on: 390x844
                                    CSS pixels at 3x, touch, a phone's user
                                    agent; clicks become taps. Before "open".
  {"open": "file:///..."}           navigate and wait for the load event
                                    (a plain absolute path works too)
  {"click": "css selector"}         scroll the element into view, click (or
                                    tap) its centre, wait for any navigation
                                    it starts
  {"scripts": false}                the pages' scripts off from here on
                                    (as a reader who turned them off)
  {"type": "text", "into": "css selector"}
                                    focus the element, select what it holds
                                    and type the text over it, committed at
                                    once as an input method commits it
  {"expect": "js", "why": "..."}    the expression must evaluate to true
  {"wait": "js", "why": "..."}      until the expression evaluates to true,
                                    10 seconds at most (for what a page's
                                    script shows once it has loaded more)
  {"value": "js", "equals": V}      the expression must evaluate to V
  {"screenshot": "x.png", "full_page": false}
  {"wait_url_endswith": "..."}      until the page's address ends so
                                    (as written or percent-decoded)

Every step may carry "why", printed when it fails. At the first failed step
the run stops with exit status 1 and says which step failed and what the
page showed (its address, title and the start of its text). A bad scenario
or command line exits 2. The whole run has a hard limit (--timeout); when
it passes, or the script is interrupted, Chromium and every process it
started are killed and its profile removed.

Usage: browser.py [--chromium PATH] [--timeout SECONDS] [SCENARIO.json | -]
"""
import argparse
import base64
import ctypes
import fcntl
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

PHONE = {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True}
PHONE_USER_AGENT = ("Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
                    "Chrome/124.0.0.0 Mobile Safari/537.36")
DESKTOP = {"width": 1024, "height": 768, "deviceScaleFactor": 1, "mobile": False}
# How long a click has to start a navigation before it counts as one that
# started none (a click on text, a button of the page's own).
NAVIGATION_GRACE = 0.5
PAGE_TEXT_SHOWN = 800
STEP_KINDS = ("open", "phone", "scripts", "type", "click", "expect", "wait", "value", "screenshot",
              "wait_url_endswith")


class StepFailed(Exception):
    pass


class BrowserGone(Exception):
    pass


class TimedOut(Exception):
    pass


def on_alarm(signum, frame):
    raise TimedOut()


def on_termination(signum, frame):
    # Unwinds through the finally that stops Chromium.
    raise KeyboardInterrupt()


def die_with_parent():
    """In the child before exec: Chromium is killed if this script is."""
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Chromium:
    """One headless Chromium on pipes, with its own profile and process group."""

    def __init__(self, program, log_path):
        self.program = program
        self.log_path = log_path
        self.profile = tempfile.mkdtemp(prefix="morn-browser-")
        self.process = None
        self.commands = self.replies = None
        self.log = None
        self.buffer = b""
        self.next_id = 1
        self.events = []

    def start(self):
        commands_read, self.commands = os.pipe()
        self.replies, replies_write = os.pipe()
        arguments = [self.program, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-extensions", "--hide-scrollbars", "--mute-audio",
                     "--remote-debugging-pipe", "--user-data-dir=" + self.profile, "about:blank"]

        def child_setup():
            # Chromium reads commands on 3 and writes replies on 4. Both ends
            # first go above 4, so that neither is overwritten by the other.
            high_read = fcntl.fcntl(commands_read, fcntl.F_DUPFD_CLOEXEC, 10)
            high_write = fcntl.fcntl(replies_write, fcntl.F_DUPFD_CLOEXEC, 10)
            os.dup2(high_read, 3)
            os.dup2(high_write, 4)
            die_with_parent()

        self.log = open(self.log_path, "wb")
        try:
            # Not close_fds: that would close 3 and 4 after child_setup; every
            # other descriptor of this script is closed on exec anyway.
            self.process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=self.log,
                                            stderr=subprocess.STDOUT, close_fds=False, preexec_fn=child_setup,
                                            start_new_session=True)
        finally:
            os.close(commands_read)
            os.close(replies_write)

    def send(self, method, params=None, session=None):
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.next_id += 1
        data = json.dumps(message).encode() + b"\0"
        try:
            while data:
                data = data[os.write(self.commands, data):]
        except (BrokenPipeError, OSError):
            raise BrowserGone("Chromium closed its command pipe")
        return message["id"]

    def receive(self, timeout):
        """The next message, or None when none came within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.replies], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.replies, 1 << 20)
            if not chunk:
                raise BrowserGone("Chromium closed its reply pipe (exit status %s)" % self.process.poll())
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        """The result of one command; events that arrive meanwhile are kept."""
        wanted = self.send(method, params, session)
        while True:
            message = self.receive(3600)  # the run's own alarm ends a wait that never ends
            if message is None:
                continue
            if message.get("id") == wanted:
                if "error" in message:
                    raise StepFailed("%s failed: %s" % (method, message["error"].get("message", message["error"])))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def wait_event(self, names, timeout, session=None):
        """The first kept or arriving event named in `names`, or None."""
        deadline = time.monotonic() + timeout
        while True:
            for index, event in enumerate(self.events):
                if event["method"] in names and (session is None or event.get("sessionId") == session):
                    return self.events.pop(index)
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            message = self.receive(left)
            if message is not None and "method" in message:
                self.events.append(message)

    def stop(self):
        if self.process is None:
            if self.log:
                self.log.close()
            shutil.rmtree(self.profile, ignore_errors=True)
            return
        try:
            if self.process.poll() is None:
                try:
                    self.send("Browser.close")
                    self.process.wait(timeout=5)
                except (BrowserGone, subprocess.TimeoutExpired, OSError):
                    pass
        finally:
            # The whole group: the renderers and helpers too, whatever the
            # browser process managed to do before it went.
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
            for descriptor in (self.commands, self.replies):
                try:
                    os.close(descriptor)
                except OSError:
                    pass
            if self.log:
                self.log.close()
            shutil.rmtree(self.profile, ignore_errors=True)


class Tab:
    def __init__(self, browser):
        self.browser = browser
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.phone = False
        for domain in ("Page", "Runtime"):
            self.call(domain + ".enable")
        self.call("Emulation.setDeviceMetricsOverride", DESKTOP)

    def call(self, method, params=None):
        return self.browser.call(method, params, self.session)

    def wait_event(self, names, timeout):
        return self.browser.wait_event(names, timeout, self.session)

    def forget_events(self):
        self.browser.events = [e for e in self.browser.events if e.get("sessionId") != self.session]

    def evaluate(self, expression):
        """The value of a JavaScript expression (awaited if a promise)."""
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True, "userGesture": True})
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            thrown = details.get("exception", {}).get("description") or details.get("text", "")
            raise StepFailed("the expression threw: %s" % thrown)
        value = result.get("result", {})
        if value.get("type") == "undefined":
            return None
        return value.get("value", value.get("description"))

    def shown(self):
        """What the page showed, for a failure's message."""
        try:
            page = self.evaluate("JSON.stringify({url: location.href, title: document.title, "
                                 "text: document.body ? document.body.innerText : ''})")
            page = json.loads(page)
        except (StepFailed, BrowserGone, TypeError, ValueError):
            return "  (the page could not be read)"
        text = page["text"].strip()
        if len(text) > PAGE_TEXT_SHOWN:
            text = text[:PAGE_TEXT_SHOWN] + " [...]"
        return "  page: %s\n  title: %s\n  text: %s" % (page["url"], page["title"], text.replace("\n", "\n        "))

    def phone_on(self):
        self.call("Emulation.setDeviceMetricsOverride", PHONE)
        self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        self.call("Emulation.setUserAgentOverride", {"userAgent": PHONE_USER_AGENT, "platform": "Linux armv8l"})
        self.call("Emulation.setEmitTouchEventsForMouse", {"enabled": True, "configuration": "mobile"})
        self.phone = True

    def open(self, url):
        if url.startswith("/"):
            url = "file://" + urllib.parse.quote(url)
        self.forget_events()
        result = self.call("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise StepFailed("the page did not open: %s" % result["errorText"])
        if self.wait_event(("Page.loadEventFired",), 30) is None:
            raise StepFailed("the page did not finish loading")

    def click(self, selector):
        where = self.evaluate(
            "(() => { const e = document.querySelector(%s); if (!e) return 'none';"
            " e.scrollIntoView({block: 'center', inline: 'center'});"
            " const r = [...e.getClientRects()].find(r => r.width > 0 && r.height > 0);"
            " if (!r) return 'hidden';"
            " const x = r.left + r.width / 2, y = r.top + r.height / 2;"
            " const hit = document.elementFromPoint(x, y);"
            " return {x, y, covered: !(hit && (hit === e || e.contains(hit))),"
            "         by: hit ? hit.outerHTML.slice(0, 120) : 'nothing'}; })()" % json.dumps(selector))
        if where == "none":
            raise StepFailed("no element matches %s" % selector)
        if where == "hidden":
            raise StepFailed("%s is not displayed" % selector)
        if where["covered"]:
            raise StepFailed("%s is covered at its centre by %s" % (selector, where["by"]))
        self.forget_events()
        x, y = where["x"], where["y"]
        if self.phone:
            point = [{"x": x, "y": y, "radiusX": 4, "radiusY": 4, "force": 1, "id": 0}]
            self.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
            self.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        else:
            self.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})
            for kind in ("mousePressed", "mouseReleased"):
                self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                       "buttons": 1 if kind == "mousePressed" else 0,
                                                       "clickCount": 1})
        started = self.wait_event(("Page.frameRequestedNavigation", "Page.frameStartedLoading",
                                   "Page.navigatedWithinDocument"), NAVIGATION_GRACE)
        if started is None or started["method"] == "Page.navigatedWithinDocument":
            return
        if self.wait_event(("Page.loadEventFired", "Page.navigatedWithinDocument"), 30) is None:
            raise StepFailed("the page the click opened did not finish loading")

    def screenshot(self, path, full_page):
        params = {"format": "png"}
        if full_page:
            size = self.call("Page.getLayoutMetrics")["cssContentSize"]
            params.update(captureBeyondViewport=True,
                          clip={"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1})
        data = base64.b64decode(self.call("Page.captureScreenshot", params)["data"])
        directory = os.path.dirname(os.path.abspath(path))
        os.makedirs(directory, exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def scripts_off(self):
        self.call("Emulation.setScriptExecutionDisabled", {"value": True})

    def type_into(self, selector, text):
        found = self.evaluate(
            "(() => { const e = document.querySelector(%s); if (!e) return false;"
            " e.scrollIntoView({block: 'center'}); e.focus(); if (e.select) e.select(); return true; })()"
            % json.dumps(selector))
        if not found:
            raise StepFailed("no element matches %s" % selector)
        self.call("Input.insertText", {"text": text})

    def wait_until(self, expression, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value is True:
                return
            if time.monotonic() > deadline:
                raise StepFailed("it still gave %s after %g seconds" % (json.dumps(value, ensure_ascii=False),
                                                                       timeout))
            time.sleep(0.05)

    def wait_url_endswith(self, ending, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            url = self.evaluate("location.href") or ""
            if url.endswith(ending) or urllib.parse.unquote(url).endswith(ending):
                return
            if time.monotonic() > deadline:
                raise StepFailed("the address stayed %s" % url)
            time.sleep(0.05)


def run_step(tab, step):
    if "phone" in step:
        if step["phone"]:
            tab.phone_on()
    elif "scripts" in step:
        if not step["scripts"]:
            tab.scripts_off()
    elif "type" in step:
        tab.type_into(step["into"], step["type"])
    elif "open" in step:
        tab.open(step["open"])
    elif "click" in step:
        tab.click(step["click"])
    elif "expect" in step:
        value = tab.evaluate(step["expect"])
        if value is not True:
            raise StepFailed("it gave %s, not true" % json.dumps(value, ensure_ascii=False))
    elif "wait" in step:
        tab.wait_until(step["wait"])
    elif "value" in step:
        value = tab.evaluate(step["value"])
        if value != step["equals"]:
            raise StepFailed("it gave %s, not %s" % (json.dumps(value, ensure_ascii=False),
                                                    json.dumps(step["equals"], ensure_ascii=False)))
    elif "screenshot" in step:
        tab.screenshot(step["screenshot"], bool(step.get("full_page")))
    elif "wait_url_endswith" in step:
        tab.wait_url_endswith(step["wait_url_endswith"])


def refuse(message):
    print("browser.py: " + message, file=sys.stderr)
    sys.exit(2)


def read_scenario(source):
    """The steps, or exits 2 saying what is wrong with them."""
    try:
        if source == "-":
            scenario = json.load(sys.stdin)
        else:
            with open(source, encoding="utf-8") as f:
                scenario = json.load(f)
    except (OSError, ValueError) as error:
        refuse("cannot read the scenario %s: %s" % (source, error))
    steps = scenario.get("steps") if isinstance(scenario, dict) else scenario
    if not isinstance(steps, list):
        refuse("a scenario is a list of steps, or an object with \"steps\"")
    for number, step in enumerate(steps, 1):
        kinds = [k for k in STEP_KINDS if isinstance(step, dict) and k in step]
        if len(kinds) != 1 or ("value" in step and "equals" not in step) or ("type" in step and "into" not in step):
            refuse("step %d is not one of %s: %s" % (number, ", ".join(STEP_KINDS), json.dumps(step)))
    return steps


def main():
    parser = argparse.ArgumentParser(description="Runs a scenario of steps in headless Chromium.")
    parser.add_argument("scenario", nargs="?", default="-")
    parser.add_argument("--chromium", default=os.environ.get("MORN_CHROMIUM", "/usr/bin/chromium"))
    parser.add_argument("--timeout", type=float, default=90, help="seconds for the whole run (default 90)")
    args = parser.parse_args()
    steps = read_scenario(args.scenario)
    if not os.access(args.chromium, os.X_OK):
        refuse("%s is not installed" % args.chromium)

    signal.signal(signal.SIGALRM, on_alarm)
    signal.signal(signal.SIGTERM, on_termination)
    signal.signal(signal.SIGHUP, on_termination)
    signal.setitimer(signal.ITIMER_REAL, args.timeout)
    work = tempfile.mkdtemp(prefix="morn-browser-run-")
    browser = None
    number, step = 0, None
    try:
        browser = Chromium(args.chromium, os.path.join(work, "chromium.log"))
        browser.start()
        # For the tests that check nothing of it outlives the run.
        print("browser.py: Chromium is process group %d" % browser.process.pid, flush=True)
        tab = Tab(browser)
        for number, step in enumerate(steps, 1):
            try:
                run_step(tab, step)
            except StepFailed as failure:
                why = " (%s)" % step["why"] if "why" in step else ""
                print("browser.py: step %d failed%s: %s\n  %s\n%s" % (
                    number, why, json.dumps(step, ensure_ascii=False), failure, tab.shown()), file=sys.stderr)
                return 1
            print("ok %d %s" % (number, json.dumps(step, ensure_ascii=False)))
        print("browser.py: all %d steps passed" % len(steps))
        return 0
    except TimedOut:
        where = "at step %d %s" % (number, json.dumps(step, ensure_ascii=False)) if step else "starting Chromium"
        print("browser.py: the run took over %g seconds: stopped %s" % (args.timeout, where), file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("browser.py: interrupted", file=sys.stderr)
        return 1
    except (BrowserGone, StepFailed) as error:
        log = ""
        try:
            with open(os.path.join(work, "chromium.log"), "rb") as f:
                log = f.read()[-2000:].decode("utf-8", "replace")
        except OSError:
            pass
        print("browser.py: %s\n  Chromium's last output:\n%s" % (error, log), file=sys.stderr)
        return 1
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        # Chromium goes even if a second signal came while it was stopping.
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGHUP, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        if browser is not None:
            browser.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
