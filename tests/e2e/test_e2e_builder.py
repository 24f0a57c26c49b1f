"""End-to-end cases of the panels the UI builder makes: an ISF effect's colour and point inputs get
a colour element and a position element whose sliders follow OSC, echo what they took, and reach
the shader on the render thread.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_builder.py BuilderPanel.test_colour_and_position_elements_follow_osc_into_the_picture
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, OSCDump, free_udp_port, osc_ports, receiver, run_cases, send_osc, wait_for  # noqa: E402

# A fill of the colour input, black where the point's x passes the middle.
SHADER = """/*{
  "ISFVSN": "2",
  "CATEGORIES": ["Test"],
  "INPUTS": [
    {"NAME": "inputImage", "TYPE": "image"},
    {"NAME": "fill", "TYPE": "color", "DEFAULT": [0.0, 0.0, 1.0, 1.0]},
    {"NAME": "spot", "TYPE": "point2D", "DEFAULT": [0.25, 0.5], "MIN": [0.0, 0.0], "MAX": [1.0, 1.0]}
  ]
}*/
void main() {
    gl_FragColor = spot.x > 0.5 ? vec4(0.0, 0.0, 0.0, 1.0) : fill;
}
"""

BLUE = (0, 0, 255)
MAGENTA = (255, 0, 255)
BLACK = (0, 0, 0)


class BuilderPanel(AppCase):
    def test_colour_and_position_elements_follow_osc_into_the_picture(self):
        shader = self.media_path("fill.fs")
        with open(shader, "w") as f:
            f.write(SHADER)
        in_port = free_udp_port()
        with OSCDump() as dump:
            panel = {
                # The colour element's red slider ("A") and the position element's x slider ("X").
                "fill": {"A": {"rcvrs": [receiver("/OSC/e2e/red", echo_to="e2e out")]}},
                "spot": {"X": {"rcvrs": [receiver("/OSC/e2e/x", echo_to="e2e out")]}},
            }
            defaults = dict(osc_ports(in_port, dump.port),
                            testHookTopLayerISFEffect={"path": shader, "uiBuilder": panel})
            self.launch(args=["--play", self.still("red")], defaults=defaults)
            # The effect replaces the still with its fill.
            self.wait_for_picture(BLUE)
            for address, value, want in (("/e2e/red", 1.0, MAGENTA), ("/e2e/x", 1.0, BLACK), ("/e2e/x", 0.0, MAGENTA)):
                def taken():
                    send_osc(in_port, address, value)
                    return any(len(m) > 2 and abs(float(m[2]) - value) < 1e-3 for m in dump.messages(address))
                wait_for(taken, 20, lambda: "%s to echo %g (echoes %r)" % (address, value, dump.messages(address)[-3:]),
                         interval=0.3)
                self.wait_for_picture(want)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
