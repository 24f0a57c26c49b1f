"""End-to-end cases of the movie files a layer plays: files that change under it, files FFmpeg refuses,
names that are not UTF-8, decoding without a video device, and a quiet launch's log.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_movie_files.py MovieOverwrite.test_overwritten_movie_plays_on
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, click_bin_cell, grab, make_counter_movie, mean_rgb, run_cases, wait_for,  # noqa: E402
                      wait_for_plist)
from test_e2e_projects import ProjectHooks  # noqa: E402

# Each frame of a grey counter movie is one grey level: frame n is n x GREY_STEP.
GREY_STEP = 8
GREY_RATE = 10


def make_grey_counter_movie(path, seconds):
    """A movie whose frame number reads from its grey level, so that the picture shown tells the frame."""
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=black:s=64x36:rate=%d:duration=%g" % (GREY_RATE, seconds), "-vf",
                    "format=rgb24,geq=r='%d*N':g='%d*N':b='%d*N'" % ((GREY_STEP,) * 3), "-c:v", "libx264",
                    "-preset", "veryfast", "-pix_fmt", "yuv444p", "-g", "10", path], check=True, timeout=60)
    return path


def shown_grey():
    return sum(mean_rgb(grab())) / 3


def overwrite_and_watch(app, playing, short, seconds):
    """Writes short over playing in place (as `cp` does: the same file, truncated and written anew),
    waits for the app to open it anew, then reads the grey shown for `seconds`: [(time, grey)]."""
    with open(short, "rb") as src, open(playing, "r+b") as dst:
        dst.truncate(0)
        shutil.copyfileobj(src, dst)
    wait_for(lambda: "reopened" in app.log_text(), 20, "the movie to be opened anew")
    samples = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        samples.append((time.monotonic(), shown_grey()))
    return samples


def count_wraps(greys):
    """The wraps of a grey counter movie playing forward: every fall of the grey. A busy machine
    grabs the window seldom, and two grabs less than a loop apart see a wrap between them as a
    fall, though not always one from near the end to near the start."""
    return sum(1 for a, b in zip(greys, greys[1:]) if a - b > GREY_STEP * 1.5)


def make_colour_movie(path, colour, seconds=30):
    """A movie of one colour; path may be bytes (a name that is not UTF-8)."""
    subprocess.run([b"ffmpeg", b"-hide_banner", b"-loglevel", b"error", b"-y", b"-f", b"lavfi", b"-i",
                    b"color=c=%s:s=64x36:rate=30:duration=%d" % (colour.encode(), seconds), b"-c:v", b"libx264",
                    b"-preset", b"veryfast", b"-pix_fmt", b"yuv444p", b"-g", b"30", path], check=True, timeout=60)
    return path


def as_stored(path):
    """A name as the app holds it in text: each byte that is not UTF-8 as U+F700 + the byte."""
    out = ""
    for ch in os.fsdecode(path):
        out += chr(0xF700 + (ord(ch) - 0xDC00)) if 0xDC80 <= ord(ch) <= 0xDCFF else ch
    return out


def make_other_movie(path, seconds=12):
    """Another pattern at another size, so that its bytes share nothing with the counter movie's."""
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=256x144:rate=25:duration=%d" % seconds, "-c:v", "libx264", "-preset",
                    "veryfast", "-pix_fmt", "yuv420p", "-g", "25", path], check=True, timeout=60)
    return path


class MovieOverwrite(AppCase):
    def test_overwritten_movie_plays_on(self):
        playing = self.media_path("playing.mov")
        make_counter_movie(playing)
        other = make_other_movie(self.media_path("other.mov"))
        app = self.launch(args=["--play", playing])
        wait_for(lambda: max(mean_rgb(grab())) > 40, 20, "the movie on the output window")
        inode = os.stat(playing).st_ino
        # As `cp other.mov playing.mov` does: the same file, truncated and written anew.
        with open(other, "rb") as src, open(playing, "r+b") as dst:
            dst.truncate(0)
            shutil.copyfileobj(src, dst)
        self.assertEqual(os.stat(playing).st_ino, inode)
        wait_for(lambda: "reopened" in app.log_text(), 20, "the movie to be opened anew")
        seen = set()

        def advancing():
            seen.add(grab()[2])
            return len(seen) >= 3
        wait_for(advancing, 15, "three different frames after the overwrite", interval=0.25)
        self.assertNotIn("couldn't reopen", app.log_text())
        app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait_exit(30), 0, "exit code")


    def test_a_movie_overwritten_by_a_shorter_one_plays_its_new_length(self):
        playing = make_grey_counter_movie(self.media_path("long.mov"), 10)
        short = make_grey_counter_movie(self.media_path("short.mov"), 2.5)
        app = self.launch(args=["--play", playing])
        wait_for(lambda: shown_grey() > 3 * GREY_STEP, 20, "the long movie going")
        # Read the frame shown for a while: the short movie's 25 frames loop every 2.5 s, with no
        # stretch of its last frame held where the long one's length would have gone on.
        samples = overwrite_and_watch(app, playing, short, 9)
        last_frame = 24 * GREY_STEP
        wraps = count_wraps([g for _, g in samples])
        held, since = 0.0, None
        for t, grey in samples:
            if grey > last_frame - GREY_STEP * 1.5:
                since = t if since is None else since
                held = max(held, t - since)
            else:
                since = None
        self.assertLess(held, 1.5, "the last frame held (seconds)")
        self.assertGreaterEqual(wraps, 2, "loops back to the first frame in 9 s: %s"
                                % [(round(t - samples[0][0], 1), round(g)) for t, g in samples])
        app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait_exit(30), 0, "exit code")


def make_bt2020_movie(path, colour):
    """A flat movie of `colour` (R, G, B), its samples made by BT.2020's matrix and tagged so."""
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=0x%02x%02x%02x:s=64x36:rate=30:duration=20" % colour, "-vf",
                    "scale=out_color_matrix=bt2020:out_range=tv,format=yuv420p", "-colorspace", "bt2020nc",
                    "-color_primaries", "bt2020", "-color_trc", "bt709", "-c:v", "libx264", "-preset", "veryfast",
                    "-g", "30", path], check=True, timeout=60)
    return path


class MovieColours(AppCase):
    def test_a_movie_tagged_bt2020_shows_its_own_colours(self):
        # Read with BT.601's matrix this green shows as (6, 217, 8).
        movie = make_bt2020_movie(self.media_path("bt2020 green.mov"), (0, 192, 0))
        self.launch(args=["--play", movie])
        self.wait_for_picture((0, 192, 0), tolerance=8)


class MovieNames(AppCase):
    def test_a_movie_named_with_bytes_that_are_not_utf8_plays_from_the_command_line_the_bin_and_a_project(self):
        folder = os.fsencode(os.path.dirname(self.media_path("x")))
        red = make_colour_movie(folder + b"/caf\xe9 red.mov", "red")
        green = make_colour_movie(folder + b"/caf\xe9 green.mov", "green")
        here = os.fsdecode(folder)
        hooks = ProjectHooks(here)
        bin_state = os.path.join(here, "bin.plist")
        bin_commands = os.path.join(here, "bin-commands.jsonl")
        open(bin_commands, "w").close()

        def bin_command(**command):
            with open(bin_commands, "a") as f:
                f.write(json.dumps(command) + "\n")

        app = self.launch(args=["--play", os.fsdecode(red)], defaults=hooks.defaults(
            testHookMediaBinStatePath=bin_state, testHookMediaBinCommandsPath=bin_commands))
        self.wait_for_picture((255, 0, 0), tolerance=30)

        # From the media bin: the movie added to its page, its cell clicked.
        stored = as_stored(green)
        wait_for_plist(bin_state, lambda s: s.get("name"), "the new project's media bin")
        bin_command(op="addFiles", paths=[stored])
        wait_for_plist(bin_state, lambda s: s.get("clips", [])[:1] == [stored], "the movie as the page's clip")
        bin_command(op="layer", name="Layer 1")
        wait_for_plist(bin_state, lambda s: s.get("layer") == "Layer 1", "the bin pointed at the layer")
        click_bin_cell(bin_state, 0, app=app)
        wait_for_plist(bin_state, lambda s: s.get("topLayerFile", {}).get("media") == stored, "the clicked clip on the layer")
        self.wait_for_picture((0, 128, 0), tolerance=30)
        project = os.path.join(here, "show.mirx6")
        self.assertIs(hooks.run("saveAs", path=project).get("lastResult"), True)
        app.close()

        # From the project saved with it.
        app = self.launch(args=[project])
        self.wait_for_picture((0, 128, 0), tolerance=30)
        self.assertNotIn("no file at", app.log_text())


class MovieRefused(AppCase):
    def test_a_movie_ffmpeg_cannot_open_says_why_and_the_show_goes_on(self):
        broken = self.media_path("broken.mov")
        open(broken, "wb").close()   # zero bytes
        app = self.launch(args=["--play", broken, "--play", self.still("red")])
        self.wait_for_picture((255, 0, 0))
        wait_for(lambda: "couldn't open" in app.log_text() and "broken.mov" in app.log_text(), 20,
                 "the refusal in the log")
        line = next(l for l in app.log_text().splitlines() if "couldn't open" in l and "broken.mov" in l)
        self.assertRegex(line, r"as a movie \(.+\)", "the line carries FFmpeg's reason")
        self.assertIsNone(app.proc.poll(), "still running")


class MovieDecoding(AppCase):
    def test_without_a_video_device_movies_decode_in_software_after_one_line(self):
        movie = make_counter_movie(self.media_path("counter.mov"))
        app = self.launch(args=["--play", movie])
        seen = set()

        def advancing():
            seen.add(grab()[2])
            return len(seen) >= 3
        wait_for(advancing, 20, "three different frames", interval=0.25)
        fallbacks = app.log_text().count("decoding in software")
        if os.path.exists("/dev/dri"):
            self.assertLessEqual(fallbacks, 1, "at most one line for the movie")
        else:
            self.assertEqual(fallbacks, 1, "one line for the movie, naming why")


class QuietLaunch(AppCase):
    def test_a_quiet_machine_flushes_no_movie_pools_for_memory_pressure(self):
        app = self.launch(args=["--play", make_counter_movie(self.media_path("counter.mov"))])
        wait_for(lambda: max(mean_rgb(grab())) > 40, 20, "the movie on the output window")
        # The kernel's pressure trigger fires within its first 2 s window when nothing stalls.
        time.sleep(5)
        with open("/proc/pressure/memory") as f:
            pressure = f.read()
        self.assertNotIn("memory pressure", app.log_text(), pressure)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
