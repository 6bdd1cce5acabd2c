"""A `vantor serve` process and a headless Chromium on its page, for the
browser tests and the latency figure. Debian's chromium, chromium-driver and
python3-selenium (scripts/bootstrap installs them)."""
import functools
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

CHROMIUM = os.environ.get("VANTOR_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("VANTOR_CHROMEDRIVER", "/usr/bin/chromedriver")


class Served:
    """vantor serve SCENARIO on a free loopback port."""

    def __init__(self, vantor, scenario, *extra):
        self.proc = subprocess.Popen([vantor, "serve", scenario, "--port", "0", *extra],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.output = []
        deadline = time.monotonic() + 60
        self.url = None
        while time.monotonic() < deadline:
            line = self.proc.stdout.readline()
            if not line:
                break
            self.output.append(line)
            m = re.search(r"cockpit at (http://\S+)", line)
            if m:
                self.url = m.group(1)
                break
        if not self.url:
            self.proc.kill()
            raise RuntimeError("vantor serve did not start:\n" + "".join(self.output))

    def stop(self):
        """Ctrl-C; returns the exit status and the rest of the output."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
        try:
            rest, _ = self.proc.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            rest, _ = self.proc.communicate()
        self.output.append(rest or "")
        return self.proc.returncode, "".join(self.output)


class HostileSite:
    """A page of another site on this machine (another port of localhost),
    served from a folder of its own: `with HostileSite(html) as url:`."""

    def __init__(self, html):
        self.folder = tempfile.mkdtemp(prefix="vantor-hostile-")
        with open(os.path.join(self.folder, "page.html"), "w") as f:
            f.write(html)

    def __enter__(self):
        handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=self.folder)
        handler.log_message = lambda *args: None
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return f"http://localhost:{self.server.server_address[1]}/page.html"

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.folder, ignore_errors=True)


class Browser:
    def __init__(self, artefacts):
        self.profile = tempfile.mkdtemp(prefix="vantor-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", "--window-size=1500,1250", f"--user-data-dir={self.profile}",
                     # Names of another site that resolve to this machine, as a rebinding attacker's would.
                     "--host-resolver-rules=MAP *.attacker.example 127.0.0.1"):
            options.add_argument(flag)
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.set_script_timeout(30)
        self.artefacts = artefacts
        os.makedirs(artefacts, exist_ok=True)

    def quit(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def screenshot(self, name):
        path = os.path.join(self.artefacts, name + ".png")
        self.driver.save_screenshot(path)
        return path

    def state(self):
        return self.driver.execute_script("return window.cockpit && window.cockpit.state")

    def wait(self, what, condition, timeout=30.0):
        """Polls condition(state) until it holds; fails with the last state's gist."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            last = self.state()
            if last is not None:
                try:
                    if condition(last):
                        return last
                except (KeyError, IndexError, TypeError):
                    pass
            time.sleep(0.1)
        gist = json.dumps({k: last.get(k) for k in ("t", "warp", "paused", "focus", "input")} if last else None)
        texts = [d["text"] for d in last["displays"]] if last else []
        raise AssertionError(f"timed out waiting for {what}; state {gist}; displays {texts}")

    def display(self, slot):
        return self.driver.find_element(By.CSS_SELECTOR, f'.unit[data-slot="{slot}"]')

    def button(self, slot, label):
        return self.display(slot).find_element(By.CSS_SELECTOR, f'.mfd-btn[data-label="{label}"]')


def display_text(state, slot):
    for d in state["displays"]:
        if d["slot"] == slot:
            return "\n".join(d["text"])
    return None


def display_page(state, slot):
    """What a display shows, with where: a change of the cursor alone moves a text."""
    for d in state["displays"]:
        if d["slot"] == slot:
            return list(zip(d["text"], map(tuple, d["at"])))
    return None


def focus_vessel(state):
    return next(v for v in state["vessels"] if v["focus"])


# One press of a display button in the page, timed from just before the press
# to the paint of the display's new picture: the state that shows the change
# names the picture and its image loads; the next animation frame then draws
# it, and a message posted from that frame's callback is taken once the frame
# has been painted.
_CLICK_TO_PAINT_JS = """
const [slot, label, done] = arguments;
const btn = document.querySelector(`.unit[data-slot="${slot}"] .mfd-btn[data-label="${label}"]`);
const unit = (s) => s.displays.find((d) => d.slot === slot);
const page = (s) => JSON.stringify(unit(s).at);
const before = page(window.cockpit.state);
const t0 = performance.now();
let image = null;
const check = () => {
  const s = window.cockpit.state;
  if (!image && page(s) !== before) image = unit(s).image;
  const shown = window.cockpit.stats.images[slot];
  if (image && shown && shown.endsWith(image)) {
    const loaded = window.cockpit.stats.lastImageLoadAt;
    requestAnimationFrame(() => {
      const after = new MessageChannel();
      after.port1.onmessage = () => done({loaded: loaded - t0, painted: performance.now() - t0});
      after.port2.postMessage(null);
    });
  } else if (performance.now() - t0 > 5000) done(null);
  else requestAnimationFrame(check);
};
btn.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true}));
btn.dispatchEvent(new PointerEvent('pointerup', {bubbles: true}));
check();
"""


def click_to_paint_ms(driver, slot, labels, pause_s=0.2):
    """Presses the buttons labels of display slot one after another (each must
    move what the display shows); for each, {loaded, painted} in ms from the
    press, or None when the display did not change within 5 s."""
    figures = []
    for label in labels:
        figures.append(driver.execute_async_script(_CLICK_TO_PAINT_JS, slot, label))
        time.sleep(pause_s)
    return figures
