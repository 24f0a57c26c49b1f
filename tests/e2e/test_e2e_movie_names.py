"""End-to-end cases of media whose names are not UTF-8 (`café` with the byte 0xE9): stills that
play as movies (a GIF, a PDF) from the command line, and a movie of such a name overwritten in place
by a shorter one.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_movie_names.py MovieNamesNotUtf8.test_a_gif_and_a_pdf_play
"""
import os
import signal
import subprocess
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, run_cases, wait_for  # noqa: E402
from test_e2e_movie_files import GREY_STEP, make_grey_counter_movie, overwrite_and_watch, shown_grey  # noqa: E402


def make_gif(path, colour):
    subprocess.run([b"ffmpeg", b"-hide_banner", b"-loglevel", b"error", b"-y", b"-f", b"lavfi", b"-i",
                    b"color=c=%s:s=64x36" % colour.encode(), b"-frames:v", b"2", path], check=True, timeout=30)
    return path


def make_pdf(path, rgb):
    """One page of 64 x 36 points filled with one colour."""
    r, g, b = (c / 255 for c in rgb)
    content = b"%.3f %.3f %.3f rg 0 0 64 36 re f" % (r, g, b)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 64 36] /Contents 4 0 R >>",
               b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)]
    out = b"%PDF-1.4\n"
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (n, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)
    return path


class MovieNamesNotUtf8(AppCase):
    def folder(self):
        return os.fsencode(os.path.dirname(self.media_path("x")))

    def test_a_gif_and_a_pdf_play(self):
        folder = self.folder()
        cases = [("gif", make_gif(folder + b"/caf\xe9 red.gif", "red"), (255, 0, 0)),
                 ("pdf", make_pdf(folder + b"/caf\xe9 blue.pdf", (0, 0, 255)), (0, 0, 255))]
        for kind, path, colour in cases:
            with self.subTest(kind):
                app = self.launch(args=["--play", os.fsdecode(path)])
                self.wait_for_picture(colour, tolerance=30)
                self.assertNotIn("couldn't read", app.log_text())
                app.close()

    def test_a_movie_overwritten_by_a_shorter_one_plays_its_new_length(self):
        folder = self.folder()
        playing = make_grey_counter_movie(folder + b"/caf\xe9 long.mov", 10)
        short = make_grey_counter_movie(os.path.join(os.fsdecode(folder), "short.mov"), 2.5)
        app = self.launch(args=["--play", os.fsdecode(playing)])
        wait_for(lambda: shown_grey() > 3 * GREY_STEP, 20, "the long movie going")
        # The short movie's 25 frames loop every 2.5 s: over 7 s the first frames come back at
        # least twice.
        samples = [grey for _, grey in overwrite_and_watch(app, playing, short, 7)]
        last_frame = 24 * GREY_STEP
        wraps = sum(1 for a, b in zip(samples, samples[1:]) if a - b > last_frame / 2)
        self.assertGreaterEqual(wraps, 2, "loops back to the first frame: %s" % [round(g) for g in samples[::20]])
        app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait_exit(30), 0, "exit code")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
