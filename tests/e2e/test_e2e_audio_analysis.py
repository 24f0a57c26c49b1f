"""End-to-end cases of the Audio Analysis plugin: a performer adds it from the Plugins tab's plus
menu, picks a JACK program's tone as its input in the panel's Audio menu, and what it publishes
("/Audio Analysis/Peak Frequency", the band filters, "Audio Level") reaches an OSC peer through
sliders of no panel that follow those addresses (the hook "testHookAudioAnalysisListeners",
shell/TestHooksAudioAnalysis.cpp); a handle of the spectrum view is dragged with the real pointer,
a peer's address typed into the filter inspector binds the filter's Frequency and its address
chooser's "Clear Receiver" lets it go, and the row a performer selects there shows its receiver in
the receivers' pane; the inspector's input pop-up finds the tone by its search field; the project is saved and opened again; the input plays
through to a JACK peer's channels; an ISF effect on the top layer takes the "Audio Analysis-Wave"
tap from its audio pop-up and the output shows the tone.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_audio_analysis.py AudioAnalysis.test_a_tone_gives_peak_frequency_bands_and_level
"""
import math
import os
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, JackAudioPeak, JackAudioTone, OSCDump, PrivateJack, ScreenWidgets,  # noqa: E402
                      free_udp_port, grab, key, mean_rgb, osc_ports, point_at, quietly, receiver, run_cases,
                      send_osc, type_text, wait_for, wait_for_plist, xdotool)
from test_e2e_projects import ProjectHooks, ProjectMenus  # noqa: E402

WORKSPACE = "<Unsaved Project>"
PLUGIN = "Audio Analysis"
TONE = "e2e-tone"
EAR = "e2e-ear"
VALUES = ("Peak Frequency", "Filter 1", "Filter 2", "Filter 3", "Audio Level")
WAVE_TAP = PLUGIN + "-Wave"

# Grey as bright as the loudest of 64 samples across the wave row (silence is the row's middle).
WAVE_SHADER = """/*{
  "ISFVSN": "2",
  "CATEGORIES": ["Test"],
  "INPUTS": [
    {"NAME": "inputImage", "TYPE": "image"},
    {"NAME": "sound", "TYPE": "audio"}
  ]
}*/
void main() {
    float loud = 0.0;
    for (int i = 0; i < 64; i++)
        loud = max(loud, abs(IMG_NORM_PIXEL(sound, vec2((float(i) + 0.5) / 64.0, 0.5)).r - 0.5) * 2.0);
    gl_FragColor = vec4(vec3(loud), 1.0);
}
"""


def listeners():
    """One slider of no panel per published value, each sending what it follows to the peer at
    "/e2e/<value without spaces>"."""
    return [{"rcvrs": [receiver("/%s/%s" % (PLUGIN, v))],
             "sndrs": [{"dataSenderType": 2, "enabled": True, "outputLabel": "e2e out",
                        "msgAddress": "/e2e/" + v.replace(" ", "")}]} for v in VALUES]


def x_of(frequency, view):
    """The screen x of a frequency on the view's axis (the view's left 10 points are the level
    column)."""
    x, _, w, _ = view
    return x + 10 + (math.log10(frequency) - math.log10(40)) / math.log10(500) * (w - 10)


class AudioAnalysis(AppCase):
    def setUp(self):
        super().setUp()
        self.jack = PrivateJack("mirx-e2e-aa-%d" % os.getpid()).start()
        self.addCleanup(self.jack.close)
        self.folder = tempfile.mkdtemp(prefix="mirx-e2e-aa-")
        self.addCleanup(lambda: shutil.rmtree(self.folder, ignore_errors=True))
        self.state_path = os.path.join(self.folder, "aa.plist")
        self.screen = ScreenWidgets(self.folder)

    def tone(self, frequency, name=TONE, level=0.5):
        t = JackAudioTone(name, frequency, level=level)
        self.addCleanup(t.close)
        return t

    def start(self, dump, args=(), project=None, extra=None):
        self.in_port = free_udp_port()
        defaults = dict(self.screen.defaults(), testHookAudioAnalysisStatePath=self.state_path,
                        testHookAudioAnalysisListeners=listeners(), **osc_ports(self.in_port, dump.port))
        if project:
            defaults.update(project.defaults())
        defaults.update(extra or {})
        return self.launch(args=list(args), defaults=defaults)

    def state(self, test, what, timeout=20):
        return wait_for_plist(self.state_path, test, what, timeout)

    def plugin(self, test=lambda p: True, what="the plugin", timeout=20):
        return self.state(lambda s: s.get("plugins") and test(s["plugins"][0]), what, timeout)["plugins"][0]

    def last(self, dump, value):
        got = dump.messages("/e2e/" + value.replace(" ", ""))
        return float(got[-1][2]) if got and len(got[-1]) > 2 else None

    def add_plugin(self, window=WORKSPACE):
        """The Plugins tab's plus menu makes the plugin; its row shows its panel."""
        self.screen.add_plugin(PLUGIN, window=window)
        self.plugin(what="the new plugin")
        self.screen.click_widget("the plugin's row", **{"class": "row", "text": PLUGIN, "window": window})

    def panel_menu(self, *titles):
        """The panel's Audio menu, then down the titles: a title that is not on the open menu is
        looked for one submenu down (the input menu files devices by type)."""
        def opened():
            self.screen.click(self.screen.find_still("the panel's Audio menu", name="audioMenuButton"))
            return quietly(lambda: self.screen.find("the Audio menu", 3, **{"class": "menu item", "text": titles[0]}))
        wait_for(opened, 30, "the Audio menu open", interval=0.5)
        for title in titles:
            item = quietly(lambda: self.screen.find("the item %r" % title, 3,
                                                    **{"class": "menu item", "text": title, "enabled": True}))
            tried = set()
            while not item:
                # Down the submenus: hover each item not tried yet until the title shows.
                todo = [w for w in self.screen.find_all(**{"class": "menu item", "enabled": True})
                        if w["text"] not in tried]
                if not todo:
                    break
                sub = todo[-1]
                tried.add(sub["text"])
                point_at(*self.screen.centre(sub))
                item = quietly(lambda: self.screen.find("the item %r" % title, 1,
                                                        **{"class": "menu item", "text": title, "enabled": True}))
            self.assertTrue(item, "%r in the panel's menu (shown: %r)" % (
                title, [w["text"] for w in self.screen.find_all(**{"class": "menu item"})]))
            self.screen.click(item)
            time.sleep(0.3)
        return True

    def choose(self, titles, test, what):
        """Down the panel's menu to the item, again while the plugin does not show the choice (a
        menu that moved while it opened takes no click)."""
        def chosen():
            if not quietly(lambda: self.panel_menu(*titles)) and self.screen.find_all(**{"class": "menu item"}):
                key("Escape")
            return quietly(lambda: self.plugin(test, what, 3))
        return wait_for(chosen, 40, what, interval=0.5)

    def choose_input(self, name):
        self.choose(("Input", name), lambda p: p["deviceName"] == name, "%s as the input" % name)

    def test_a_tone_gives_peak_frequency_bands_and_level(self):
        self.tone(1000)
        with OSCDump() as dump:
            self.start(dump)
            self.add_plugin()
            self.choose_input(TONE)
            # 1 kHz of a 24 kHz Nyquist range; the 1200 Hz band leads the 200 Hz and 8 kHz ones.
            wait_for(lambda: (self.last(dump, "Peak Frequency") or 0) > 0.03, 30,
                     lambda: "the peak frequency at the peer (got %r of %r; plugin %r)" % (
                         self.last(dump, "Peak Frequency"), [self.last(dump, v) for v in VALUES], self.plugin()))
            self.assertAlmostEqual(self.last(dump, "Peak Frequency"), 1000 / 24000, delta=0.004)
            wait_for(lambda: (self.last(dump, "Filter 2") or 0) > max(self.last(dump, "Filter 1") or 0,
                                                                      self.last(dump, "Filter 3") or 0), 20,
                     lambda: "Filter 2 leading (got %r)" % [self.last(dump, v) for v in VALUES[1:4]])
            self.assertGreater(self.last(dump, "Audio Level") or 0, 0.3)

            # Off: every value drops to 0.0, once, and stays there.
            self.screen.click(self.screen.find_still("the panel's on/off button", name="onOffButton"))
            wait_for(lambda: all(self.last(dump, v) == 0.0 for v in VALUES), 20,
                     lambda: "silence at the peer (got %r)" % [self.last(dump, v) for v in VALUES])
            heard = {v: len(dump.messages("/e2e/" + v.replace(" ", ""))) for v in VALUES}
            time.sleep(1.5)
            self.assertEqual({v: len(dump.messages("/e2e/" + v.replace(" ", ""))) for v in VALUES}, heard)

    def test_dragging_filter_1_onto_a_600_hz_tone_lifts_that_band(self):
        # Quiet enough that no band's value is clipped at 1.
        self.tone(600, level=0.05)
        with OSCDump() as dump:
            self.start(dump)
            self.add_plugin()
            self.choose_input(TONE)
            p = self.plugin(lambda p: len(p["handles"]) == 3 and p["view"], "the view's three handles")
            wait_for(lambda: (self.last(dump, "Filter 2") or 0) > (self.last(dump, "Filter 1") or 0), 30,
                     lambda: "600 Hz nearer Filter 2 than Filter 1 before the drag (got %r)" % [
                         self.last(dump, v) for v in VALUES[1:4]])
            hx, hy, hw, hh = p["handles"][0]
            start = (hx + hw // 2, hy + hh // 2)
            to = int(round(x_of(600, p["view"])))
            point_at(*start)
            xdotool("mousedown", "1")
            for step in range(1, 11):
                xdotool("mousemove", start[0] + (to - start[0]) * step // 10, start[1])
                time.sleep(0.05)
            xdotool("mouseup", "1")
            moved = self.plugin(lambda p: abs(p["filters"][0]["frequency"] - 600) < 30, "Filter 1 at 600 Hz")
            # The click on the handle shows the filter in the Bandpass Filter Inspector, below the
            # plugin's own in the workspace window.
            for setting in ("Frequency", "Width", "Gain", "Smoothing"):
                self.screen.scroll_to("the filter inspector's %s row" % setting, WORKSPACE,
                                      **{"class": "row", "name": "settingsTable", "text": setting})
            self.assertAlmostEqual(moved["filters"][0]["width"], 1.5, delta=0.05)
            wait_for(lambda: (self.last(dump, "Filter 1") or 0) > 2 * (self.last(dump, "Filter 2") or 0), 20,
                     lambda: "Filter 1 leading on the tone (got %r)" % [self.last(dump, v) for v in VALUES[1:4]])

            # The peer's address typed into the Frequency row's Receiver cell (left of its chooser
            # image) binds it; the input nodes are kept out of the address chooser itself.
            row = self.screen.scroll_to("the filter inspector's Frequency row", WORKSPACE,
                                        **{"class": "row", "name": "settingsTable", "text": "Frequency"})
            x, y, w, h = row["columns"][3]
            self.screen.retype({"rect": [x, y, w - 2 * h, h]}, "/OSC/e2e/freq")

            def follows(value, frequency):
                send_osc(self.in_port, "/e2e/freq", value)
                return quietly(lambda: self.plugin(lambda p: abs(p["filters"][0]["frequency"] - frequency) < 30,
                                                   "Filter 1 at %g Hz" % frequency, 1))
            # 0.8 of the receiver's range is 10^(3 * 0.8 + log10 20) Hz; the other filters stay.
            moved = wait_for(lambda: follows(0.8, 5024), 30, lambda: "Filter 1 at 5 kHz from the peer (%r)" % (
                self.plugin()["filters"],))
            self.assertEqual([f["frequency"] for f in moved["filters"][1:]], [1200, 8000])

            # The row's address chooser: "Clear Receiver" lets the peer go.
            self.choose_in_chooser("Frequency", ("Clear Receiver",))
            for _ in range(5):
                send_osc(self.in_port, "/e2e/freq", 0.2)
                time.sleep(0.3)
            self.assertAlmostEqual(self.plugin()["filters"][0]["frequency"], 5024, delta=30)

    def test_the_input_search_finds_the_tone_and_each_filter_row_shows_its_receiver(self):
        self.tone(1000)
        with OSCDump() as dump:
            self.start(dump)
            self.add_plugin()

            # The tone is filed under its device type; typed into the search field at the top of the
            # inspector's input menu, it comes up at the top level.
            def found():
                popup = self.screen.scroll_to("the inspector's input pop-up", WORKSPACE, name="inputsPopUpButton")
                self.screen.click(popup)
                if not quietly(lambda: self.screen.find("the open input menu", 3, **{"class": "menu item"})):
                    return False
                type_text("tone")
                item = quietly(lambda: self.screen.find("the tone found", 5, **{"class": "menu item", "text": TONE,
                                                                               "enabled": True}))
                if not item:
                    key("Escape")
                    return False
                self.screen.click(item)
                return quietly(lambda: self.plugin(lambda p: p["deviceName"] == TONE, "the tone as the input", 5))
            wait_for(found, 60, "the tone found by the input menu's search and chosen", interval=0.5)

            # A handle shows its filter; the Width row, given an address, shows its receiver with it.
            p = self.plugin(lambda p: len(p["handles"]) == 3 and p["view"], "the view's three handles")
            hx, hy, hw, hh = p["handles"][1]
            point_at(hx + hw // 2, hy + hh // 2)
            xdotool("click", "1")

            def row(setting):
                return self.screen.scroll_to("the filter inspector's %s row" % setting, WORKSPACE,
                                             **{"class": "row", "name": "settingsTable", "text": setting})
            x, y, w, h = row("Width")["columns"][3]
            self.screen.retype({"rect": [x, y, w - 2 * h, h]}, "/OSC/e2e/width")
            source = {"text": "/OSC/e2e/width", "class": lambda c: c != "row"}
            for setting, shown in (("Gain", False), ("Width", True), ("Smoothing", False)):
                self.screen.click({"rect": row(setting)["columns"][1]})   # the name cell takes no selection
                if shown:
                    self.screen.find("the Width receiver's source in the receivers' pane", **source)
                else:
                    self.screen.gone(**source)

    def choose_in_chooser(self, setting, titles):
        """Clicks the image of the setting's Receiver cell and the titles down the address
        chooser, again while the chooser does not open (a table that moved takes no click)."""
        def chosen():
            row = self.screen.scroll_to("the filter inspector's %s row" % setting, WORKSPACE,
                                        **{"class": "row", "name": "settingsTable", "text": setting})
            x, y, w, h = row["columns"][3]
            point_at(x + w - h // 2, y + h // 2)
            xdotool("click", "1")
            if not quietly(lambda: self.screen.find("the chooser", 5, **{"class": "menu item", "text": "Clear Receiver"})):
                return False
            if quietly(lambda: self.screen.menu_items(*titles)):
                return True
            key("Escape")
            return False
        wait_for(chosen, 60, "%r chosen in the %s row's chooser" % (titles, setting), interval=0.5)

    def test_save_and_reopen_keeps_filters_device_channel_and_play_through(self):
        self.tone(1000)
        ear = JackAudioPeak(EAR)
        self.addCleanup(ear.close)
        path = os.path.join(self.folder, "analysis.mirx6")
        project = ProjectHooks(self.folder)
        menus = ProjectMenus(project, self.screen)
        with OSCDump() as dump:
            app = self.start(dump, project=project)
            self.add_plugin()
            self.choose_input(TONE)
            self.choose(("Channel", "2"), lambda p: p["activeChannel"] == 1, "channel 2 analysed")
            self.choose(("Play-Thru", EAR), lambda p: p["outputDeviceName"] == EAR, "play-through to %s" % EAR)
            # A fourth filter from the inspector's plus button.
            self.screen.click(self.screen.find_still("the inspector's add button", name="addButton"))
            before = self.plugin(lambda p: len(p["filters"]) == 4, "a fourth filter")
            s = menus.save_as(path)
            self.assertEqual(s["path"], path, s.get("alerts"))
            app.stop()

            self.start(dump, args=[path], project=ProjectHooks(self.folder))
            after = self.plugin(lambda p: p["deviceUID"] == "jack:" + TONE and p["outputDeviceName"] == EAR,
                                "the reopened plugin's input and play-through", 40)
            self.assertEqual(after["filters"], before["filters"])
            self.assertEqual(after["activeChannel"], 1)
            self.assertEqual(after["outputDeviceUID"], before["outputDeviceUID"])
            self.assertTrue(after["on"])
            # The reopened plugin analyses and publishes again.
            wait_for(lambda: abs((self.last(dump, "Peak Frequency") or 0) - 1000 / 24000) < 0.004, 30,
                     lambda: "the peak frequency after reopening (got %r)" % self.last(dump, "Peak Frequency"))

    def test_play_through_to_channels_3_and_4_is_heard_there_only(self):
        self.tone(1000, level=0.5)
        ear = JackAudioPeak(EAR, channels=4)
        self.addCleanup(ear.close)
        with OSCDump() as dump:
            self.start(dump)
            self.add_plugin()
            self.choose_input(TONE)
            self.choose(("Play-Thru", EAR), lambda p: p["outputDeviceName"] == EAR, "play-through to %s" % EAR)
            # The inspector's play-through channels: the pair 3 and 4 of its Stereo submenu.
            def chosen():
                self.screen.click(self.screen.find_still("the play-through channels", name="playThruChannelsPopUpButton"))
                stereo = quietly(lambda: self.screen.find("the Stereo submenu", 3, **{"class": "menu item", "text": "Stereo"}))
                if stereo:
                    point_at(*self.screen.centre(stereo))
                row = stereo and quietly(lambda: self.screen.find("the 3|4 item", 3, **{"class": "menu item", "text": "3|4"}))
                if not row:
                    key("Escape")
                    return None
                self.screen.click(row)
                return quietly(lambda: self.plugin(lambda p: p["playThruChannels"] == "3|4", "3|4 chosen", 3))
            wait_for(chosen, 40, lambda: "channels 3 and 4 chosen in the inspector (rows %r, pop-up %r)" % (
                [w["text"] for w in self.screen.find_all(**{"class": "menu item"})],
                self.screen.find_all(name="playThruChannelsPopUpButton")), interval=0.5)
            wait_for(lambda: ear.peak(2) > 0.2 and ear.peak(3) > 0.2, 30,
                     lambda: "the tone on channels 3 and 4 (heard %r)" % [round(ear.peak(c), 3) for c in range(4)])
            time.sleep(1.0)
            self.assertLess(ear.peak(0), 0.01)
            self.assertLess(ear.peak(1), 0.01)
            self.assertAlmostEqual(ear.frequency(2), 1000, delta=30)

    def test_an_isf_effect_reading_the_wave_tap_shows_the_tone(self):
        self.tone(1000, level=0.5)
        shader = os.path.join(self.folder, "wave.fs")
        with open(shader, "w") as f:
            f.write(WAVE_SHADER)
        with OSCDump() as dump:
            app = self.start(dump, args=["--play", self.still("red")],
                             extra={"testHookTopLayerISFEffect": {"path": shader}})
            self.add_plugin()
            self.choose_input(TONE)
            wait_for(lambda: (self.last(dump, "Audio Level") or 0) > 0.3, 30, "the tone analysed")
            # The layer's effects tab (second of the strip along its window's foot) shows the
            # effect's audio pop-up; the tap comes from its menu (a submenu per group of taps).
            tabs = wait_for(lambda: [w for w in app.windows() if w["name"].startswith("Layer 1 ")], 20,
                            "the layer's tab window")[0]
            xdotool("mousemove", tabs["x"] + 124, tabs["y"] + tabs["h"] - 9)
            time.sleep(0.2)
            xdotool("click", "1")
            wait_for(lambda: [w for w in app.windows() if w["name"] == "Layer 1 FX"], 20, "the effects tab")

            def combos():
                return [w for w in self.screen.find_all(window="Layer 1 FX")
                        if "Combo" in w["class"] or "PopUp" in w["class"]]

            def chosen():
                popup = quietly(lambda: self.screen.find_still("the effect's audio pop-up", 10, window="Layer 1 FX",
                                                               text=lambda t: bool(t) and t.endswith("-Wave")))
                if not popup:
                    return False
                if popup["text"] == WAVE_TAP:
                    return True
                self.screen.click(popup)
                if not quietly(lambda: self.screen.find("the tap menu", 5, **{"class": "menu item"})):
                    return False
                item = quietly(lambda: self.screen.find("the wave tap", 1, **{"class": "menu item", "text": WAVE_TAP}))
                for sub in [w for w in self.screen.find_all(**{"class": "menu item", "enabled": True})
                            if PLUGIN in (w["text"] or "")] if not item else []:
                    point_at(*self.screen.centre(sub))
                    item = quietly(lambda: self.screen.find("the wave tap", 2, **{"class": "menu item", "text": WAVE_TAP}))
                    if item:
                        break
                if not item:
                    key("Escape")
                    key("Escape")
                    return False
                self.screen.click(item)
                return False   # the pop-up's title shows the choice at the next look
            wait_for(chosen, 60, lambda: "%r chosen in the effect's pop-up (shown %r; menu %r)" % (
                WAVE_TAP, combos(), [w["text"] for w in self.screen.find_all(**{"class": "menu item"})]), interval=0.5)

            # The tone lights the output; the plugin switched off, its silent row darkens it.
            seen = []

            def brightness(test):
                seen[:] = [mean_rgb(grab())]
                return test(seen[0][0])
            wait_for(lambda: brightness(lambda v: v > 60), 20, lambda: "the tone in the output (seen %r)" % seen,
                     interval=0.3)
            self.screen.click(self.screen.find_still("the panel's on/off button", name="onOffButton"))
            wait_for(lambda: brightness(lambda v: v < 15), 20, lambda: "silence in the output (seen %r)" % seen,
                     interval=0.3)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
