"""End-to-end cases of reverse play through a layer's transport in the launched Mirx6: the Reverse
button, the rate slider, the loop mode pop-up and the in and out buttons of the layer's source tab,
clicked as a performer does, while the output window is filmed and the frame counter of each
picture read back. Backwards, a movie shows as many frames a second as forwards at the same rate,
each the one its time calls for, with key frames close together and far apart, in a loop inside
in and out points and on both legs of a reversing loop.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_reverse_play.py ReversePlay.test_reverse_keeps_the_pace_of_forward_play
"""
import os
import re
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import OUTPUT_WINDOW, AppCase, ScreenWidgets, end_process, ensure_display, run_cases, wait_for, window_at_pointer, xdotool  # noqa: E402

FPS = 30
SECONDS = 30
# Key frames every 30 frames up to SPLIT, every 120 after it.
SPLIT = 300
BITS = 10
BAR = 32   # bar b, BAR pixels wide on the output window, is white when bit b of the frame number is set
# The longest a picture may stay up in a loop or at a reversing loop's turn, in seconds: a few
# frame periods of the movie and of the film (a wrap that holds waits for a climb from a key
# frame, a fifth of a second or more).
WRAP_HOLD = 0.15


def make_bar_counter_movie(path):
    """A 1280 x 720 H.264 movie whose frame N shows N in binary as ten bars across its top half, so
    that one row of the output window tells the frame, over a moving test pattern in its bottom
    half that costs the decoder what a real picture does; B-frames, no scene cuts."""
    bits = "255*mod(floor(N/pow(2,X)),2)"
    key_frames = "expr:if(lt(n,%d),eq(mod(n,30),0),eq(mod(n-%d,120),0))" % (SPLIT, SPLIT)
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", "color=black:size=%dx1:rate=%d:duration=%d,format=rgb24,"
                    "geq=r='%s':g='%s':b='%s',scale=1280:360:flags=neighbor" % (BITS, FPS, SECONDS, bits, bits, bits),
                    "-f", "lavfi", "-i", "testsrc2=size=1280x360:rate=%d:duration=%d" % (FPS, SECONDS),
                    "-filter_complex", "[0][1]vstack,format=yuv420p", "-c:v", "libx264", "-preset", "veryfast",
                    "-crf", "18", "-x264-params", "keyint=120:min-keyint=1:scenecut=0", "-force_key_frames", key_frames,
                    "-bf", "2", path], check=True, timeout=120)
    return path


def frame_of_row(row):
    """The counter a row of rgb24 pixels across the output window shows; None where a bar is
    neither black nor white (no picture, a blend)."""
    n = 0
    for b in range(BITS):
        x = b * BAR + BAR // 2
        level = sum(row[x * 3:x * 3 + 3]) / 3
        if 60 < level < 195:
            return None
        if level >= 195:
            n |= 1 << b
    return n


class OutputFilm:
    """Films one row across the output window (row: its height from the top, as a fraction) at 60
    pictures a second (x11grab) and reads the counter of each as it arrives: take() answers the
    (seconds, frame) seen since the last take."""

    def __init__(self, row=0.25):
        x, y, w, h = OUTPUT_WINDOW
        self.width = w
        where = "%s+%d,%d" % (ensure_display(), x, y + int(h * row))
        self.proc = subprocess.Popen(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "x11grab", "-framerate",
                                      "60", "-video_size", "%dx1" % w, "-i", where, "-f", "rawvideo", "-pix_fmt",
                                      "rgb24", "-"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lock = threading.Lock()
        self.seen = []
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        size = self.width * 3
        while True:
            row = self.proc.stdout.read(size)
            if len(row) < size:
                return
            with self.lock:
                self.seen.append((time.monotonic(), frame_of_row(row)))

    def take(self):
        with self.lock:
            out, self.seen = self.seen, []
        return [(t, n) for t, n in out if n is not None]

    def film(self, seconds, settle=0.4):
        """What the window shows for `seconds`, from `settle` seconds on (after a click)."""
        time.sleep(settle)
        self.take()
        time.sleep(seconds)
        return self.take()

    def close(self):
        end_process(self.proc)
        self.proc.stdout.close()


def runs(samples, jump=8):
    """The samples cut where the frames jump (a wrap) or turn (a reversing loop's end): lists of
    (seconds, frame) in which the frames move one way in steps under `jump`."""
    out, current, direction = [], [], 0
    for t, n in samples:
        if current:
            step = n - current[-1][1]
            if abs(step) > jump or (step and direction and (step > 0) != (direction > 0)):
                out.append(current)
                current, direction = [], 0
            elif step:
                direction = step
        current.append((t, n))
    if current:
        out.append(current)
    return out


def changes(samples):
    """The samples at which a new frame first shows."""
    return [s for i, s in enumerate(samples) if i == 0 or s[1] != samples[i - 1][1]]


def pace(run):
    """(frames of the movie a second, new pictures a second, the largest distance in frames of a
    new picture from the line through them all) over a run, from the moments new pictures show."""
    points = changes(run)
    ts = [t for t, _ in points]
    ns = [n for _, n in points]
    if len(points) < 3 or ts[-1] <= ts[0]:
        return 0.0, 0.0, 0.0
    mt, mn = sum(ts) / len(ts), sum(ns) / len(ns)
    slope = sum((t - mt) * (n - mn) for t, n in zip(ts, ns)) / sum((t - mt) ** 2 for t in ts)
    off = max(abs(n - (mn + slope * (t - mt))) for t, n in zip(ts, ns))
    return slope, (len(points) - 1) / (ts[-1] - ts[0]), off


def longest_hold(samples):
    """The longest a picture stays on the window, in seconds (a stall at a wrap or a turn)."""
    points = changes(samples)
    return max((b[0] - a[0] for a, b in zip(points, points[1:])), default=0.0)


def shown_since(samples, i):
    """When the picture of sample i first showed."""
    while i > 0 and samples[i - 1][1] == samples[i][1]:
        i -= 1
    return samples[i][0]


def described(samples):
    return " ".join(str(n) for _, n in samples[::4])


class ReversePlay(AppCase):
    def start_movie(self):
        folder = os.path.dirname(self.media_path("x"))
        self.widgets = ScreenWidgets(folder)
        movie = make_bar_counter_movie(os.path.join(folder, "counter.mp4"))
        self.app = self.launch(args=["--play", movie], defaults=self.widgets.defaults())
        self.film = OutputFilm()
        self.addCleanup(self.film.close)
        self.tab = self.widgets.window("Layer 1 Src: counter")["title"]
        wait_for(lambda: len({n for _, n in self.film.film(0.5)}) > 5, 30, "the movie playing on the output window")

    def transport(self, text):
        return self.widgets.find(text, window=self.tab, text=text)

    def to_front(self, x, y):
        """Raises the source tab until it is the window at x, y: a click on one of its widgets
        opens the inspector, which with no window manager maps over the tab wherever they meet,
        and a click there would land on the inspector."""
        def on_top():
            xdotool("search", "--name", "^%s$" % re.escape(self.tab), "windowraise")
            xdotool("mousemove", x, y)
            time.sleep(0.15)
            at = window_at_pointer()
            return at and xdotool("getwindowname", at).strip() == self.tab
        wait_for(on_top, 10, "the source tab on top at %d,%d" % (x, y), interval=0.3)

    def press(self, entry):
        """A click on a widget of the source tab, the tab on top first."""
        self.to_front(*self.widgets.centre(entry))
        self.widgets.click(entry)

    def sliders(self):
        """The transport's sliders: widgets with neither text nor name a row high."""
        return [w for w in self.widgets.find_all(window=self.tab, text="", name="")
                if w["rect"][2] > 60 and w["rect"][3] <= 24]

    def slider_left_of(self, entry):
        """The slider at the left of a row of the transport, whose first button is `entry`."""
        x, y = entry["rect"][:2]
        return wait_for(lambda: max((w for w in self.sliders() if w["rect"][1] == y and w["rect"][0] < x),
                                    key=lambda w: w["rect"][0], default=None), 10,
                        "the slider left of %r" % entry["text"])

    def slider_right_of(self, entry):
        x, y, w = entry["rect"][:3]
        return wait_for(lambda: next((s for s in self.sliders() if s["rect"][1] == y and s["rect"][0] > x + w - 4),
                                     None), 10, "the slider right of %r" % entry["name"])

    def click_at(self, slider, fraction):
        """A click on a slider's track at that fraction of its width."""
        x, y, w, h = slider["rect"]
        self.to_front(x + 1 + round(fraction * (w - 2)), y + h // 2)
        xdotool("click", "1")
        time.sleep(0.2)

    def time_slider(self):
        return self.slider_left_of(self.transport("["))

    def rate_slider(self):
        scratch = self.widgets.find("the scratch slider", window=self.tab, name="ScratchSliderControl")
        return self.slider_right_of(scratch)

    def seek(self, seconds):
        self.click_at(self.time_slider(), seconds / SECONDS)

    def set_rate(self, rate):
        # The slider runs from -8 to 8; a click within 4 points of the mark at 1 lands on it.
        self.click_at(self.rate_slider(), (rate + 8) / 16)

    def choose_loop_mode(self, title):
        loop = self.widgets.find("the loop mode pop-up", window=self.tab, text=lambda t: t in (
            "Loop", "Reversing Loop", "Hold On End", "Cut to Black"))
        self.press(loop)
        self.widgets.click(self.widgets.find(title, text=title, **{"class": "menu item"}))
        self.widgets.find("the loop mode %r" % title, window=self.tab, text=title)

    def shows(self, what, test, timeout=10):
        """Waits until a fifth of a second of the window passes test (the frames it showed), as a
        performer watches a click take before the next; the last frames seen go into the failure."""
        seen = []

        def now():
            seen[:] = [n for _, n in self.film.film(0.2, settle=0)]
            return seen and test(seen)
        wait_for(now, timeout, lambda: "%s (frames %s)" % (what, " ".join(map(str, seen))))

    def shows_still(self, what, seconds=None):
        self.shows(what, lambda f: len(set(f)) == 1 and (seconds is None or abs(f[0] - seconds * FPS) <= 8))

    def assert_pace(self, samples, rate, reference=None, what="", share=0.15, filmed=True):
        """The longest run of the samples plays at `rate` (times FPS), each picture close to its
        time, with as many new pictures a second as the reference's (another run's
        pace) within `share`; answers the run's pace. `filmed`: the samples are a film as taken,
        whose first picture was on the window before it began."""
        longest = max(runs(samples), key=len)
        if filmed and longest[0] is samples[0]:
            # That picture showed at no known moment (a busy machine may still be landing a seek
            # when the film starts): the run is timed from the first new one.
            longest = longest[next((i for i, s in enumerate(longest) if s[1] != longest[0][1]), 0):]
        self.assertGreater(longest[-1][0] - longest[0][0], 1.0, "%s: a second of play in one run: %s"
                           % (what, described(samples)))
        slope, shown, off = pace(longest)
        self.assertAlmostEqual(slope / FPS, rate, delta=abs(rate) * 0.1,
                               msg="%s: the movie's pace (frames %s)" % (what, described(longest)))
        # Two and a half frame periods of the window's time: as many frames of the movie at rate 1
        # or less, more at faster rates, where the film's 60th of a second spans more than one.
        self.assertLessEqual(off, 2.5 * max(1.0, abs(rate)), "%s: a picture off its time (frames %s)"
                             % (what, described(longest)))
        if reference is not None:
            self.assertAlmostEqual(shown, reference[1], delta=reference[1] * share,
                                   msg="%s: new pictures a second, forward %.1f (frames %s)"
                                   % (what, reference[1], described(longest)))
        return slope, shown, off

    def test_reverse_keeps_the_pace_of_forward_play(self):
        self.start_movie()
        reverse = self.transport("Reverse")
        # Rate 1, forward, then the Reverse button: key frames 30 apart, then 120 apart.
        self.seek(4)
        forward = self.assert_pace(self.film.film(3), 1, what="forward at 1")
        self.press(reverse)
        self.assert_pace(self.film.film(3), -1, forward, "reverse at 1, key frames 30 apart")
        self.seek(27)
        self.assert_pace(self.film.film(3), -1, forward, "reverse at 1, key frames 120 apart")
        # About twice the speed, the same way round.
        self.set_rate(2)
        self.press(reverse)
        self.seek(3)
        samples = self.film.film(2.5)
        rate = pace(max(runs(samples), key=len))[0] / FPS
        self.assertGreater(rate, 1.5, "the rate slider clicked near 2: %s" % described(samples))
        forward = self.assert_pace(samples, rate, what="forward at %.2f" % rate)
        self.press(reverse)
        # Filmed at 60 a second, the 60 frames a second of rate 2 are counted less evenly.
        self.seek(9)
        self.assert_pace(self.film.film(2.5), -rate, forward, "reverse at %.2f, key frames 30 apart" % rate, 0.2)
        self.seek(28)
        self.assert_pace(self.film.film(2.5), -rate, forward, "reverse at %.2f, key frames 120 apart" % rate, 0.2)
        self.assertTrue(self.app.running())

    def test_reverse_loops_and_reversing_loops_keep_their_pace_inside_in_and_out_points(self):
        self.start_movie()
        reverse = self.transport("Reverse")
        pause = self.transport("Pause")
        self.seek(19)
        forward = self.assert_pace(self.film.film(2), 1, what="forward at 1")
        # In and out points around a key frame (every 4 s from 10 s), set while paused, each once
        # the picture shows the click before it taken.
        self.press(pause)
        self.shows_still("the picture holding after Pause")
        self.seek(19.5)
        self.shows_still("the paused picture at 19.5 s", 19.5)
        self.press(self.transport("["))
        self.seek(23.5)
        self.shows_still("the paused picture at 23.5 s", 23.5)
        self.press(self.transport("]"))
        self.press(pause)
        self.press(reverse)
        self.shows("the picture running backwards after Reverse",
                   lambda f: len(set(f)) > 2 and all(b <= a for a, b in zip(f, f[1:])))
        low, high = 19.5 * FPS, 23.5 * FPS
        samples = self.film.film(7)
        frames = [n for _, n in samples]
        self.assertTrue(low - 12 <= min(frames) and max(frames) <= high + 12,
                        "frames within the in and out points %d-%d: %s" % (low, high, described(samples)))
        wraps = [i + 1 for i, (a, b) in enumerate(zip(frames, frames[1:])) if b - a > 30]
        self.assertGreaterEqual(len(wraps), 1, "the reverse loop back to the out point: %s" % described(samples))
        for run in runs(samples):
            if run[-1][0] - run[0][0] > 1.0:
                self.assert_pace(run, -1, forward, "a reverse loop inside the in and out points", filmed=False)
        # A wrap within a second of the Reverse button (the film starts 0.4 s after it) may come
        # before the frames past it could be decoded; later ones find the out point's frames ready.
        early = [i for i in wraps if shown_since(samples, i - 1) - samples[0][0] < 0.6]
        later = samples[early[0]:] if early else samples
        self.assertLess(longest_hold(later), WRAP_HOLD, "seconds a picture held: %s" % described(later))
        # A reversing loop: down to the in point, up to the out point, down again.
        self.choose_loop_mode("Reversing Loop")
        samples = self.film.film(9)
        legs = [r for r in runs(samples) if r[-1][0] - r[0][0] > 1.5]
        ways = [pace(r)[0] > 0 for r in legs]
        self.assertIn(True, ways, "a leg up: %s" % described(samples))
        self.assertIn(False, ways, "a leg down: %s" % described(samples))
        for leg, up in zip(legs, ways):
            self.assert_pace(leg, 1 if up else -1, forward, "a reversing loop's leg %s" % ("up" if up else "down"),
                             filmed=False)
        # Each turn starts the next leg on the frames the last one just showed.
        self.assertLess(longest_hold(samples), WRAP_HOLD, "seconds a picture held: %s" % described(samples))
        frames = [n for _, n in samples]
        self.assertTrue(low - 12 <= min(frames) and max(frames) <= high + 12,
                        "the reversing loop within the in and out points %d-%d: %s" % (low, high, described(samples)))
        self.assertTrue(self.app.running())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
