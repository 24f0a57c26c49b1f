"""End-to-end case of the hardware usage item in the launched Mirx6: the Usage Graph pane's check box
shows it (a small frameless window at the top right, as this desktop has no tray), its CPU figure,
read from the screen in the pixel font, rises past 90% within two seconds of `stress-ng --cpu 0`
starting, GPU reads "--" where no card reports a figure, and the check box turned off takes the
item away again.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_usage.py UsageItem.test_pane_shows_the_item_and_load_shows_in_it
"""
import glob
import os
import shutil
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, end_process, ensure_display, run_cases, wait_for, xdotool  # noqa: E402

WORKSPACE = "<Unsaved Project>"
PREFS = "Preferences"
USAGE = "Hardware Usage"
# The pixel font's digits and percent sign, as the usage item draws them.
GLYPHS = {
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."],
    "%": ["##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"],
    "-": ["...", "...", "...", "###", "...", "...", "..."],
}


def top_line_value(picture):
    """The top line's value text ("37%", "--"), right-aligned at 28 + its width or the 17-point
    field, read cell by cell from the view's pixels (the view sits 4 points into the window)."""
    w, h, px = picture
    background = px[0:3]   # the window's own corner, left of the view

    def lit(x, y):
        i = ((3 + y) * w + 4 + x) * 3
        return px[i:i + 3] != background

    def cell(x, width):
        return ["".join("#" if lit(x + c, r) else "." for c in range(width)) for r in range(7)]

    if cell(38, 3) == GLYPHS["-"] and cell(42, 3) == GLYPHS["-"]:
        return "--"
    for end in (45, 51):   # up to 99%, then 100%
        if cell(end - 5, 5) == GLYPHS["%"]:
            text, x = "%", end - 5
            while x - 6 >= 28:
                x -= 6
                digit = next((d for d, rows in GLYPHS.items() if d.isdigit() and rows == cell(x, 5)), None)
                if digit is None:
                    break
                text = digit + text
            return text
    return None


def bottom_line_is_dashes(picture):
    """The bottom line's value ends at 28 + 59: "--" (no figure) fills 80..86 at row 14."""
    w, h, px = picture
    background = px[0:3]

    def cell(x):
        return ["".join("#" if px[((14 + r) * w + 4 + x + c) * 3:((14 + r) * w + 4 + x + c) * 3 + 3] != background
                        else "." for c in range(3)) for r in range(7)]
    return cell(80) == GLYPHS["-"] and cell(84) == GLYPHS["-"]


def cpu_percent(picture):
    value = top_line_value(picture)
    return int(value[:-1]) if value and value.endswith("%") else None


class Capture:
    """The screen's pixels in rect, 20 times a second from one ffmpeg: latest() is the newest
    picture (one grab per look would take longer than the samples it looks for)."""

    def __init__(self, rect):
        x, y, self.w, self.h = rect
        self.proc = subprocess.Popen(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "x11grab", "-framerate", "20",
                                      "-video_size", "%dx%d" % (self.w, self.h), "-i",
                                      "%s+%d,%d" % (ensure_display(), x, y), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.frame = None
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        size = self.w * self.h * 3
        while True:
            data = self.proc.stdout.read(size)
            if len(data) < size:
                return
            with self.lock:
                self.frame = (self.w, self.h, data)

    def latest(self):
        with self.lock:
            return self.frame

    def close(self):
        end_process(self.proc)


class UsageItem(AppCase):
    def test_pane_shows_the_item_and_load_shows_in_it(self):
        stress_ng = shutil.which("stress-ng")
        self.assertIsNotNone(stress_ng, "stress-ng is installed by scripts/setup")
        screen = ScreenWidgets(os.path.dirname(self.media_path("x")))
        self.launch(defaults=screen.defaults())
        screen.menu("Edit", "Preferences…", window=WORKSPACE)
        screen.window(PREFS)
        screen.click(screen.find_still("the Usage Graph row", window=PREFS, **{"class": "row", "text": "Usage Graph"}))
        toggle = screen.find_still("the usage check box", window=PREFS, name="showUsageGraphToggle")
        self.assertFalse([t for t in screen.now().get("windows", []) if t["title"] == USAGE], "off in these defaults")
        screen.tick(toggle)
        window = screen.window(USAGE)
        x, y, w, h = window["rect"]
        self.assertEqual(h, 24)
        self.assertEqual(w, 115 + 8, "pixel-font text area between two graphs")

        xdotool("search", "--name", "^%s$" % USAGE, "windowraise")
        capture = Capture((x, y, w, h))
        self.addCleanup(capture.close)

        def shown_value():
            time.sleep(0.02)
            picture = capture.latest()
            return cpu_percent(picture) if picture else None
        shown = []
        wait_for(lambda: shown.append(shown_value()) or shown[-1] is not None, 10,
                 lambda: "a CPU figure in the item (read %r)" % shown[-5:])
        before = shown[-1]
        if not glob.glob("/sys/class/drm/card*/device/gpu_busy_percent"):
            self.assertTrue(bottom_line_is_dashes(capture.latest()), "GPU shows -- without a card's figure")
        stress = subprocess.Popen([stress_ng, "--cpu", "0", "--timeout", "15s", "--quiet"],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: end_process(stress))
        # The second sample after the start covers a whole second of load and comes at most 2 s
        # later; the screen shows it a frame after that.
        started = time.monotonic()
        seen = []
        while time.monotonic() - started < 2.5:
            value = shown_value()
            if not seen or value != seen[-1][1]:
                seen.append((round(time.monotonic() - started, 2), value))
            if value is not None and value >= 90:
                break
        self.assertTrue(seen and seen[-1][1] is not None and seen[-1][1] >= 90,
                        "CPU figure before the load %s%%, then (seconds, figure) %r" % (before, seen))
        print("CPU %s%% before the load, then (seconds, figure) %r" % (before, seen))
        end_process(stress)

        # Off in the pane: the item leaves the screen.
        screen.tick(screen.find_still("the usage check box", window=PREFS, name="showUsageGraphToggle"))
        wait_for(lambda: not [t for t in screen.now().get("windows", []) if t["title"] == USAGE], 10,
                 "the usage window to go")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
