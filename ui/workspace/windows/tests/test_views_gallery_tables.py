"""The themed table, outline and scroll view of the gallery, driven by xdotool: cell edits ended
with Return, Return and keypad Enter reaching the table's delegate, arrows in hardware-learn mode,
right clicks on rows, and the theme's colours read back from the screen."""
import sys
import time

from views_gallery import ViewsGalleryCase, click, key, run_cases, type_text, wait_for, xdotool

sys.path.insert(0, __import__("os").path.join(__import__("os").path.dirname(__file__), "..", "..", "..", "..", "tests", "e2e"))
from mirx_e2e import grab, near  # noqa: E402


class TablesCase(ViewsGalleryCase):
    def setUp(self):
        super().setUp()
        g = self.gallery
        layout = g.wait_line(lambda l: l.startswith("event table layout "), what="the table's layout")[-1].split()
        self.header, self.row = int(layout[4]), int(layout[6])
        self.x, self.y, self.w, self.h = g.geom("table")

    def row_point(self, row, column=0):
        # A new x each time: xdotool's synced move waits forever when the pointer is already there.
        self.nudge = (getattr(self, "nudge", 0) + 1) % 7
        x = self.x + (40 if column == 0 else self.w - 20) + self.nudge
        return x, self.y + self.header + self.row * row + self.row // 2

    def click_row(self, row, button=1, modifier=None):
        x, y = self.row_point(row)
        if modifier:
            xdotool("keydown", modifier)
        click(x, y, button)
        if modifier:
            xdotool("keyup", modifier)

    def selections(self):
        return [e[len("selection"):].strip() for e in self.gallery.events("table") if e.startswith("selection")]

    def wait_selection(self, rows):
        wait_for(lambda: self.selections() and self.selections()[-1] == rows, 10,
                 lambda: "selection %r; got %s" % (rows, self.selections()))


class ThemedTable(TablesCase):
    def test_return_ends_a_typed_cell_edit_with_movement_zero(self):
        x, y = self.row_point(1)
        click(x, y, repeat=2)
        key("ctrl+a")
        type_text("renamed")
        key("Return")
        g = self.gallery
        wait_for(lambda: "changed 1 renamed" in g.events("table"), 10, lambda: "the edit kept; got %s" % g.events("table"))
        wait_for(lambda: "edit-ended movement 0 focused 1" in g.events("table"), 10,
                 lambda: "the edit ended with movement 0, table focused; got %s" % g.events("table"))
        self.assertFalse([e for e in g.events("table") if e.startswith("return")], "Return in the editor reached the delegate")

    def test_return_and_keypad_enter_reach_the_delegate(self):
        self.click_row(2)
        self.wait_selection("2")
        key("KP_Enter")
        key("Return")
        g = self.gallery
        wait_for(lambda: [e for e in g.events("table") if e.startswith("return")] == ["return Enter", "return Return"], 10,
                 lambda: "both keys at the delegate; got %s" % g.events("table"))
        self.assertFalse([k for k in g.keys() if k[0] in ("/Key/Return", "/Key/Enter")], "the key router got them too")

    def test_arrows_in_learn_mode_are_key_messages_and_keep_the_selection(self):
        self.click_row(2)
        self.wait_selection("2")
        g = self.gallery
        g.send("learn 1")
        time.sleep(0.3)
        key("Up")
        wait_for(lambda: [k for k in g.keys() if k[0] == "/Key/Up"] == [("/Key/Up", "1"), ("/Key/Up", "0")], 10,
                 lambda: "Up down and up; got %s" % g.keys())
        self.assertEqual(self.selections()[-1], "2")
        g.send("learn 0")
        time.sleep(0.3)
        key("Up")
        self.wait_selection("1")
        self.assertEqual(len([k for k in g.keys() if k[0] == "/Key/Up"]), 2)

    def test_right_clicks_select_by_the_menu_rules(self):
        self.click_row(1)
        self.click_row(3, modifier="ctrl")
        self.wait_selection("1,3")
        count = len(self.selections())
        self.click_row(3, button=3)   # a selected row: kept
        time.sleep(0.5)
        self.assertEqual(len(self.selections()), count, self.selections())
        self.click_row(4, button=3)   # an unselected row: that row alone
        self.wait_selection("4")
        click(self.x + 60, self.y + self.h - 8, 3)   # below the last row: nothing
        self.wait_selection("")

    def test_row_fill_and_scroller_knob_show_theme_colours(self):
        g = self.gallery
        fill = tuple(int(v) for v in g.events("table")[0].split()[2:5])
        frame = tuple(int(v) for v in [e for e in g.events("scrollView") if e.startswith("theme frame")][0].split()[2:5])
        kx, ky = (int(v) for v in [e for e in g.events("scrollView") if e.startswith("knob")][-1].split()[1:3])
        x, y = self.row_point(0, column=1)
        _, _, row = grab((x, y, 1, 1))
        self.assertTrue(near(tuple(row), fill, 2), "row fill %s, theme %s" % (tuple(row), fill))
        _, _, knob = grab((kx, ky, 1, 1))
        self.assertTrue(near(tuple(knob), frame, 2), "knob %s, theme %s" % (tuple(knob), frame))


class ThemedOutline(ViewsGalleryCase):
    def test_return_is_always_a_key_message(self):
        g = self.gallery
        x, y, w, h = g.geom("outline")
        click(x + 60, y + h // 2)
        key("Return")
        wait_for(lambda: [k for k in g.keys() if k[0] == "/Key/Return"] == [("/Key/Return", "1"), ("/Key/Return", "0")], 10,
                 lambda: "Return down and up at the key router; got %s" % g.keys())


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
