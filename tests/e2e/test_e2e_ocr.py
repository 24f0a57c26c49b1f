"""End-to-end case of the text-recognition plugin. A still of "HELLO WORLD" (ffmpeg drawtext,
DejaVu Sans) plays; the plugin is made from the Plugins tab's plus menu (it opens in a window of its
own), the text layer's tap is picked in its tap pop-up and its Scan Text button is clicked. The text
view then shows what the tesseract tool reads from the same PNG. A QR still plays on a second
layer; its tap is picked and Scan QR shows what the zbarimg tool reads from that PNG. A quit while
Scan Text reads a full page ends the app at once: the read is cancelled, not waited out.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_ocr.py
"""
import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, run_cases  # noqa: E402

WORKSPACE = "<Unsaved Project>"
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


class TextRecognition(AppCase):
    TOOLS = AppCase.TOOLS + ("tesseract", "qrencode", "zbarimg")

    def text_still(self):
        path = self.media_path("hello.png")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "color=c=white:s=640x360", "-vf",
                        "drawtext=fontfile=%s:text='HELLO WORLD':fontsize=64:fontcolor=black:x=60:y=140" % FONT,
                        "-frames:v", "1", path], check=True, timeout=30)
        return path

    def qr_still(self):
        path = self.media_path("cue.png")
        subprocess.run(["qrencode", "-s", "8", "-o", path, "mirx://cue/7"], check=True, timeout=30)
        return path

    def page_still(self):
        """A full-HD page of small print: half a minute of Tesseract's work."""
        path = self.media_path("page.png")
        line = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG %d TIMES AND THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG"
        drawn = ",".join("drawtext=fontfile=%s:text='%s':fontsize=12:fontcolor=black:x=20:y=%d" % (FONT, line % i, 6 + 13 * i)
                         for i in range(82))
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=white:s=1920x1080",
                        "-vf", drawn, "-frames:v", "1", path], check=True, timeout=60)
        return path

    def test_quitting_during_a_scan_ends_the_app_at_once(self):
        page = self.page_still()
        screen = ScreenWidgets(os.path.dirname(page))
        # The canvas as large as the page, so that the tap's frame holds all of its print.
        app = self.launch(args=["--play", page], defaults=dict(screen.defaults(), defaultCanvasWidth=1920,
                                                                 defaultCanvasHeight=1080))
        screen.add_plugin("OCR", window=WORKSPACE)
        screen.choose("the tap pop-up", "Layer 1", "OCR", name="tapPUB")
        screen.find("the chosen tap", name="tapPUB", text="Layer 1", window="OCR")
        screen.click_widget("the Scan Text button", name="scanTextButton", window="OCR")
        # The frame's copy and the language's load take a part of a second; the page's words
        # then take Tesseract half a minute.
        time.sleep(2)
        asked = time.monotonic()
        app.proc.send_signal(signal.SIGTERM)
        code = app.wait_exit(30)
        took = time.monotonic() - asked
        self.assertEqual(code, 0, "exit code")
        self.assertLess(took, 5, "the app took %.1f s to end after SIGTERM during a scan" % took)
        self.assertEqual(screen.find_all(name="textView", window="OCR", text=lambda t: bool(t)), [],
                         "the page was read before the quit came: the case did not quit during a scan")

    def test_scans_show_what_tesseract_and_zbarimg_read_from_the_stills(self):
        still = self.text_still()
        qr = self.qr_still()
        code = subprocess.run(["zbarimg", "-q", "--raw", qr], capture_output=True, text=True, timeout=30).stdout.strip()
        self.assertEqual(code, "mirx://cue/7")
        tool = " ".join(subprocess.run(["tesseract", still, "stdout", "-l", "eng"], capture_output=True, text=True,
                                       check=True, timeout=60).stdout.split())
        self.assertEqual(tool, "HELLO WORLD")
        screen = ScreenWidgets(os.path.dirname(still))
        self.launch(args=["--play", still, "--play", qr], defaults=screen.defaults())

        screen.add_plugin("OCR", window=WORKSPACE)
        screen.find("the OCR plugin's tap pop-up", name="tapPUB", window="OCR")
        # The first file played is the top layer, "Layer 2".
        screen.choose("the tap pop-up", "Layer 2", "OCR", name="tapPUB")
        screen.find("the chosen tap", name="tapPUB", text="Layer 2", window="OCR")
        screen.click_widget("the Scan Text button", name="scanTextButton", window="OCR")
        screen.find("the recognised text", timeout=40, name="textView", text=tool, window="OCR")

        screen.choose("the tap pop-up", "Layer 1", "OCR", name="tapPUB")
        screen.click_widget("the Scan QR button", name="scanQRButton", window="OCR")
        screen.find("the decoded code", timeout=40, name="textView", text=code, window="OCR")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
