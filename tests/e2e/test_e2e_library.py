"""End-to-end cases of the media library: files it lists and opens, as the output window shows them.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_library.py LibraryNames.test_a_still_named_with_bytes_that_are_no_utf8_plays
"""
import hashlib
import os
import subprocess
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, mean_rgb, near, run_cases, wait_for  # noqa: E402

RED = (255, 0, 0)


class LibraryNames(AppCase):
    def test_a_still_named_with_bytes_that_are_no_utf8_plays(self):
        made = self.still("red")
        # The name's bytes 0xff 0xfe are no UTF-8; the argument carries them as they are.
        raw = os.path.join(os.path.dirname(os.fsencode(made)), b"\xff\xfe.png")
        os.rename(made, raw)
        self.launch(args=["--play", os.fsdecode(raw)])
        self.wait_for_picture(RED)


def decode_jpeg(path):
    """A JPEG's pixels as (w, h, rgb bytes), read by ffmpeg."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                            "-of", "csv=p=0", path], capture_output=True, text=True, timeout=20, check=True)
    w, h = (int(v) for v in probe.stdout.strip().split(","))
    out = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-i", path, "-f", "rawvideo", "-pix_fmt",
                          "rgb24", "-"], capture_output=True, timeout=20, check=True)
    return w, h, out.stdout


class LibraryISFGenerators(AppCase):
    ORANGE = (255, 128, 0)

    def test_shaders_in_the_user_folder_are_checked_and_drawn_as_thumbnails(self):
        user = os.path.dirname(self.media_path("x"))
        shaders = os.path.join(user, "ISF")
        os.makedirs(shaders)
        good = os.path.join(shaders, "Orange Glow.fs")
        with open(good, "w") as f:
            f.write('/*{"DESCRIPTION": "solid orange", "CATEGORIES": ["Color"]}*/\n'
                    "void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n")
        with open(os.path.join(shaders, "Half Done.fs"), "w") as f:
            f.write('/*{"DESCRIPTION": "does not compile"}*/\nvoid main() { gl_FragColor = vec4(1.0 }\n')
        app = self.launch(defaults={"UserPath": user + "/"})

        # The broken one loads with its warning and a log on disk.
        error_log = os.path.join(app.cache, "Mirx", "ISFBinCache", "TranspilerErrorLogs", "Half Done.txt")
        wait_for(lambda: "ISF generator failed to compile! Error log at " + error_log in app.log_text(), 30,
                 "the broken shader's compile check")
        self.assertTrue(os.path.isfile(error_log))

        # The good one gets its 512 x 512 thumbnail of what it draws, in the thumbnail cache.
        name = hashlib.md5(good.encode()).hexdigest().upper() + ".jpg"
        thumb = os.path.join(app.cache, "Mirx", "FileThumbs", name)
        wait_for(lambda: os.path.isfile(thumb) and os.path.getsize(thumb) > 0, 30, "the shader's thumbnail")
        wait_for(lambda: subprocess.run(["ffprobe", "-v", "error", thumb], capture_output=True).returncode == 0, 10,
                 "the thumbnail to be whole")
        picture = decode_jpeg(thumb)
        self.assertEqual(picture[:2], (512, 512))
        self.assertTrue(near(mean_rgb(picture), self.ORANGE, 12), mean_rgb(picture))
        self.assertNotIn("Orange Glow.txt", app.log_text())


class LibraryCIGenerators(AppCase):
    def test_the_generators_get_their_icons_drawn_at_launch(self):
        app = self.launch()
        # Cached under the filter's name; the checkerboard's default squares of 80 from (150, 150),
        # y up: white at (160, 160), black at (240, 160).
        thumb = os.path.join(app.cache, "Mirx", "FileThumbs",
                             hashlib.md5(b"CICheckerboardGenerator").hexdigest().upper() + ".jpg")
        wait_for(lambda: os.path.isfile(thumb), 30, "the checkerboard's icon")
        w, h, px = decode_jpeg(thumb)
        self.assertEqual((w, h), (512, 512))

        def at(x, y):
            i = ((h - 1 - y) * w + x) * 3
            return tuple(px[i:i + 3])
        self.assertTrue(near(at(160, 160), (255, 255, 255), 24), at(160, 160))
        self.assertTrue(near(at(240, 160), (0, 0, 0), 24), at(240, 160))


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
