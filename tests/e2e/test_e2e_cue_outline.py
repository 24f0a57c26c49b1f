"""End-to-end cases of the Cue List's outline. A Cue List made from the Plugins tab's plus menu shows
its starter list ("Float 1": 0, 0.25, 0.5, 0.75, 1 at 0, 15, 30, 45, 60 s) in its outline; a value
typed into a cell goes into the list, read back from the list's snapshot (the hook
"testHookCueListStatePath") and from what it publishes at the time between two cues.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_cue_outline.py CueOutline.test_a_value_typed_into_a_cell_goes_into_the_list
"""
import os
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, run_cases, xdotool  # noqa: E402
import test_e2e_cue_list as cue_list  # noqa: E402   (a module, so its cases are not collected here again)

LIST = cue_list.LIST

VALUE_COLUMN = 3


def cue_at(state, start):
    for cue in state["snapshot"].get("cues", []):
        if abs(float(cue.get("startTime1", -1)) - start) < 0.01:
            return cue
    return None


class CueOutline(AppCase):
    # The Cue List cases' steps: launch with the hooks, add a list, pause it, move its time slider.
    start = cue_list.CueList.start
    add_cue_list = cue_list.CueList.add_cue_list
    pause = cue_list.CueList.pause
    put_slider_at = cue_list.CueList.put_slider_at

    outline_rows = cue_list.CueList.outline_rows
    open_outline_cell = cue_list.CueList.open_outline_cell

    def test_a_value_typed_into_a_cell_goes_into_the_list(self):
        self.start()
        self.add_cue_list()
        self.pause()
        rows = self.outline_rows(5)
        second = next(r for r in rows if r["row"] == "1")   # the cue at 15 s, 0.25
        self.assertTrue(second["columns"][VALUE_COLUMN], second)
        self.open_outline_cell(second, VALUE_COLUMN)
        xdotool("key", "ctrl+a")
        xdotool("type", "0.9")
        xdotool("key", "Return")
        state = self.cues.first(lambda c: abs(float((cue_at(c, 15.0) or {}).get("numberValue", -1)) - 0.9) < 1e-4,
                                "the cue at 15 s set to 0.9")
        # The others keep theirs.
        self.assertAlmostEqual(float(cue_at(state, 30.0)["numberValue"]), 0.5, places=4)
        # Between 15 s and 30 s the list now fades from 0.9: at 20 s it publishes 0.9 - 0.4 / 3.
        self.put_slider_at(20.0 / 60.0)
        state = self.cues.first(lambda c: abs(c["time"] - 20.0) < 1.5, "the list at about 20 s")
        want = 0.9 + (0.5 - 0.9) * (state["time"] - 15.0) / 15.0
        self.cues.first(lambda c: abs(c["addresses"].get("/Cue List/Float 1", -1) - want) < 0.01,
                        "/Cue List/Float 1 at %.3f" % want)


if __name__ == "__main__":
    run_cases(sys.modules[__name__])

