"""End-to-end case of the Preview plugin: one is made from the Plugins tab's plus menu, its tap
pop-up set to "Main Output" shows the canvas's red still (the screen read back), and a click a
quarter across the shown image reaches oscdump as 0.25 through the top layer's opacity slider,
whose receiver listens to "/Preview/Mouse Location/X" and whose OSC sender sends what it gets.
Then the eye button of the layer's source tab opens its popover over the tab, showing the layer's
red (read back), and the popover's "Open in Preview" makes a second Preview of the layer.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_preview.py PreviewPlugin.test_a_preview_shows_its_tap_its_mouse_drives_a_slider_and_a_layer_eye_opens_its_popover
"""
import os
import re
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, OSCDump, ScreenWidgets, free_udp_port, grab, mean_rgb, osc_ports, point_at,  # noqa: E402
                      receiver, run_cases, wait_for, xdotool)

WORKSPACE = "<Unsaved Project>"
OSC = 2          # data sender kind
FLOAT_TYPE = 4   # the sender's message type: one float


def osc_sender(address):
    return dict(dataSenderType=OSC, enabled=True, outputLabel="e2e out", msgAddress=address, senderType=FLOAT_TYPE,
                normalizeFlag=True)


def red_span(picture):
    """The first and last red column of the picture's middle row, or None."""
    w, h, px = picture
    row = px[(h // 2) * w * 3:(h // 2 + 1) * w * 3]
    red = [x for x in range(w) if row[3 * x] > 200 and row[3 * x + 1] < 60 and row[3 * x + 2] < 60]
    return (red[0], red[-1]) if red else None


class PreviewPlugin(AppCase):
    def test_a_preview_shows_its_tap_its_mouse_drives_a_slider_and_a_layer_eye_opens_its_popover(self):
        folder = os.path.dirname(self.media_path("x"))
        screen = ScreenWidgets(folder)
        with OSCDump() as dump:
            defaults = dict(screen.defaults(), **osc_ports(free_udp_port(), dump.port))
            self.launch(args=["--play", self.still("red")], defaults=defaults,
                        opacity_item={"rcvrs": [receiver("/Preview/Mouse Location/X")], "sndrs": [osc_sender("/e2e/x")]})

            screen.add_plugin("Preview", window=WORKSPACE)
            screen.window("Preview")
            screen.choose("the tap pop-up", "Main Output", "Preview", name="tapPopUpButton")

            # The canvas shows in the view, fitted: red between two black bands or none.
            view = screen.find_still("the preview view", name="previewView", window="Preview")
            x, y, w, h = view["rect"]
            xdotool("search", "--name", "^Preview$", "windowraise")
            span = wait_for(lambda: red_span(grab((x, y, w, h))), 20, "the red still in the preview")
            left, right = span
            self.assertGreater(right - left, w // 3, "the image fills most of the view's width")

            # A click a quarter across the shown image.
            point_at(x + left + round((right - left + 1) * 0.25), y + h // 2)
            xdotool("click", "1")

            def quarter():
                got = [float(m[2]) for m in dump.messages("/e2e/x") if len(m) == 3]
                return got and abs(got[-1] - 0.25) < 0.02
            wait_for(quarter, 20, lambda: "0.25 at oscdump (seen %r)" % dump.taken()[-3:])

        # The eye button on the layer's source tab opens a live popover of the layer.
        eye = screen.find_still("the source tab's eye button", name="previewPopoverButton",
                                window=lambda t: (t or "").startswith("Layer 1"))
        xdotool("search", "--name", "^%s$" % re.escape(eye["window"]), "windowraise")
        screen.click(screen.find_still("the eye button", name="previewPopoverButton", window=eye["window"]))
        opener = screen.find_still("the popover's Open in Preview button", name="openInPreviewA")
        bx, by, bw, bh = opener["rect"]
        box = (bx, by - 130, bw, 108)   # the picture sits above its label and the button
        wait_for(lambda: (lambda c: c[0] > 180 and c[1] < 60 and c[2] < 60)(mean_rgb(grab(box), 0.3)), 20,
                 lambda: "the layer's red in the popover (seen %r)" % (mean_rgb(grab(box), 0.3),))
        screen.click(opener)
        screen.window("Preview 2")
        screen.gone(name="openInPreviewA")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
