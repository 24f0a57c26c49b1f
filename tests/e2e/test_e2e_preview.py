"""End-to-end case of the Preview plugin: one is made from the Plugins tab's plus menu, its tap
pop-up set to "Main Output" shows the canvas's red movie (the screen read back), and a click a
quarter across the shown image reaches oscdump as 0.25 through the top layer's opacity slider,
whose receiver listens to "/Preview/Mouse Location/X" and whose OSC sender sends what it gets.
Then the eye button of the layer's source tab opens its popover over the tab, showing the layer's
red (read back) with the movie's tone as level bars beside it, and the popover's "Open in Preview" makes a second Preview of the layer. That
Preview's context menu lists a JACK client of the case's own under "Audio Preview"; choosing it by
clicks sends the movie's tone to that client (heard there) and makes it the checked output with
"Audio Channels" enabled. Last, the eye of the layer's effect (a pass-through ISF) opens a popover
to its right with what the effect gets and gives stacked, both red on the screen, each with the
tone's level bars beside it (before and after the layer's volume).
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_preview.py PreviewPlugin.test_a_preview_shows_its_tap_its_mouse_drives_a_slider_and_a_layer_eye_opens_its_popover
"""
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, JackAudioPeak, OSCDump, ScreenWidgets, free_udp_port, grab, key, mean_rgb,  # noqa: E402
                      osc_ports, point_at, quietly, receiver, run_cases, send_osc, wait_for, xdotool)

WORKSPACE = "<Unsaved Project>"
OSC = 2          # data sender kind
FLOAT_TYPE = 4   # the sender's message type: one float
EAR = "e2e-preview-ear"
TONE = 500.0       # Hz of the movie's sine
TONE_LEVEL = 0.5   # its peak
PASS_THROUGH = """/*{"ISFVSN": "2", "INPUTS": [{"NAME": "inputImage", "TYPE": "image"}]}*/
void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage); }
"""


def osc_sender(address):
    return dict(dataSenderType=OSC, enabled=True, outputLabel="e2e out", msgAddress=address, senderType=FLOAT_TYPE,
                normalizeFlag=True)


def make_red_tone_movie(path, seconds=90):
    """A red picture with a sine of TONE Hz at TONE_LEVEL on both channels."""
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", "color=c=red:size=160x90:rate=25:duration=%d" % seconds,
                    "-f", "lavfi", "-i", "aevalsrc=%g*sin(2*PI*%g*t)|%g*sin(2*PI*%g*t):s=48000:d=%d"
                    % (TONE_LEVEL, TONE, TONE_LEVEL, TONE, seconds),
                    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "25",
                    "-c:a", "aac", "-b:a", "192k", "-shortest", path], check=True, timeout=60)
    return path


def is_red(c):
    return c[0] > 180 and c[1] < 60 and c[2] < 60


def is_level(c):
    """A lit bar: the theme's level colour, not the strip's black nor the bars' grey track."""
    return max(c) - min(c) > 40


def bar_heights(box):
    """The lit rows of the two bars in the 16-point strip right of a 192 x 108 picture box."""
    w, h, px = grab((box[0] + 192, box[1], 16, 108))
    return [sum(1 for row in range(h) if is_level(px[(row * w + col) * 3:(row * w + col) * 3 + 3]))
            for col in (4, 12)]   # the middle of each 6-wide bar


def strip_colours(box):
    """The colours down the middle of the first bar, for a failure's message."""
    w, h, px = grab((box[0] + 192, box[1], 16, 108))
    return sorted({tuple(px[(row * w + 4) * 3:(row * w + 4) * 3 + 3]) for row in range(h)})


def red_span(picture):
    """The first and last red column of the picture's middle row, or None."""
    w, h, px = picture
    row = px[(h // 2) * w * 3:(h // 2 + 1) * w * 3]
    red = [x for x in range(w) if row[3 * x] > 200 and row[3 * x + 1] < 60 and row[3 * x + 2] < 60]
    return (red[0], red[-1]) if red else None


class PreviewPlugin(AppCase):
    def test_a_preview_shows_its_tap_its_mouse_drives_a_slider_and_a_layer_eye_opens_its_popover(self):
        folder = os.path.dirname(self.media_path("x"))
        screen = ScreenWidgets(folder)
        shader = os.path.join(folder, "pass.fs")
        with open(shader, "w") as f:
            f.write(PASS_THROUGH)
        ear = JackAudioPeak(EAR)
        self.addCleanup(ear.close)
        with OSCDump() as dump:
            in_port = free_udp_port()
            defaults = dict(screen.defaults(), **osc_ports(in_port, dump.port))
            defaults["testHookTopLayerISFEffect"] = {"path": shader}
            defaults["QTAudioDefaultDevice"] = "jack:system"
            movie = make_red_tone_movie(self.media_path("red-tone.mov"))
            app = self.launch(args=["--play", movie], defaults=defaults,
                              volume_item={"rcvrs": [receiver("/OSC/e2e/volume")]},
                              opacity_item={"rcvrs": [receiver("/Preview/Mouse Location/X")], "sndrs": [osc_sender("/e2e/x")]})

            screen.add_plugin("Preview", window=WORKSPACE)
            screen.window("Preview")
            screen.choose("the tap pop-up", "Main Output", "Preview", name="tapPopUpButton")

            # The canvas shows in the view, fitted: red between two black bands or none.
            view = screen.find_still("the preview view", name="previewView", window="Preview")
            x, y, w, h = view["rect"]
            xdotool("search", "--name", "^Preview$", "windowraise")
            span = wait_for(lambda: red_span(grab((x, y, w, h))), 20, "the red still in the preview")
            left, right = span
            self.assertGreater(right - left, w // 3, "the image fills most of the view's width")

            # A click a quarter across the shown image.
            point_at(x + left + round((right - left + 1) * 0.25), y + h // 2)
            xdotool("click", "1")

            def quarter():
                got = [float(m[2]) for m in dump.messages("/e2e/x") if len(m) == 3]
                return got and abs(got[-1] - 0.25) < 0.02
            wait_for(quarter, 20, lambda: "0.25 at oscdump (seen %r)" % dump.taken()[-3:])

        # The eye button on the layer's source tab opens a live popover of the layer.
        eye = screen.find_still("the source tab's eye button", name="previewPopoverButton",
                                window=lambda t: (t or "").startswith("Layer 1"))
        xdotool("search", "--name", "^%s$" % re.escape(eye["window"]), "windowraise")
        screen.click(screen.find_still("the eye button", name="previewPopoverButton", window=eye["window"]))
        opener = screen.find_still("the popover's Open in Preview button", name="openInPreviewA")
        bx, by, bw, bh = opener["rect"]
        box = (bx, by - 130, bw, 108)   # the picture sits above its label and the button
        wait_for(lambda: (lambda c: c[0] > 180 and c[1] < 60 and c[2] < 60)(mean_rgb(grab(box), 0.3)), 20,
                 lambda: "the layer's red in the popover (seen %r)" % (mean_rgb(grab(box), 0.3),))
        # The layer's sound beside its one picture, before the volume (both bars of a stereo tone).
        wait_for(lambda: all(n >= 2 for n in bar_heights(box)), 20,
                 lambda: "the tone's level beside the picture (lit rows %r, colours %r, popover %r)"
                 % (bar_heights(box), strip_colours(box), screen.find_all(name="previewPopover")))
        screen.click(opener)
        screen.window("Preview 2")
        screen.gone(name="openInPreviewA")

        # The layer's sound goes to the default output; the second Preview's context menu lists a
        # JACK client of the case's own under "Audio Preview", and choosing it there by clicks
        # sends the layer's sound to it as well.
        view = screen.find_still("the second preview's view", name="previewView", window="Preview 2")
        x, y, w, h = view["rect"]
        self.assertLess(ear.peak(0), 0.01, "nothing reaches the client before it is chosen")

        def audio_preview_menu():
            key("Escape")
            xdotool("search", "--name", "^Preview 2$", "windowraise")
            point_at(x + w // 2, y + h // 2)
            xdotool("click", "3")
            entry = quietly(lambda: screen.find_still("the Audio Preview item", 5, **{"class": "menu item", "text": "Audio Preview"}))
            if not entry:
                return None
            screen.click(entry)
            return quietly(lambda: screen.find_still("the JACK client's item", 5,
                                                     **{"class": "menu item", "text": lambda t: bool(t) and EAR in t}))
        screen.click(wait_for(audio_preview_menu, 40, "the JACK client under Audio Preview"))
        screen.gone(**{"class": "menu item", "text": "Audio Preview"})
        wait_for(lambda: ear.hears(TONE_LEVEL, tolerance=0.1) and abs(ear.frequency(0) - TONE) < 0.05 * TONE, 30,
                 lambda: "the layer's %g Hz on %s (heard %.3f at %.0f Hz)" % (TONE, EAR, ear.peak(0), ear.frequency(0)))

        def checked():
            entry = audio_preview_menu()
            channels = screen.find_all(**{"class": "menu item", "text": "Audio Channels"})
            return entry and entry["checked"] and channels and channels[0]["enabled"]
        wait_for(checked, 30, "the JACK client checked and Audio Channels enabled")
        key("Escape")
        key("Escape")

        # The effect's own eye, on the layer's effects tab (the second along the window's foot).
        tabs = wait_for(lambda: [t for t in app.windows() if t["name"].startswith("Layer 1")], 20, "the layer's tab window")[0]
        xdotool("search", "--name", "^%s$" % re.escape(tabs["name"]), "windowraise")
        point_at(tabs["x"] + 124, tabs["y"] + tabs["h"] - 9)
        xdotool("click", "1")
        fx_eye = screen.find_still("the effect's eye button", **{"class": "PreviewPopoverButton", "name": "",
                                                                 "window": "Layer 1 FX"})
        screen.click(fx_eye)
        pop = screen.find_still("the effect's popover", name="previewPopover")
        px, py, pw, ph = pop["rect"]
        self.assertGreaterEqual(px, fx_eye["rect"][0], "the popover opens to the right")
        self.assertGreater(ph, pw, "two pictures stacked")
        self.assertEqual(pw, 8 + 192 + 16 + 8, "a level strip beside the pictures")
        first = (px + 8, py + 8, 192, 108)
        second = (px + 8, py + ph - 8 - 126, 192, 108)   # its label below it
        for name, box in (("what the effect gets", first), ("what it gives", second)):
            wait_for(lambda: is_red(mean_rgb(grab(box), 0.3)), 20,
                     lambda: "%s: red in the popover (seen %r)" % (name, mean_rgb(grab(box), 0.3)))
        # The first strip follows the layer's sound before its volume, the second after it: both
        # lit at full volume; at volume 0 (sent to the layer's volume slider) only the first.
        for name, box in (("before the volume", first), ("after it", second)):
            wait_for(lambda: all(n >= 2 for n in bar_heights(box)), 20,
                     lambda: "the tone's level %s (lit rows %r)" % (name, bar_heights(box)))

        def silenced():
            send_osc(in_port, "/e2e/volume", 0.0)
            return bar_heights(second) == [0, 0]
        wait_for(silenced, 20, lambda: "no level after volume 0 (lit rows %r)" % (bar_heights(second),), interval=0.3)
        self.assertTrue(all(n >= 2 for n in bar_heights(first)), "the level before the volume stays (lit rows %r)"
                        % (bar_heights(first),))
        key("Escape")
        screen.gone(name="previewPopover")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
