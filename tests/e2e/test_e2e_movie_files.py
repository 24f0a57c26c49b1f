"""End-to-end cases of the movie files a layer plays changing under it.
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


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
