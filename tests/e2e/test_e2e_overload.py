"""End-to-end case of a show with more movie layers than the machine decodes: twenty layers of
1080p H.264 from repeated --play each go on showing frames, in an even share (none below half the
mean), the output window goes on drawing, the log says once that decoding is over budget, and the
app quits clean.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_overload.py Overload.test_twenty_1080p_layers_each_keep_playing
"""
import os
import signal
import subprocess
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, grab, read_plist, run_cases, wait_for  # noqa: E402

CORES = 3
LAYERS = 20


def make_1080p_movie(path, seconds=30):
    """A moving 1080p pattern with a key frame a second, as a show's movies are made."""
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=1920x1080:rate=30:duration=%d" % seconds, "-c:v", "libx264", "-preset",
                    "ultrafast", "-pix_fmt", "yuv420p", "-g", "30", path], check=True, timeout=120)
    return path


class Overload(AppCase):
    def test_twenty_1080p_layers_each_keep_playing(self):
        movie = make_1080p_movie(self.media_path("layer.mp4"))
        folder = os.path.dirname(movie)
        # A file a layer, so that each is its own movie to the library.
        movies = [movie]
        for i in range(1, LAYERS):
            link = os.path.join(folder, "layer-%02d.mp4" % i)
            os.symlink(movie, link)
            movies.append(link)
        frames_folder = tempfile.mkdtemp(prefix="mirx-e2e-frames-")
        self.addCleanup(shutil.rmtree, frames_folder, True)
        frames_path = os.path.join(frames_folder, "frames.plist")
        args = []
        for m in movies:
            args += ["--play", m]
        # Held to a few cores, so that twenty layers are past what it decodes on any machine; the
        # program and its threads take the affinity at launch.
        cores = os.sched_getaffinity(0)
        os.sched_setaffinity(0, set(sorted(cores)[:CORES]))
        try:
            app = self.launch(args=args, defaults={"testHookMovieFramesPath": frames_path})
        finally:
            os.sched_setaffinity(0, cores)

        def counts():
            return (read_plist(frames_path) or {}).get("framesHandedOut", [])
        wait_for(lambda: len(counts()) >= LAYERS and min(counts()) > 0, 40, "every layer's first frame")
        time.sleep(2)   # the last layers opened settle in
        before, pictures = counts(), set()
        end = time.monotonic() + 8
        while time.monotonic() < end:
            pictures.add(bytes(grab()[2]))
            time.sleep(0.25)
        after = counts()
        self.assertEqual(len(after), len(before), "layers playing")
        advanced = [b - a for a, b in zip(before, after)]
        # Every layer goes on, a frame a second at least however busy the machine is otherwise, and
        # in an even share: the layers started first do not take the cores from the last.
        self.assertGreaterEqual(min(advanced), 8, "frames each layer showed in 8 s: %s" % advanced)
        self.assertLessEqual(max(advanced), 3.5 * min(advanced), "frames each layer showed in 8 s: %s" % advanced)
        self.assertGreaterEqual(min(advanced), sum(advanced) / len(advanced) / 2,
                                "no layer below half the mean: frames each layer showed in 8 s: %s" % advanced)
        self.assertGreaterEqual(len(pictures), 3, "different pictures the output window showed in 8 s")
        self.assertEqual(app.log_text().count("over budget"), 1, "the over-budget line, once")
        app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait_exit(30), 0, "exit code")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
