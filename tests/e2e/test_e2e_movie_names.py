"""End-to-end cases of media whose names are not UTF-8 (`café` with the byte 0xE9): stills that
play as movies (a GIF, a PDF) from the command line; in the same launch a movie of such a name
dragged (xdotool) from the file browser onto the media bin's cell plays from its cell, and an ISF
shader of such a name in the user's ISF folder is listed and drawn as its thumbnail, and such a movie dropped by another program (a file URL of
its bytes) plays too; and a movie
of such a name overwritten in place by a shorter one.
The hooks set up the bin's first clip and the browser's folder and tell where cells and rows are
("testHookMediaBinStatePath", "testHookFileBrowserStatePath", "testHookWidgetsPath").
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_movie_names.py MovieNamesNotUtf8.test_a_gif_and_a_pdf_play
"""
import hashlib
import json
import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, drag, ScreenWidgets, _LineReader, mean_rgb, near, peer_binary, point_at,  # noqa: E402
                      read_plist, run_cases, screen_size, wait_for, wait_for_plist, xdotool)
from test_e2e_library import decode_jpeg  # noqa: E402
from test_e2e_media_bin import make_colour_movie  # noqa: E402
from test_e2e_movie_files import GREY_STEP, count_wraps, make_grey_counter_movie, overwrite_and_watch, shown_grey  # noqa: E402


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


def escaped(path):
    """The app's text for a path of bytes: each byte that is no UTF-8 as U+F700 + the byte."""
    text = os.fsdecode(path) if isinstance(path, bytes) else path
    return "".join(chr(0xF700 + ord(c) - 0xDC00) if 0xDC80 <= ord(c) <= 0xDCFF else c for c in text)


ORANGE_SHADER = ('/*{"DESCRIPTION": "solid orange", "CATEGORIES": ["Color"]}*/\n'
                 "void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n")


class MovieNamesNotUtf8(AppCase):
    def folder(self):
        return os.fsencode(os.path.dirname(self.media_path("x")))

    def test_a_gif_and_a_pdf_play(self):
        folder = self.folder()
        cases = [("gif", make_gif(folder + b"/caf\xe9 red.gif", "red"), (255, 0, 0)),
                 ("pdf", make_pdf(folder + b"/caf\xe9 blue.pdf", (0, 0, 255)), (0, 0, 255))]
        for kind, path, colour in cases:
            with self.subTest(kind):
                last = kind == "pdf"
                app = self.launch(args=["--play", os.fsdecode(path)], defaults=self.bin_defaults() if last else None)
                self.wait_for_picture(colour, tolerance=30)
                self.assertNotIn("couldn't read", app.log_text())
                if last:
                    self.check_bin_drop_and_isf(app)
                app.close()

    def bin_defaults(self):
        """The hooks' files and a user folder whose ISF folder holds an orange shader named café."""
        self.work = os.fsdecode(self.folder())
        self.user = os.path.join(self.work, "user")
        os.makedirs(os.path.join(self.user, "ISF"))
        self.shader = os.fsencode(self.user) + b"/ISF/caf\xe9 orange.fs"
        with open(self.shader, "w") as f:
            f.write(ORANGE_SHADER)
        self.bin_state = os.path.join(self.work, "bin.plist")
        self.bin_commands = os.path.join(self.work, "bin-commands.jsonl")
        self.browser_state = os.path.join(self.work, "browser.plist")
        self.browser_commands = os.path.join(self.work, "browser-commands.jsonl")
        for p in (self.bin_commands, self.browser_commands):
            open(p, "w").close()
        self.screen = ScreenWidgets(self.work)
        return dict(self.screen.defaults(), UserPath=self.user + "/", testHookMediaBinStatePath=self.bin_state,
                    testHookMediaBinCommandsPath=self.bin_commands, testHookFileBrowserStatePath=self.browser_state,
                    testHookFileBrowserCommandsPath=self.browser_commands)

    @staticmethod
    def command(to, **fields):
        with open(to, "a") as f:
            f.write(json.dumps(fields) + "\n")

    def check_bin_drop_and_isf(self, app):
        # The shader is listed from the user's ISF folder, read and compiled: its thumbnail is
        # drawn orange, under the key of the path as the app names it.
        thumb = os.path.join(app.cache, "Mirx", "FileThumbs",
                             hashlib.md5(escaped(self.shader).encode()).hexdigest().upper() + ".jpg")
        wait_for(lambda: os.path.isfile(thumb) and os.path.getsize(thumb) > 0, 30, "the café shader's thumbnail")
        wait_for(lambda: subprocess.run(["ffprobe", "-v", "error", thumb], capture_output=True).returncode == 0, 10,
                 "the thumbnail to be whole")
        picture = decode_jpeg(thumb)
        self.assertTrue(near(mean_rgb(picture), (255, 128, 0), 12), mean_rgb(picture))

        # A plain clip on the page gives the first cell; the café movie is dragged onto it from
        # the file browser and its own cell clicked.
        films = os.path.join(self.work, "films")
        os.makedirs(films)
        plain = make_colour_movie(os.path.join(films, "plain.mov"), "yellow")
        movie = make_colour_movie(os.fsencode(films) + b"/caf\xe9 lime.mov", "lime")
        wanted = escaped(movie)
        wait_for_plist(self.bin_state, lambda s: s.get("name"), "the new project's media bin")
        self.command(self.bin_commands, op="addFiles", paths=[plain])
        state = wait_for_plist(self.bin_state, lambda s: s.get("clips") == [plain] and len(s.get("cells", [])) == 1,
                               "the plain clip in the first cell")
        for window in app.windows("Media Bin"):
            xdotool("windowraise", window["id"])
        self.screen.click(self.screen.find_still("the Media Bin's Files button",
                                                 **{"window": "Media Bin", "class": "QPushButton", "text": "Files"}))
        wait_for(lambda: read_plist(self.browser_state, {}).get("visible") is True, 20, "the file browser")
        self.command(self.browser_commands, op="go", path=films)
        row = self.screen.find_still("the café movie's row in the file browser",
                                     **{"window": "File Browser", "class": "row", "text": lambda t: t == escaped(b"caf\xe9 lime.mov")})
        # Without a window manager the browser may cover the bin: it goes where the cell is not.
        cell = wait_for_plist(self.bin_state, lambda s: len(s.get("cells", [])) == 1, "the first cell")["cells"][0]
        browser = self.screen.window("File Browser")
        x, y, w, h = browser["rect"]
        if x <= cell[0] <= x + w and y <= cell[1] <= y + h:
            for window in app.windows("File Browser"):
                xdotool("windowmove", window["id"], 0 if cell[0] > w else cell[0] + 80, y)
            row = self.screen.find_still("the café movie's row, moved", **{"window": "File Browser", "class": "row",
                                                                          "text": lambda t: t == escaped(b"caf\xe9 lime.mov")})
        # Onto the cell's right part, where a drop goes after it.
        drag(self.screen.centre(row), (cell[0] + 20, cell[1]))
        state = wait_for_plist(self.bin_state, lambda s: wanted in s.get("clips", []) and len(s.get("cells", [])) == len(s["clips"]),
                               "the dropped café movie as a clip")
        at = state["cells"][state["clips"].index(wanted)]
        for window in app.windows("Media Bin"):
            xdotool("windowraise", window["id"])
        point_at(*at)
        xdotool("click", "1")
        wait_for_plist(self.bin_state, lambda s: s.get("topLayerFile", {}).get("media") == wanted,
                       "the café movie on the layer")
        self.wait_for_picture((0, 255, 0), tolerance=40)

        # Another program drags a file URL of the name's own bytes (%E9), as a file manager does.
        other = make_colour_movie(os.fsencode(films) + b"/caf\xe9 magenta.mov", "magenta")
        width, height = screen_size()
        with _LineReader([peer_binary("mirx_peer_drag"), other, str(width - 140), str(height - 100)]) as source:
            source.wait_for_line("^ready$", 20)
            for window in app.windows("Media Bin"):
                xdotool("windowraise", window["id"])
            cell = state["cells"][0]
            drag((width - 80, height - 60), (cell[0] + 20, cell[1]))
            state = wait_for_plist(self.bin_state, lambda s: escaped(other) in s.get("clips", [])
                                   and len(s.get("cells", [])) == len(s["clips"]), "the café movie another program dropped")
        point_at(*state["cells"][state["clips"].index(escaped(other))])
        xdotool("click", "1")
        wait_for_plist(self.bin_state, lambda s: s.get("topLayerFile", {}).get("media") == escaped(other),
                       "the dropped movie on the layer")
        self.wait_for_picture((255, 0, 255), tolerance=40)
        self.assertNotIn("couldn't read", app.log_text())

    def test_a_movie_overwritten_by_a_shorter_one_plays_its_new_length(self):
        folder = self.folder()
        playing = make_grey_counter_movie(folder + b"/caf\xe9 long.mov", 10)
        short = make_grey_counter_movie(os.path.join(os.fsdecode(folder), "short.mov"), 2.5)
        app = self.launch(args=["--play", os.fsdecode(playing)])
        wait_for(lambda: shown_grey() > 3 * GREY_STEP, 20, "the long movie going")
        # The short movie's 25 frames loop every 2.5 s: over 7 s the first frames come back at
        # least twice.
        samples = [grey for _, grey in overwrite_and_watch(app, playing, short, 7)]
        wraps = count_wraps(samples)
        self.assertGreaterEqual(wraps, 2, "loops back to the first frame: %s" % [round(g) for g in samples[::20]])
        app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait_exit(30), 0, "exit code")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
