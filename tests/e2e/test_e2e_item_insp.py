"""End-to-end cases of the UI items' inspectors: the top layer's opacity slider is inspected by a
shift-click on its view, learns its receiver from a control change played by a JACK client from
outside (the Receiving tab's plus button, kind pop-up and Learn button clicked; "testHookWidgetsPath"
says where they are), follows it, and sends its value through an OSC sender made in its Sending tab
(plus button, the row's kind pop-up) and the OSC sender pane (address and expression typed), with
the expression applied at the peer, then as an integer over a range typed into the pane's Int page; the slider's state is read back through the test hook
"testHookItemInspStatePath" (shell/TestHooksItems.cpp).
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_item_insp.py SliderInspector.test_learned_control_change_drives_the_slider_and_its_osc_sender
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import (AppCase, JackMidiOut, OSCDump, ScreenWidgets, free_udp_port, inspect_top_layer_opacity,  # noqa: E402
                      osc_ports, quietly, run_cases, wait_for, wait_for_plist)

RED = (255, 0, 0)
BLACK = (0, 0, 0)


class SliderInspector(AppCase):
    def launch_inspecting(self, defaults):
        folder = os.path.dirname(self.media_path("x"))
        self.state_path = os.path.join(folder, "item-insp.plist")
        self.screen = ScreenWidgets(folder)
        defaults = dict(defaults, testHookItemInspStatePath=self.state_path, **self.screen.defaults())
        app = self.launch(args=["--play", self.still("red")], defaults=defaults)
        self.wait_for_picture(RED)
        self.state(lambda s: "value" in s, "the opacity slider's state")
        # The top layer's composition tab is headed by the opacity slider: a shift-click inspects it.
        inspect_top_layer_opacity(app, self.state_path)
        return app

    def state(self, test, what, timeout=20):
        return wait_for_plist(self.state_path, test, what, timeout)

    def test_learned_control_change_drives_the_slider_and_its_osc_sender(self):
        with JackMidiOut("e2e-faders") as out, OSCDump() as dump:
            self.launch_inspecting(osc_ports(free_udp_port(), dump.port))
            wait_for(out.connected, 20, "Mirx6 to connect to %s" % out.port)

            # Learn: the receivers tab's plus button gives the slider a receiver, its kind pop-up
            # picks MIDI and its Learn button listens; the first control change binds it.
            screen = self.screen

            def click(what, **match):
                # The Inspector the app opened short, over no other window, scrolls: the widget is
                # scrolled into it first.
                screen.find_still(what, **match)
                match.pop("window")
                return screen.click(screen.scroll_to(what, "Inspector", **match))
            click("the Receiving tab", **{"class": "tab", "text": "Receiving", "window": "Inspector"})
            self.state(lambda s: s.get("tab") == "Receiving", "the receivers tab")
            click("the receivers tab's plus button", text="+", window="Inspector")
            self.state(lambda s: len(s.get("receivers", [])) == 1, "a new receiver")
            click("the learn kind pop-up", text="All", window="Inspector")
            screen.menu_items("MIDI")
            screen.find("the learn kind pop-up showing MIDI", text="MIDI", window="Inspector")
            click("the Learn button", text="Learn", window="Inspector")

            def learned():
                out.control_change(0, 9, 64)
                return wait_for_plist(self.state_path, lambda s: (s.get("receivers") or [{}])[0].get("src", "").startswith("/MIDI/"),
                                      "a learned source", 1)
            state = wait_for(lambda: quietly(learned), 20, "control change 9 to be learned", interval=0.3)
            self.assertEqual(state["receivers"][0]["src"], "/MIDI/ch. 1/ctrl [9]")
            self.assertTrue(state["receivers"][0]["enabled"])

            # The slider follows the controller, and the picture with it.
            for value, want in ((0, BLACK), (127, RED)):
                def moved(value=value, want=want):
                    out.control_change(0, 9, value)
                    return wait_for_plist(self.state_path, lambda s: abs(s["value"] - value / 127.0) < 0.01,
                                          "the slider at %d/127" % value, 1)
                wait_for(lambda: quietly(moved), 20, "the slider to follow control change 9", interval=0.3)
                self.wait_for_picture(want)

            # Send: the senders tab's plus button gives the slider a sender (its row selected); a
            # click on the row opens its kind pop-up, whose OSC (on "e2e out", the only port) holds
            # once picked; the OSC sender pane takes the address and the expression typed into its
            # fields, and the slider's next values arrive doubled.
            click("the Sending tab", **{"class": "tab", "text": "Sending", "window": "Inspector"})
            self.state(lambda s: s.get("tab") == "Sending", "the senders tab")
            click("the senders tab's plus button", text="+", window="Inspector")
            self.state(lambda s: len(s.get("senders", [])) == 1, "a new sender")
            click("the sender's row", **{"class": "row", "name": "senderTable", "window": "Inspector"})
            click("the row's kind pop-up", **{"class": "QComboBox", "text": "None", "window": "Inspector"})
            screen.click_widget("the pop-up's OSC item", **{"class": "row", "text": "OSC", "window": ""})
            self.state(lambda s: s.get("senders") == ["OSC"], "an OSC sender")
            screen.find("the row showing OSC", **{"class": "row", "name": "senderTable", "text": "OSC"})
            address = screen.scroll_to("the OSC sender's address field", "Inspector", name="msgAddressField")
            screen.type_into(address, "/e2e/fader")
            screen.tick(screen.scroll_to("the Expression check box", "Inspector", text="Expression"))
            screen.type_into(screen.scroll_to("the expression field", "Inspector", name="exprField"), "$VAL*2")
            self.state(lambda s: s.get("oscAddress") == "/e2e/fader" and s.get("oscExpression") == "$VAL*2",
                       "the sender's address and expression")

            def sent():
                out.control_change(0, 9, 32)
                out.control_change(0, 9, 64)
                return [float(m[2]) for m in dump.messages("/e2e/fader") if len(m) > 2]
            values = wait_for(sent, 20, lambda: "/e2e/fader at oscdump (seen %r)" % dump.taken()[-3:], interval=0.3)
            self.assertTrue(any(abs(v - 2 * 64 / 127.0) < 0.02 for v in values) or
                            any(abs(v - 2 * 32 / 127.0) < 0.02 for v in values), values)
            self.assertTrue(all(0.0 <= v <= 2.0 for v in values), values)

            # The pane's Int page: a range typed into its fields that spans nearly all 32 bits; the
            # slider's ends arrive as the range's own ends.
            click("the OSC sender's Int page", **{"class": "tab", "text": "Int", "window": "Inspector"})
            low, high = -2000000000, 2000000000
            screen.type_into(screen.scroll_to("the Int page's low field", "Inspector", name="lowField"), str(low))
            screen.type_into(screen.scroll_to("the Int page's high field", "Inspector", name="highField"), str(high))
            for value, want in ((0, low), (127, high)):
                def sent_int(value=value, want=want):
                    out.control_change(0, 9, 64)
                    out.control_change(0, 9, value)
                    return want in [int(m[2]) for m in dump.messages("/e2e/fader") if len(m) > 2 and m[1] == "i"]
                wait_for(sent_int, 20, lambda want=want: "/e2e/fader i %d at oscdump (seen %r)" % (want, dump.taken()[-3:]),
                         interval=0.3)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
