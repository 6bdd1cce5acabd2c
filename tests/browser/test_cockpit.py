"""The cockpit page in a real browser: headless Chromium drives `vantor serve`.

Run by CTest (tests/CMakeLists.txt) as
    python3 test_cockpit.py VANTOR ARTEFACT_DIR
Screenshots and the measured click-to-display latency are kept in
ARTEFACT_DIR."""
import json
import os
import re
import sys
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from urllib.parse import urlparse

from cockpit_session import Browser, HostileSite, Served, click_to_paint_ms, display_page, display_text, focus_vessel

HERE = os.path.dirname(os.path.abspath(__file__))
VANTOR = ARTEFACTS = None


class CockpitTest(unittest.TestCase):
    scenario = "cockpit_demo.yaml"
    save = None  # a file name in the artefacts: --save there on Ctrl-C
    options = []  # more options of vantor serve

    def setUp(self):
        extra = ["--save", os.path.join(ARTEFACTS, self.save)] if self.save else []
        if self.save and os.path.exists(extra[1]):
            os.remove(extra[1])
        self.served = Served(VANTOR, os.path.join(HERE, self.scenario), *extra, *self.options)
        self.browser = Browser(ARTEFACTS)
        self.driver = self.browser.driver
        self.driver.get(self.served.url)
        self.browser.wait("the page to connect", lambda s: s["displays"] is not None)

    def tearDown(self):
        self.browser.quit()
        status, output = self.served.stop()
        self.assertEqual(status, 0, "vantor serve did not end cleanly on Ctrl-C:\n" + output)
        if self.save:
            with open(os.path.join(ARTEFACTS, self.save)) as f:
                saved = f.read()
            self.assertIn("vessels:", saved)
            self.check_saved(saved)

    def check_saved(self, saved):
        pass

    def keys(self, *keys):
        chain = ActionChains(self.driver)
        for k in keys:
            chain.send_keys(k)
        chain.perform()

    def give_keyboard_to(self, slot):
        self.browser.display(slot).find_element(By.TAG_NAME, "img").click()

    def image_loads(self):
        return self.driver.execute_script("return window.cockpit.stats.imageLoads")


class DemoLanding(CockpitTest):
    def test_menus_landing_warp_and_map(self):
        b = self.browser
        b.wait("VeyraMFD on the left display", lambda s: s["displays"][0]["mode"] == "VeyraMFD"
               and self.image_loads() > 0)
        s = b.wait("the orbit menu", lambda s: "Land at Base" in display_text(s, "left"))
        b.screenshot("01_orbit_menu")

        self.measure_latency()

        # Land at Base: proceed by clicking the display's ">" button.
        b.button("left", ">").click()
        s = b.wait("the base list", lambda s: "Serenity" in display_text(s, "left"))
        before = display_page(s, "left")
        # Down to Serenity with the keyboard, on to its pads with the button.
        self.give_keyboard_to("left")
        self.keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ARROW_DOWN)
        b.wait("the cursor to move", lambda s: display_page(s, "left") != before)
        time.sleep(0.5)
        b.button("left", ">").click()
        s = b.wait("the pad list", lambda s: "Pad" in display_text(s, "left"))
        # Pad 2 with the DN button, then proceed with the keyboard twice: the
        # confirmation page, then engage.
        pads = display_page(s, "left")
        b.button("left", "DN").click()
        b.wait("pad 2 to be chosen", lambda s: display_page(s, "left") != pads)
        self.give_keyboard_to("left")
        self.keys(Keys.ARROW_RIGHT)
        s = b.wait("the confirmation page", lambda s: "Serenity" in display_text(s, "left"))
        b.screenshot("02_confirm_landing")
        confirm = display_page(s, "left")
        self.keys(Keys.ARROW_RIGHT)
        s = b.wait("the landing program", lambda s: display_page(s, "left") != confirm)
        landing_page = display_page(s, "left")

        # Warp: the select at the top.
        Select(self.driver.find_element(By.ID, "warp")).select_by_value("100")
        s = b.wait("warp x100", lambda s: s["warp"] == 100)
        t0, lng0 = s["t"], focus_vessel(s)["lng"]
        canvas0 = self.driver.execute_script("return document.getElementById('map').toDataURL()")
        s = b.wait("sim time to pass at x100", lambda s: s["t"] > t0 + 150, timeout=20)
        self.assertNotAlmostEqual(focus_vessel(s)["lng"], lng0, places=2, msg="the vessel did not move")
        self.assertNotEqual(display_page(s, "left"), landing_page, "the landing page did not change")
        canvas1 = self.driver.execute_script("return document.getElementById('map').toDataURL()")
        self.assertNotEqual(canvas0, canvas1, "the map did not change")
        self.assertTrue(s["map"]["track"], "no ground track")
        b.screenshot("03_landing_ground_track")
        Select(self.driver.find_element(By.ID, "map-kind")).select_by_value("plan")
        time.sleep(0.5)
        b.screenshot("04_landing_plan_view")

        # The delta-v plot follows the readout.
        plotted = self.driver.execute_script("return window.cockpit.plots.plots[3].data[1]")
        self.assertGreater(len(plotted), 2, "no delta-v samples plotted")
        # Within 10 %: the plot redraws once a second, and a burn at x100 moves
        # delta-v left by a few percent between samples.
        self.assertAlmostEqual(plotted[-1], focus_vessel(b.state())["dv_left"], delta=0.1 * plotted[-1])
        b.screenshot("10_plots")

        # An impact point on a base: the two names on the map stay apart.
        Select(self.driver.find_element(By.ID, "map-kind")).select_by_value("track")
        labels = self.driver.execute_script("""
            const view = window.cockpit.map;
            const m = structuredClone(window.cockpit.state.map);
            const base = m.bases.find((b) => b.name === 'Serenity');
            m.impact = {t: 60, lng: base.lng, lat: base.lat};
            view.update = () => {};  // keep this picture for the check and the screenshot
            Object.getPrototypeOf(view).update.call(view, m);
            // Zoomed in on the base, where the names crowd.
            const [x, y] = view.project(base.lng, base.lat);
            view.auto = false;
            view.zoom = 10;
            view.panX = view.canvas.width / 2 - (x - view.panX) * 10;
            view.panY = view.canvas.height / 2 - (y - view.panY) * 10;
            view.draw();
            return view.labels;""")
        self.assertIn("impact", [l["text"] for l in labels])
        for i, a in enumerate(labels):
            for o in labels[i + 1:]:
                apart = a["x1"] <= o["x0"] or o["x1"] <= a["x0"] or a["y1"] <= o["y0"] or o["y1"] <= a["y0"]
                self.assertTrue(apart, f"map names overlap: {a} {o}")
        b.screenshot("09_map_impact_on_base")
        self.driver.execute_script("delete window.cockpit.map.update")

        # Pause holds the clock.
        self.driver.find_element(By.ID, "pause").click()
        s = b.wait("pause", lambda s: s["paused"])
        t_paused = s["t"]
        time.sleep(1.0)
        self.assertEqual(b.state()["t"], t_paused)
        self.driver.find_element(By.ID, "pause").click()
        b.wait("run again", lambda s: not s["paused"] and s["t"] > t_paused)

    def measure_latency(self):
        """Click DN / UP on the menu: time from the press to the paint of the
        moved cursor. A figure for the notes, not a check (bench/ has the
        50-click figure)."""
        figures = click_to_paint_ms(self.driver, "left", ["DN", "UP"] * 5)
        with open(os.path.join(ARTEFACTS, "latency.json"), "w") as f:
            json.dump({"click_to_redrawn_display_ms": figures}, f)
        print("click to painted display (ms):", ", ".join(f"{x['painted']:.1f}" if x else "-" for x in figures))


class DisplaysDialogsInput(CockpitTest):
    def test_second_display_input_box_and_settings_dialog(self):
        b = self.browser
        b.wait("the left display", lambda s: s["displays"] and s["modes"])
        # A second display with GeodrelMFD's mode.
        Select(self.driver.find_element(By.ID, "add-slot")).select_by_value("right")
        Select(self.driver.find_element(By.ID, "add-mode")).select_by_value("Pallox")
        self.driver.find_element(By.ID, "add-open").click()
        b.wait("Pallox on the right", lambda s: any(d["slot"] == "right" and d["mode"] == "Pallox" for d in s["displays"]))
        # Its mode menu: the solar-system map, then back.
        mode = Select(b.display("right").find_element(By.CSS_SELECTOR, "select.mode"))
        mode.select_by_value("KorvexMFD")
        b.wait("KorvexMFD on the right", lambda s: any(d["slot"] == "right" and d["mode"] == "KorvexMFD" for d in s["displays"]))
        mode = Select(b.display("right").find_element(By.CSS_SELECTOR, "select.mode"))
        mode.select_by_value("Pallox")
        b.wait("Pallox again", lambda s: any(d["slot"] == "right" and d["mode"] == "Pallox" for d in s["displays"]))

        # T opens the target entry; the page's input box answers it.
        self.give_keyboard_to("right")
        self.keys("t")
        s = b.wait("the input box", lambda s: s["input"] is not None)
        form = self.driver.find_element(By.ID, "inputbox")
        self.assertTrue(form.is_displayed())
        self.assertIn("Target", self.driver.find_element(By.ID, "inputbox-title").text)
        field = self.driver.find_element(By.ID, "inputbox-text")
        field.clear()
        field.send_keys("Serenity", Keys.ENTER)
        s = b.wait("the box to close and the target to show",
                   lambda s: s["input"] is None and "Serenity" in display_text(s, "right"))
        b.screenshot("05_two_displays")

        # The settings dialog from the command list, as an HTML form.
        Select(self.driver.find_element(By.ID, "commands")).select_by_value("Quavix")
        s = b.wait("the settings dialog", lambda s: len(s["dialogs"]) == 1)
        dialog = self.driver.find_element(By.CSS_SELECTOR, "#dialogs form.dialog")
        boxes = dialog.find_elements(By.CSS_SELECTOR, ".dlg-checkbox input")
        self.assertTrue(boxes, "the dialog has no check boxes")
        first = s["dialogs"][0]["controls"]
        checkbox = next(c for c in first if c["kind"] == "checkbox" and c["enabled"])
        box = dialog.find_element(By.CSS_SELECTOR, f'[data-control="{checkbox["id"]}"] input')
        box.click()
        b.wait("the check box to flip", lambda s: next(c for c in s["dialogs"][0]["controls"]
                                                      if c["id"] == checkbox["id"])["checked"] != checkbox["checked"])
        b.screenshot("06_settings_dialog")
        cancel = next(c for c in first if c["kind"] == "button" and c["text"].lower() == "cancel")
        dialog.find_element(By.CSS_SELECTOR, f'[data-control="{cancel["id"]}"]').click()
        b.wait("the dialog to close", lambda s: not s["dialogs"])

        # Close the second display.
        b.display("right").find_element(By.CSS_SELECTOR, "button.close").click()
        b.wait("the right display to close", lambda s: [d["slot"] for d in s["displays"]] == ["left"])


class BadRequestsAndTabs(CockpitTest):
    save = "saved_after_tabs.yaml"

    def check_saved(self, saved):
        # Eagle, in flight when Ctrl-C came, is saved at its state then.
        self.assertIn("Eagle", saved)
        self.assertIn("state:", saved)

    def test_bad_requests_change_nothing_and_tabs_share_the_world(self):
        b = self.browser
        s = b.wait("the left display", lambda s: s["displays"])
        before = {"warp": s["warp"], "paused": s["paused"], "modes": [d["mode"] for d in s["displays"]],
                  "main": focus_vessel(s)["main"]}
        statuses = self.driver.execute_async_script("""
            const done = arguments[0];
            const bad = [
              {cmd: 'button', display: 'nowhere', button: 1},
              {cmd: 'button', display: 'left', button: 99},
              {cmd: 'throttle', group: 'main', level: 'lots'},
              {cmd: 'warp', warp: -5},
              'x'.repeat(200000),
            ];
            Promise.all(bad.map((c) => fetch('/api/command', {method: 'POST',
                body: typeof c === 'string' ? c : JSON.stringify(c)}).then((r) => r.status)))
              .then(done);
        """)
        self.assertEqual(statuses, [400, 400, 400, 400, 413])
        # A display that is not open: understood, refused by the world.
        status = self.driver.execute_async_script("""
            fetch('/api/command', {method: 'POST', body: JSON.stringify({cmd: 'keys', display: '3', keys: ['UP']})})
              .then((r) => arguments[0](r.status));
        """)
        self.assertEqual(status, 422)
        time.sleep(0.5)
        s = b.state()
        self.assertEqual({"warp": s["warp"], "paused": s["paused"], "modes": [d["mode"] for d in s["displays"]],
                          "main": focus_vessel(s)["main"]}, before)

        # A second tab on the same world; commands from both apply in order.
        first = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        self.driver.get(self.served.url)
        b.wait("the second tab", lambda s: s["displays"])
        self.driver.execute_script("window.cockpit.send({cmd: 'warp', warp: 10})")
        self.driver.switch_to.window(first)
        self.driver.execute_script("window.cockpit.send({cmd: 'warp', warp: 1000})")
        b.wait("the first tab's warp to win", lambda s: s["warp"] == 1000)
        second = [h for h in self.driver.window_handles if h != first][0]
        self.driver.switch_to.window(second)
        b.wait("the second tab to see it", lambda s: s["warp"] == 1000)


# What a page of another site tries against the cockpit at 127.0.0.1:PORT:
# show a display's picture, send a command, open the WebSocket.
_FOREIGN_PAGE_JS = """
const [png, port, done] = arguments;
const img = new Image();
const image = new Promise((r) => { img.onload = () => r('loaded'); img.onerror = () => r('blocked'); });
img.src = png;
const post = fetch(`http://127.0.0.1:${port}/api/command`, {method: 'POST', mode: 'no-cors',
    body: JSON.stringify({cmd: 'warp', warp: 100})}).then(() => 'sent', () => 'failed');
const ws = new Promise((r) => {
  const w = new WebSocket(`ws://127.0.0.1:${port}/ws`);
  w.onopen = () => r('open');
  w.onerror = () => r('refused');
});
Promise.all([image, post, ws]).then(([image, post, ws]) => done({image, post, ws}));
"""


class HostilePages(CockpitTest):
    """Pages in the same browser that are not the cockpit: one of a name made
    to resolve to this machine, and one of another site on this machine."""

    def test_renamed_and_foreign_pages_cannot_fly_or_look(self):
        b = self.browser
        s = b.wait("the left display's picture", lambda s: s["displays"] and s["displays"][0]["image"])
        before = {"warp": s["warp"], "paused": s["paused"]}
        port = urlparse(self.served.url).port
        png = f"http://127.0.0.1:{port}{s['displays'][0]['image']}"

        # A rebinding attacker's name for this machine: the page gets nothing,
        # and neither do its requests.
        self.driver.get(f"http://127.attacker.example:{port}/")
        self.assertIn("is not served", self.driver.page_source)
        status = self.driver.execute_async_script("""
            fetch('/api/command', {method: 'POST', body: JSON.stringify({cmd: 'warp', warp: 100})})
              .then((r) => arguments[0](r.status), () => arguments[0](-1));""")
        self.assertEqual(status, 403)

        # Another site's page: the picture does not show, the WebSocket does not open.
        with HostileSite("<!doctype html><title>another site</title>") as site:
            self.driver.get(site)
            tried = self.driver.execute_async_script(_FOREIGN_PAGE_JS, png, port)
        self.assertEqual(tried["image"], "blocked")
        self.assertEqual(tried["ws"], "refused")

        # Back on the cockpit: nothing changed.
        self.driver.get(self.served.url)
        s = b.wait("the cockpit again", lambda s: s["displays"])
        self.assertEqual({"warp": s["warp"], "paused": s["paused"]}, before)


class AccessToken(CockpitTest):
    """A cockpit that asks for a token (as it does off loopback): the address
    it prints lets the page in, and a request without the token is refused."""
    options = ["--token", "cockpit-test-token-0123456789"]

    def test_the_printed_address_lets_the_page_in(self):
        b = self.browser
        self.assertIn("?token=", self.served.url)
        self.assertNotIn("token", self.driver.current_url, "the token stayed in the address bar")
        Select(self.driver.find_element(By.ID, "warp")).select_by_value("10")
        b.wait("warp x10 over the WebSocket", lambda s: s["warp"] == 10)
        self.assertTrue(self.image_loads() > 0 or b.wait("a display picture", lambda s: self.image_loads() > 0))
        statuses = self.driver.execute_async_script("""
            const done = arguments[0];
            Promise.all([fetch('/api/state'), fetch('/api/state', {credentials: 'omit'})])
              .then((rs) => done(rs.map((r) => r.status)));""")
        self.assertEqual(statuses, [200, 401])


def turned(heading_deg, from_deg):
    """Angle between two headings, deg."""
    return abs((heading_deg - from_deg + 180) % 360 - 180)


class ManualFlight(CockpitTest):
    """Off the pad on the hover engines, hold altitude and kill rotation, then
    down again by hand. The descent steers like a pilot with a slow hand: each
    throttle change is decided on a state that already shows the previous one,
    so keys never pile up on an old reading when the machine is busy."""
    scenario = "hover_pad.yaml"
    # Lunar gravity at the surface, m/s^2: turns a wanted acceleration into a
    # fraction of the hovering level.
    moon_g = 1.62

    def hover_to(self, percent):
        """Shift+Insert/Delete (1 % each) to the hover level percent; returns
        the first state that shows it."""
        b = self.browser
        now = round(focus_vessel(b.state())["hover"] * 100)
        if percent != now:
            # Shift held down over the presses (a Shift in send_keys is let go at once).
            chain = ActionChains(self.driver).key_down(Keys.SHIFT)
            for _ in range(abs(percent - now)):
                chain.send_keys(Keys.INSERT if percent > now else Keys.DELETE)
            chain.key_up(Keys.SHIFT).perform()
        return b.wait(f"hover at {percent} %", lambda s: abs(focus_vessel(s)["hover"] * 100 - percent) < 0.5, timeout=15)

    def wait_steady(self, condition, sim_s, what, timeout=60):
        """The first state after condition has held for sim_s of sim time."""
        since = None
        def steady(s):
            nonlocal since
            if not condition(s):
                since = None
            elif since is None:
                since = s["t"]
            return since is not None and s["t"] >= since + sim_s
        return self.browser.wait(what, steady, timeout=timeout)

    def test_hop_off_the_pad_and_back_by_keyboard(self):
        b = self.browser
        s = b.wait("Hopper on the pad", lambda s: focus_vessel(s)["landed"])
        ground = focus_vessel(s)["alt"]  # altitude of the vessel standing on the pad
        self.keys(Keys.ESCAPE)  # no display has the keyboard: the flying keys act
        # Hover engines to 45 % (weight is about a third): lift-off.
        self.keys(*[Keys.INSERT] * 9)
        b.wait("lift-off", lambda s: not focus_vessel(s)["landed"] and focus_vessel(s)["alt"] > ground + 2, timeout=20)
        b.wait("8 m up", lambda s: focus_vessel(s)["alt"] > ground + 8, timeout=30)
        # Hold altitude and kill rotation.
        self.keys("h")
        s = b.wait("hold altitude on", lambda s: 7 in focus_vessel(s)["navmodes"])
        # A touch of yaw (A held half a second), then kill rotation: the
        # heading turns, then stops, and the mode switches itself off.
        heading0 = focus_vessel(s)["heading"]
        ActionChains(self.driver).key_down("a").pause(0.5).key_up("a").perform()
        b.wait("the yaw", lambda s: turned(focus_vessel(s)["heading"], heading0) > 0.5)
        self.keys("k")
        # Without a hold the turn would go on for ever. Stopped: the mode is
        # off again and the heading moves less than 0.05 degrees in 2 s of sim
        # time (the mode ends below 1e-4 rad/s, 0.01 degrees in 2 s).
        since = {}
        def stopped(s):
            v = focus_vessel(s)
            if 1 in v["navmodes"] or not since or turned(v["heading"], since["heading"]) > 0.05:
                since.update(heading=v["heading"], t=s["t"])
                return False
            return s["t"] >= since["t"] + 2
        b.wait("kill rotation to stop the turn", stopped)
        b.screenshot("07_manual_hold")
        # The hold takes the altitude when switched on and settles there after
        # the climb; then it must stay put (1 m: the hold's own error is a few
        # centimetres, the rest is margin for a late state under load).
        s = self.wait_steady(lambda s: abs(focus_vessel(s)["vs"]) < 0.1, sim_s=3, what="the hold to settle")
        held, t_held = focus_vessel(s)["alt"], s["t"]
        s = b.wait("5 s held", lambda s: s["t"] > t_held + 5, timeout=60)
        self.assertLess(abs(focus_vessel(s)["alt"] - held), 1.0, "hold altitude did not hold")
        self.assertLess(abs(focus_vessel(s)["vs"]), 0.3)
        self.assertGreater(held, ground + 5)

        # Hold off: the hover engines stay at the level that carried the weight.
        self.keys("h")
        s = b.wait("hold altitude off", lambda s: 7 not in focus_vessel(s)["navmodes"])
        weight = focus_vessel(s)["hover"] / focus_vessel(s)["mass"]  # hover level per kg at hover
        deadline = time.monotonic() + 180
        while not focus_vessel(s)["landed"] and time.monotonic() < deadline:
            v = focus_vessel(s)
            height = v["alt"] - ground
            want = -0.6 if height > 3 else -0.3  # m/s
            # Reach the wanted speed in about 2 s, with at most 0.1 g down and
            # 0.2 g up over the weight. In the last metre, settle below the
            # weight, so that the vessel stays down when it touches.
            accel = max(-0.1, min(0.2, (want - v["vs"]) / 2.0 / self.moon_g))
            if height < 1:
                accel = -0.05
            percent = round(weight * v["mass"] * (1 + accel) * 100)
            if percent != round(v["hover"] * 100):
                s = self.hover_to(percent)
            else:
                time.sleep(0.2)
                s = b.state()
        s = b.wait("touchdown", lambda s: focus_vessel(s)["landed"], timeout=5)
        self.keys(Keys.HOME)  # hover engines off
        b.wait("hover engines off", lambda s: focus_vessel(s)["hover"] == 0)
        b.screenshot("08_manual_landed")
        s = b.state()
        touchdowns = [l for l in s["log"] if l["kind"] in ("touchdown", "crash")]
        # One touchdown: no hop after it.
        self.assertEqual([l["kind"] for l in touchdowns], ["touchdown"], touchdowns)
        # Crash limit 3 m/s; a hand that sinks at 0.3 m/s and settles in the last
        # metre lands far below it.
        vertical = float(re.search(r"vertical (-?[0-9.]+) m/s", touchdowns[0]["text"]).group(1))
        print("\n" + touchdowns[0]["text"])
        self.assertLessEqual(abs(vertical), 1.5, touchdowns[0]["text"])
        self.assertTrue(focus_vessel(s)["landed"], "bounced off the pad")
        self.assertEqual(focus_vessel(s)["base"], "Hadley")
        self.assertEqual(focus_vessel(s)["pad"], 1)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: test_cockpit.py VANTOR ARTEFACT_DIR [unittest arguments]")
    VANTOR, ARTEFACTS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(ARTEFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
