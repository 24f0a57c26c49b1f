"""The code editor and the plain text view in the gallery, typed into and clicked with xdotool."""
import sys
import time

from views_gallery import ViewsGalleryCase, click, key, run_cases, type_text, wait_for


class EditorViews(ViewsGalleryCase):
    def focus(self, name):
        x, y, w, h = self.gallery.geom(name)
        click(x + w // 2, y + h // 2)
        key("ctrl+End")

    def test_typing_colours_a_keyword(self):
        self.focus("editor")
        type_text(" whil")
        self.gallery.wait_line(lambda l: l.startswith("event editor token whil "), what="the token typed so far")
        self.assertIn("whil #e6e6e6", self.gallery.events("editor")[-1])
        type_text("e")
        self.gallery.wait_line(lambda l: l == "event editor token while #50c8ff", what="the keyword coloured")
        type_text("s")
        self.gallery.wait_line(lambda l: l == "event editor token whiles #e6e6e6", what="back to the default colour")

    def test_keypad_enter_goes_to_the_delegate_and_inserts_nothing(self):
        self.focus("plaintext")
        type_text("ab")
        self.gallery.wait_line(lambda l: l == "event plaintext text ab", what="the text typed")
        key("KP_Enter")
        self.gallery.wait_line(lambda l: l == "event plaintext enter", what="the delegate told of keypad Enter")
        key("Return")
        self.gallery.wait_line(lambda l: l == "event plaintext text ab\\n", what="a line break from Return")
        texts = [e for e in self.gallery.events("plaintext") if e.startswith("text ")]
        self.assertEqual(texts, ["text a", "text ab", "text ab\\n"])
        self.assertEqual(self.gallery.events("plaintext").count("enter"), 1)

    def test_shift_keypad_enter_ends_editing(self):
        for name in ("plaintext", "editor"):
            self.focus(name)
            self.gallery.wait_line(lambda l: l == "event %s focus 1" % name, what="%s focused" % name)
            key("shift+KP_Enter")
            self.gallery.wait_line(lambda l: l == "event %s focus 0" % name, what="%s gave up the keyboard" % name)
            self.assertNotIn("enter", self.gallery.events(name))
            type_text("q")
            time.sleep(0.3)
            self.assertFalse([e for e in self.gallery.events(name) if e.startswith("text") and "q" in e])

    def test_single_and_double_clicks_reach_the_delegate(self):
        x, y, w, h = self.gallery.geom("plaintext")
        click(x + 40, y + 20)
        self.gallery.wait_line(lambda l: l == "event plaintext click", what="a single click")
        time.sleep(1)
        click(x + 60, y + 20, repeat=2)   # elsewhere: a move to where the mouse is never ends
        self.gallery.wait_line(lambda l: l == "event plaintext double", what="a double click")
        wait_for(lambda: self.gallery.events("plaintext").count("click") == 2, 5, "the first click of the double")


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
