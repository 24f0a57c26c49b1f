"""End-to-end case of warping a layer by hand: on the demo project (a red still as its layer, which
the demo's effect inverts), the layer is selected in the Layers tab, its composition tab is opened
and its Quad section chosen by clicks on the real tabs, Reset spreads the quad over the whole canvas, a corner
is dragged in the quad editor (the output loses part of the picture and the vertex inspector's X
field shows the corner where it was dropped), an X typed into the vertex inspector moves the corner
back, and the corner's X receiver, given an address typed into the inspector's table, follows OSC.
Where the widgets and the editor's corner handles are comes from "testHookWidgetsPath"
(shell/TestHooksWidgets.cpp); every step is a click, a drag or typing.
Run: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_quad_warp.py QuadWarp.test_a_dragged_corner_warps_the_output_and_the_inspector_moves_it
"""
import os
import sys
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, ScreenWidgets, free_udp_port, grab, key, mean_rgb, near, osc_ports, quietly,  # noqa: E402
                      run_cases, send_osc, type_text, wait_for, xdotool)

OSC_ADDRESS = "/e2e/quadx"


class QuadWarp(AppCase):
    def handle(self, name):
        return self.screen.find_still("the %s corner handle" % name, **{"class": "quad handle", "name": name, "window": self.window})

    def x_field(self):
        return self.screen.find("the vertex inspector's X field", name="xField", window="Inspector")

    def x_shown(self, test, what, timeout=20):
        def check():
            text = self.x_field()["text"].replace(",", "")
            try:
                return test(float(text)) and float(text)
            except ValueError:
                return False
        return wait_for(check, timeout, lambda: "%s (the X field reads %r)" % (what, self.x_field()["text"]), interval=0.2)

    def drag(self, start, end, steps=8):
        xdotool("mousemove", start[0], start[1])
        time.sleep(0.2)
        xdotool("mousedown", "1")
        for i in range(1, steps + 1):
            xdotool("mousemove", start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
            time.sleep(0.05)
        xdotool("mouseup", "1")

    def test_a_dragged_corner_warps_the_output_and_the_inspector_moves_it(self):
        folder = os.path.dirname(self.media_path("x"))
        self.screen = screen = ScreenWidgets(folder)
        in_port = free_udp_port()
        # The demo project with a red still as its one layer (the demo's effect inverts it).
        self.launch(args=["--demo-project", "--play", self.still("red")], defaults=dict(osc_ports(in_port), **screen.defaults()))
        whole_colour = (0, 255, 255)
        self.wait_for_picture(whole_colour, timeout=30)
        # The layer is selected in the Layers tab of the workspace.
        screen.click(screen.find_still("the Layers tab", **{"class": "tab", "text": "Layers"}))
        screen.click(screen.find_still("the layer's row", **{"class": "row", "text": "Layer 1"}))

        # The layer's tab window shows its tabs along its bottom edge; the composition tab is its
        # third of four. Then the composition's Size/Pos section and its Quad tab.
        self.window = window = "Layer 1 Composition"

        def composition_shown():
            tabs = next((w for w in screen.now()["windows"] if w["title"].startswith("Layer 1 ")), None)
            if tabs and tabs["title"] != window:
                x, y, w, h = tabs["rect"]
                xdotool("mousemove", x + w * 3 // 4 - 10, y + h - 8, "click", "1")
                time.sleep(0.5)
            return screen.find_all(**{"class": "tab", "text": "Size/Pos", "window": window})
        wait_for(composition_shown, 30, "the layer's composition tab", interval=0.5)
        screen.click(screen.find_still("the Size/Pos tab", **{"class": "tab", "text": "Size/Pos", "window": window}))
        screen.click(screen.find_still("the Quad tab", **{"class": "tab", "text": "Quad", "window": window}))
        screen.find_still("the quad editor", name="quadSpriteView", window=window)

        # Reset: the quad covers the canvas, the picture is whole.
        screen.click(screen.find_still("the quad editor's Reset button", text="Reset", window=window))
        self.wait_for_picture(whole_colour)
        whole = self.handle("Top Right")

        # A click on the top-right handle selects the corner: the vertex inspector shows it.
        screen.click(whole)
        width = self.x_shown(lambda x: x > 0, "the top-right corner's X")
        top_left = self.handle("Top Left")

        # Dragged to the middle of the canvas: the upper right of the picture goes black.
        start = screen.centre(whole)
        middle = ((screen.centre(top_left)[0] + start[0]) // 2, screen.centre(top_left)[1] + (
            screen.centre(self.handle("Bottom Left"))[1] - screen.centre(top_left)[1]) // 2)
        self.drag(start, middle)
        moved = self.x_shown(lambda x: abs(x - width / 2) < width * 0.06, "the corner near the canvas's middle")
        last = []

        def warped():
            last[:] = [mean_rgb(grab())]
            return not near(last[0], whole_colour, 20) and last[0][1] > 60
        wait_for(warped, 20, lambda: "the output to lose its upper right (it shows %s)" % (last,), interval=0.3)
        half_warped = last[0]

        # An X typed into the inspector moves the corner back to the right edge.
        screen.type_into(self.x_field(), "%g" % width)
        self.x_shown(lambda x: x == width, "the typed X")
        wait_for(lambda: screen.centre(self.handle("Top Right"))[0] > screen.centre(whole)[0] - 3, 20,
                 "the top-right handle back on the right edge")

        def less_warped():
            last[:] = [mean_rgb(grab())]
            return last[0][1] > half_warped[1] + 10
        wait_for(less_warped, 20, lambda: "more of the picture back (was %s, now %s)" % (half_warped, last), interval=0.3)
        self.assertNotEqual(moved, width)

        # The corner's X receiver follows OSC once its address is typed into the table: the first
        # message makes the address, the table's address cell takes it, and 0.25 is a quarter of
        # the canvas's width.
        send_osc(in_port, OSC_ADDRESS, 0.5)
        time.sleep(0.5)
        row = screen.find_still("the X Position row", **{"class": "row", "name": "vertexReceiverTable", "text": "X Position"})
        x, y, w, h = row["rect"]
        xdotool("mousemove", x + w + 40, y + h // 2)
        time.sleep(0.2)
        xdotool("click", "--repeat", "2", "1")
        time.sleep(0.4)
        key("ctrl+a")
        type_text("/OSC" + OSC_ADDRESS)
        key("Return")

        def followed():
            send_osc(in_port, OSC_ADDRESS, 0.25)
            return quietly(lambda: self.x_shown(lambda v: abs(v - width / 4) < 0.5, "X at a quarter of the width", 1))
        wait_for(followed, 30, lambda: "the corner to follow %s (the X field reads %r)" % (OSC_ADDRESS, self.x_field()["text"]),
                 interval=0.5)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
