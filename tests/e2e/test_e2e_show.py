"""End-to-end cases of showing a picture that does not move: a canvas pass in which no layer has a
new frame shows its last composite again and the output window draws only when what it shows
changed, so a performer's single change is what these cases watch for.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_show.py ShowIdle.test_a_single_change_reaches_a_picture_that_does_not_move
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, free_udp_port, grab, mean_rgb, near, osc_ports, receiver, run_cases,  # noqa: E402
                      send_osc, wait_for)

RED = (255, 0, 0)
HALF_RED = (128, 0, 0)


def make_slow_red_movie(path):
    """A red movie of two frames two minutes apart: between them no pass has anything new, so a
    change that the reuse lost would not show before the case's waits run out."""
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=red:s=64x36:r=1/120:d=240", "-c:v", "libx264", "-pix_fmt", "yuv420p", path],
                   check=True, timeout=60)
    return path


class ShowIdle(AppCase):
    def assert_keeps_showing(self, want, grabs=5):
        for _ in range(grabs):
            seen = mean_rgb(grab())
            self.assertTrue(near(seen, want, 12), "the picture went from %s to %s" % (want, seen))

    def test_a_single_change_reaches_a_picture_that_does_not_move(self):
        in_port = free_udp_port()
        self.launch(args=["--play", make_slow_red_movie(self.media_path("slow red.mp4"))],
                    defaults=osc_ports(in_port), opacity_item={"rcvrs": [receiver("/OSC/e2e/opacity")]})
        self.wait_for_picture(RED)
        self.assert_keeps_showing(RED)

        # The path is proven once (the first message may beat the receiver's set-up) ...
        def sent():
            send_osc(in_port, "/e2e/opacity", 0.5)
            return near(mean_rgb(grab()), HALF_RED, 12)
        wait_for(sent, 20, "opacity 0.5 on the picture", interval=0.3)
        self.assert_keeps_showing(HALF_RED)
        # ... then each change goes once, after passes that had nothing new, and must show.
        for value, want in ((1.0, RED), (0.0, (0, 0, 0)), (0.5, HALF_RED)):
            send_osc(in_port, "/e2e/opacity", value)
            self.wait_for_picture(want)
            self.assert_keeps_showing(want)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
