"""End-to-end case of the text-recognition plugin. A still of "HELLO WORLD" (ffmpeg drawtext,
DejaVu Sans) plays; the plugin is made from the Plugins tab's plus menu (it opens in a window of its
own), "Main Output" is picked in its tap pop-up and its Scan Text button is clicked. The text view
then shows what the tesseract tool reads from the same PNG.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_ocr.py
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, ScreenWidgets, run_cases  # noqa: E402

WORKSPACE = "<Unsaved Project>"
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


class TextRecognition(AppCase):
    TOOLS = AppCase.TOOLS + ("tesseract",)

    def text_still(self):
        path = self.media_path("hello.png")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "color=c=white:s=640x360", "-vf",
                        "drawtext=fontfile=%s:text='HELLO WORLD':fontsize=64:fontcolor=black:x=60:y=140" % FONT,
                        "-frames:v", "1", path], check=True, timeout=30)
        return path

    def test_scan_text_shows_what_tesseract_reads_from_the_still(self):
        still = self.text_still()
        tool = " ".join(subprocess.run(["tesseract", still, "stdout", "-l", "eng"], capture_output=True, text=True,
                                       check=True, timeout=60).stdout.split())
        self.assertEqual(tool, "HELLO WORLD")
        screen = ScreenWidgets(os.path.dirname(still))
        self.launch(args=["--play", still], defaults=screen.defaults())

        screen.add_plugin("OCR", window=WORKSPACE)
        screen.find("the OCR plugin's tap pop-up", name="tapPUB", window="OCR")
        screen.choose("the tap pop-up", "Main Output", "OCR", name="tapPUB")
        screen.find("the chosen tap", name="tapPUB", text="Main Output", window="OCR")
        screen.click_widget("the Scan Text button", name="scanTextButton", window="OCR")
        screen.find("the recognised text", timeout=40, name="textView", text=tool, window="OCR")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
