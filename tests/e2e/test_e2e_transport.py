"""End-to-end cases of the transport panel, as the Step Sequencer's window shows it. Quantized (as
a new one is, following the project's Clock) with a Timecode plugin picked in its clock picker, the transport follows the
timecode's seconds: its time slider shows them as SMPTE timecode and its duration field shows and
reads timecode (a typed "00:00:04:00" loops the time within four seconds). Its buttons draw the
tinted images of resources/FilePlayerButton-*.png in place of their titles: the pause button's
two bars while playing, a triangle while paused, read back from the screen's pixels; so do a
layer's eject button and its audio's mute button, whose speaker loses its waves when muted. The drawn
texts come from the hook "testHookShownTextsPath", the sequencer's time from
"testHookStepSequencerStatePath" (shell/TestHooksSequencing.cpp); every step goes through the
window's widgets. A movie layer's time slider shows the movie's time as timecode too, and a
timecode typed into the slider's inspector moves the movie there.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_transport.py Transport.test_the_pause_button_draws_its_image_for_each_state
"""
import os
import re
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, ScreenWidgets, grab, key, make_counter_movie, read_plist, run_cases,  # noqa: E402
                      wait_for, xdotool)
from test_e2e_step_sequencer import SequencerHooks  # noqa: E402

WORKSPACE = "<Unsaved Project>"
SEQ = "Step Sequencer"
SMPTE = re.compile(r"^\d\d:\d\d:\d\d:\d\d$")
TILE = (36, 24)   # one tile of the images, as scripts/make-button-images draws them


def whole_seconds(smpte):
    """The whole seconds of a timecode (its frames count at the timecode's own rate)."""
    h, m, s, _ = (int(p) for p in smpte.split(":"))
    return h * 3600 + m * 60 + s


def far(a, b):
    """Two screen colours told apart."""
    return sum(abs(p - q) for p, q in zip(a, b)) > 90


class Transport(AppCase):
    def start(self, args=()):
        folder = os.path.dirname(self.media_path("x"))
        self.folder = folder
        self.screen = ScreenWidgets(folder)
        self.seq = SequencerHooks(folder)
        self.texts_path = os.path.join(folder, "texts.plist")
        defaults = dict(self.screen.defaults(), **self.seq.defaults())
        defaults["testHookShownTextsPath"] = self.texts_path
        return self.launch(args=list(args), defaults=defaults)

    def shown_timecodes(self, window):
        """The texts drawn as timecode in that window, with where (window coordinates)."""
        return [t for t in (read_plist(self.texts_path) or {}).get("texts", [])
                if t.get("window") == window and SMPTE.match(t.get("text") or "")]

    def add_sequencer(self):
        self.screen.add_plugin(SEQ, window=WORKSPACE)
        self.seq.first(lambda s: s["name"] == SEQ, "the new Step Sequencer")
        xdotool("search", "--name", "^%s$" % SEQ, "windowraise")
        time.sleep(0.3)

    def slider_value(self):
        """The value text the time slider draws (its name comes first)."""
        texts = [t["text"] for t in (read_plist(self.texts_path) or {}).get("texts", [])
                 if t.get("window") == SEQ and t.get("name") == "timeSlider"]
        return texts[-1] if len(texts) >= 2 else None

    def test_following_a_timecode_the_time_shows_and_takes_smpte_timecode(self):
        self.start()
        self.screen.add_plugin("Timecode", window=WORKSPACE)   # its generator runs from the start
        self.add_sequencer()
        # A new transport follows the project's Clock, in measures.
        self.screen.find("the units label in measures", name="durationUnitsTextField", window=SEQ, text="M:")
        before = wait_for(self.slider_value, 20, "the time slider's value text")
        self.assertFalse(SMPTE.match(before), "measures show as a number: %r" % before)

        self.screen.choose("the transport's clock picker", "Timecode", SEQ, name="clockPickerPUB")
        shown = wait_for(lambda: (lambda v: v if v and SMPTE.match(v) else None)(self.slider_value()), 20,
                         lambda: "the time slider in timecode (shows %r; the panel: %r)" % (self.slider_value(), [
                             (e.get("name"), e.get("text")) for e in self.screen.find_all(window=SEQ)
                             if e.get("name") in ("quantizeButton", "clockPickerPUB", "durationUnitsTextField")]))
        self.screen.find("the units label", name="durationUnitsTextField", window=SEQ, text="S:")
        field = self.screen.find("the duration field in timecode", name="durationInMeasuresTextField", window=SEQ,
                                 text=lambda t: bool(SMPTE.match(t or "")))

        # Past four seconds of the timecode, a typed four-second duration loops the time inside it.
        wait_for(lambda: whole_seconds(self.slider_value() or shown) >= 5 or None, 30,
                 lambda: "the time beyond 4 s (shows %r)" % self.slider_value())
        self.screen.type_into(field, "00:00:04:00")
        self.screen.find("the field showing the typed duration", name="durationInMeasuresTextField", window=SEQ,
                         text="00:00:04:00")
        wait_for(lambda: self.seq.first()["time"] < 4.0, 10, lambda: "the time inside 4 s (%r)" % self.seq.first()["time"])
        seen = set()
        for _ in range(10):
            t = self.seq.first()["time"]
            self.assertLessEqual(t, 4.0)
            value = self.slider_value()
            self.assertTrue(SMPTE.match(value or ""), value)
            self.assertTrue(whole_seconds(value) < 4 or value == "00:00:04:00", value)
            seen.add(round(t, 2))
            time.sleep(0.25)
        self.assertGreater(len(seen), 3, "the time runs on with the timecode")

    @staticmethod
    def tile_pixels(button):
        """The screen's colour at tile coordinates of the image the button draws (fitted, centred)."""
        x, y, w, h = button["rect"]
        scale = min(w / TILE[0], h / TILE[1])
        ox, oy = x + (w - TILE[0] * scale) / 2, y + (h - TILE[1] * scale) / 2
        gw, gh, px = grab((x, y, w, h))

        def at(tx, ty):
            sx, sy = int(ox + tx * scale - x), int(oy + ty * scale - y)
            i = (sy * gw + sx) * 3
            return tuple(px[i:i + 3])
        return at

    def test_the_pause_button_draws_its_image_for_each_state(self):
        self.start()
        self.add_sequencer()
        button = self.screen.find_still("the transport's pause button", name="pauseButton", window=SEQ)

        def pixels():
            return self.tile_pixels(button)

        # Playing: two bars (tile x 12-16 and 20-24); between them and left of them the background.
        at = pixels()
        for ty in (9, 12, 15):
            bar1, bar2, gap, left = at(14, ty), at(22, ty), at(18, ty), at(4, ty)
            self.assertFalse(far(bar1, bar2), "both bars alike at %d: %r %r" % (ty, bar1, bar2))
            self.assertTrue(far(bar1, gap), "a bar stands out of the gap at %d: %r %r" % (ty, bar1, gap))
            self.assertFalse(far(gap, left), "the gap is background at %d: %r %r" % (ty, gap, left))

        # Paused: a triangle covers the middle, in the on state's colours.
        self.screen.click(button)
        wait_for(lambda: (lambda a: far(a(18, 12), a(4, 12)))(pixels()) or None, 10,
                 lambda: "the triangle in the middle (%r beside %r)" % (pixels()(18, 12), pixels()(4, 12)))

    def test_a_layers_eject_and_mute_buttons_draw_their_images_and_muting_takes_the_waves_off(self):
        self.start(args=["--play", make_counter_movie(self.media_path("counter.mp4"), 20)])
        tab = self.screen.window("Layer 1 Src: counter")["title"]
        eject = self.screen.find_still("the layer's eject button", name="ejectButton", window=tab)
        mute = self.screen.find_still("the layer's mute button", name="muteButton", window=tab)

        # Eject: a triangle over a bar, a gap between them (tile y 14-16).
        at = self.tile_pixels(eject)
        triangle, bar, gap, left = at(18, 11), at(18, 17), at(18, 15), at(4, 11)
        self.assertTrue(far(triangle, left), "the triangle stands out: %r %r" % (triangle, left))
        self.assertTrue(far(bar, left), "the bar stands out: %r %r" % (bar, left))
        self.assertFalse(far(gap, left), "the gap is background: %r %r" % (gap, left))

        # Mute off: a speaker with two waves (tile x 23-25 and 27-29); muted, the waves go.
        def waves():
            a = self.tile_pixels(mute)
            return [far(a(tx, 12), a(4, 12)) for tx in (10, 24, 28)]
        self.assertEqual(waves(), [True, True, True], "the speaker and its waves")
        self.screen.click(mute)
        wait_for(lambda: waves() == [True, False, False] or None, 10,
                 lambda: "the speaker without its waves (speaker, waves: %r)" % waves())

    def test_a_movie_layers_time_slider_shows_timecode_and_a_typed_timecode_moves_the_movie(self):
        app = self.start(args=["--play", make_counter_movie(self.media_path("counter.mp4"), 20)])
        tab = self.screen.window("Layer 1 Src: counter")["title"]
        first = wait_for(lambda: (self.shown_timecodes(tab) or [None])[0], 30, "the movie's time slider in timecode")
        wait_for(lambda: any(t["text"] != first["text"] for t in self.shown_timecodes(tab)) or None, 10,
                 "the movie's timecode running on")

        # The slider's inspector (a right-click inspects it) reads a typed timecode. The click opens
        # the slider's menu too, and the inspector shows once the menu has gone.
        win = wait_for(lambda: next(iter(app.windows(tab)), None), 10, "the layer window on the X server")
        xdotool("mousemove", "--sync", win["x"] + first["x"] + first["w"] // 2, win["y"] + first["y"] + first["h"] // 2,
                "click", "3")
        self.screen.find("the slider's menu", **{"class": "menu item", "text": "Copy Slider"})
        key("Escape")
        field = self.screen.find_still("the slider inspector's value field", name="valueField")
        # Far enough from where it plays that running there would take longer than the wait.
        target = 14 if whole_seconds(self.shown_timecodes(tab)[0]["text"]) < 8 else 4
        self.screen.type_into(field, "00:00:%02d:00" % target)
        wait_for(lambda: any(target <= whole_seconds(t["text"]) <= target + 2 for t in self.shown_timecodes(tab)) or None,
                 4, lambda: "the movie at %d s (shows %r)" % (target, [t["text"] for t in self.shown_timecodes(tab)]))


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
