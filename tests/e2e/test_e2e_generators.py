"""End-to-end cases of generators on a layer: ISF generator files (shaders without an input image)
and image-filter generators render on the top layer at its size, an ISF input follows OSC through
its UI item's receiver, and a layer's generator with its controls comes back the same from its
project saved by File > Save As and given at the next launch.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_generators.py Generators.test_isf_constant_colour
"""
import os
import plistlib
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (CANVAS_SIZE, OUTPUT_WINDOW, AppCase, ScreenWidgets, free_udp_port, grab, mean_rgb,  # noqa: E402
                      near, osc_ports, receiver, run_cases, send_osc, unarchive, wait_for)
from test_e2e_projects import ProjectHooks, ProjectMenus  # noqa: E402

SOLID = """/*{ "ISFVSN": "2", "INPUTS": [] }*/
void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }
"""

# Red rises from left to right; green rises with time (a twentieth a second).
RAMP = """/*{ "ISFVSN": "2", "INPUTS": [] }*/
void main() { gl_FragColor = vec4(isf_FragNormCoord.x, fract(TIME * 0.05), 0.0, 1.0); }
"""

# Blue at 0, red at 1.
LEVEL = """/*{
  "ISFVSN": "2",
  "INPUTS": [ {"NAME": "level", "TYPE": "float", "DEFAULT": 0.0, "MIN": 0.0, "MAX": 1.0} ]
}*/
void main() { gl_FragColor = vec4(level, 0.0, 1.0 - level, 1.0); }
"""

ORANGE = (255, 128, 0)
BLUE = (0, 0, 255)
RED = (255, 0, 0)
ISF_TYPE = 34
CI_TYPE = 8


def strip(picture, x0, x1, y0, y1):
    """The mean colour of a part of a grabbed picture, in the picture's pixels."""
    w, h, px = picture
    sub = bytearray()
    for y in range(y0, y1):
        sub += px[(y * w + x0) * 3:(y * w + x1) * 3]
    return mean_rgb((x1 - x0, y1 - y0, bytes(sub)), inset=0)


def patch(picture, cx, cy, r=8):
    return strip(picture, cx - r, cx + r, cy - r, cy + r)


class Colour:
    """A picture check: the middle of the output window shows this colour."""

    def __init__(self, rgb):
        self.rgb = rgb

    def __call__(self, picture):
        return near(mean_rgb(picture), self.rgb, 12)

    def __repr__(self):
        return "colour %s" % (self.rgb,)


class Checkerboard:
    """A picture check: the image filters' checkerboard of `width`-point white and black squares
    from the centre (150, 150), seen along the middle row. The canvas fills the output window
    point for point, so x in the window is x on the layer; the row is at the same height from
    the top and from the bottom."""

    XS = (35, 110, 190, 270)   # clear of the edges for widths 80 and 160

    def __init__(self, width):
        self.width = width

    def __call__(self, picture):
        y = OUTPUT_WINDOW[3] // 2
        seen = [patch(picture, x, y) for x in self.XS]
        parity = [((x - 150) // self.width) % 2 for x in self.XS]
        even = [c for c, p in zip(seen, parity) if p == 0]
        odd = [c for c, p in zip(seen, parity) if p == 1]
        white, black = (255, 255, 255), (0, 0, 0)
        return (all(near(c, white, 20) for c in even) and all(near(c, black, 20) for c in odd)) or \
            (all(near(c, black, 20) for c in even) and all(near(c, white, 20) for c in odd))

    def __repr__(self):
        return "%d-point squares" % self.width


def project_menus(folder):
    """File > Save As and the project's path and alerts ("testHookProject...") for one launch."""
    return ProjectMenus(ProjectHooks(folder), ScreenWidgets(folder))


def saved_file_player(path):
    """The top layer's file player as the project file at path keeps it (its first preset's layers)."""
    with open(path, "rb") as f:
        preset = plistlib.load(f)["_prsts"]["prsts"][0]
    layers = unarchive(preset["_layersSnapData"])["lyrs"]

    def found(value):
        if isinstance(value, dict):
            if isinstance(value.get("filePlayerSnap"), dict):
                return value["filePlayerSnap"]
            value = list(value.values())
        if isinstance(value, list):
            return next((p for p in map(found, value) if p is not None), None)
        return None
    player = found(layers[:1])
    if player is None:
        raise AssertionError("no file player in the top layer of %s" % path)
    return player


def wait_shows(check, timeout=20):
    last = []

    def shows():
        last[:] = [grab()]
        return check(last[0])
    wait_for(shows, timeout, lambda: "the output window to show %r (middle %r)" % (check, mean_rgb(last[0])),
             interval=0.3)


def osc_until(port, address, value, check):
    """Sends the value until the output window passes `check` (the first messages may come before
    the input is open)."""
    def shows():
        send_osc(port, address, value)
        return check(grab())
    wait_for(shows, 20, lambda: "%s %g to show %r (middle %r)" % (address, value, check, mean_rgb(grab())),
             interval=0.3)


class Generators(AppCase):
    def shader(self, name, source):
        path = self.media_path(name)
        with open(path, "w") as f:
            f.write(source)
        return path

    def on_top_layer(self, path, kind, current=None, defaults=None):
        """A run whose top layer plays `path` (of media `kind`) through the file player hook."""
        hook = {"path": path, "type": kind}
        if current is not None:
            hook["currentSource"] = current
        d = dict(defaults or {})
        d["testHookTopLayerFilePlayer"] = hook
        return self.launch(args=["--play", self.still("black")], defaults=d)

    def test_isf_constant_colour(self):
        self.launch(args=["--play", self.shader("solid.fs", SOLID)])
        self.wait_for_picture(ORANGE)

    def test_isf_time_ramp_advances(self):
        self.launch(args=["--play", self.shader("ramp.fs", RAMP)])
        w, h = OUTPUT_WINDOW[2], OUTPUT_WINDOW[3]
        seen = []

        def ramped():
            p = grab()
            left, right = strip(p, 0, w // 4, 0, h), strip(p, 3 * w // 4, w, 0, h)
            seen[:] = [left, right]
            return right[0] - left[0] > 100
        wait_for(ramped, 20, lambda: "red to rise from left to right (left, right: %r)" % (seen,), interval=0.3)
        # Green moves on with TIME (it wraps to 0 after 20 s, so any change of 15 counts).
        first = mean_rgb(grab())[1]
        wait_for(lambda: abs(mean_rgb(grab())[1] - first) > 15, 20,
                 lambda: "green to move with TIME from %.1f (now %r)" % (first, mean_rgb(grab())), interval=0.3)

    def test_isf_input_follows_osc(self):
        in_port = free_udp_port()
        current = {"uiBuilder": {"level": {"rcvrs": [receiver("/OSC/e2e/level")]}}}
        self.on_top_layer(self.shader("level.fs", LEVEL), ISF_TYPE, current, osc_ports(in_port))
        self.wait_for_picture(BLUE)
        for value, want in ((1.0, RED), (0.0, BLUE)):
            osc_until(in_port, "/e2e/level", value, Colour(want))

    def test_ci_checkerboard_at_the_layer_size(self):
        self.assertEqual(CANVAS_SIZE, tuple(OUTPUT_WINDOW[2:]))
        self.on_top_layer("CICheckerboardGenerator", CI_TYPE)
        wait_shows(Checkerboard(80))

    def round_trip(self, path, kind, current, first, steps):
        """Runs with the generator (showing `first`, then each step's picture after its OSC
        message) and saves the project by File > Save As; the project given at the next launch
        shows the last picture without any message, and saved again keeps the same file player."""
        in_port = free_udp_port()
        folder = os.path.dirname(self.media_path("x"))
        menus = project_menus(folder)
        app = self.on_top_layer(path, kind, current, menus.hooks.defaults(**osc_ports(in_port), **menus.screen.defaults()))
        wait_shows(first)
        shown = first
        for address, value, shown in steps:
            osc_until(in_port, address, value, shown)
        saved = os.path.join(folder, "generator.mirx6")
        s = menus.save_as(saved)
        self.assertEqual(s["path"], saved, s.get("alerts"))
        player = saved_file_player(saved)
        self.assertEqual(player["path"], path)
        self.assertTrue(player.get("currentSource"), player)
        app.close()

        folder = os.path.dirname(self.media_path("x"))
        menus = project_menus(folder)
        self.launch(args=[saved], defaults=menus.hooks.defaults(**osc_ports(in_port), **menus.screen.defaults()))
        menus.hooks.state(lambda s: s.get("path") == saved, "the saved project opened")
        wait_shows(shown)
        again = os.path.join(folder, "again.mirx6")
        menus.save_as(again)
        # Should the workspace have moved on from the opened preset (a window placed), the save asks
        # and its first answer updates the preset from the running layer: what is compared then.
        s = menus.hooks.state(lambda s: s["path"] == again, "the project saved as %s" % again)
        self.assertEqual([a for a in s["alerts"] if not a.startswith("Save Project:")], [])
        self.assertEqual(plistlib.dumps(saved_file_player(again)), plistlib.dumps(player))

    def test_isf_generator_round_trip(self):
        current = {"uiBuilder": {"level": {"rcvrs": [receiver("/OSC/e2e/level")]}}}
        self.round_trip(self.shader("level.fs", LEVEL), ISF_TYPE, current, Colour(BLUE), [("/e2e/level", 1.0, Colour(RED))])

    def test_ci_generator_round_trip(self):
        # The checkerboard's square width follows OSC (0.2 of its 0...800 range) in the first run
        # and comes back in the second.
        current = {"uiBuilder": {"inputWidth": {"rcvrs": [receiver("/OSC/e2e/width")]}}}
        self.round_trip("CICheckerboardGenerator", CI_TYPE, current, Checkerboard(80),
                        [("/e2e/width", 0.2, Checkerboard(160))])


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
