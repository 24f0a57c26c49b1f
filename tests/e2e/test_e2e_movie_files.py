"""End-to-end cases of the movie files a layer plays: files that change under it, files FFmpeg refuses,
and decoding without a video device.
Run one case: MIRX6=build/Mirx6 python3 tests/e2e/test_e2e_movie_files.py MovieOverwrite.test_overwritten_movie_plays_on
"""
import os
import shutil
import signal
import subprocess
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, grab, make_counter_movie, mean_rgb, run_cases, wait_for  # noqa: E402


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


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
