"""End-to-end cases of the media library: files it lists and opens, as the output window shows them.
Run one case: MIRX6=build/Mirx6 python3 tests/e2e/test_e2e_library.py LibraryNames.test_a_still_named_with_bytes_that_are_no_utf8_plays
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, run_cases  # noqa: E402

RED = (255, 0, 0)


class LibraryNames(AppCase):
    def test_a_still_named_with_bytes_that_are_no_utf8_plays(self):
        made = self.still("red")
        # The name's bytes 0xff 0xfe are no UTF-8; the argument carries them as they are.
        raw = os.path.join(os.path.dirname(os.fsencode(made)), b"\xff\xfe.png")
        os.rename(made, raw)
        self.launch(args=["--play", os.fsdecode(raw)])
        self.wait_for_picture(RED)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
