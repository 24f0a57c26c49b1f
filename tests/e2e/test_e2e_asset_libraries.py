"""End-to-end cases of the asset library files: older "Saved…" files written by plistlib are taken
over at launch (the composition-mode names converted), a file nobody can read is moved aside and
kept, and every library file is written at quit with the user's chains and favourites, which the
next launch keeps. The launch and the quit are the performer's; the files are read back as written.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_asset_libraries.py AssetLibraries.test_older_files_are_taken_over_and_kept
"""
import glob
import os
import plistlib
import shutil
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mirx_e2e  # noqa: E402
from mirx_e2e import AppCase, MirxApp, run_cases, wait_for  # noqa: E402


def support(app):
    return os.path.join(app.data, "Mirx")


def read(path):
    with open(path, "rb") as f:
        return plistlib.load(f)


def names(lib):
    return [(e.get("type"), e.get("name")) for e in lib.get("rawAssets", [])]


class AssetLibraries(AppCase):
    def run_until_quit(self, app, before=None):
        if before:
            before(support(app))
        app.start()
        app.stop()
        self.assertEqual(app.proc.returncode, 0, app.log_text()[-2000:])

    def test_older_files_are_taken_over_and_kept(self):
        chain = {"itemArray": [{"className": "Smooth"}]}

        def older(folder):
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "SavedNumFXChains"), "wb") as f:
                plistlib.dump({"rawAssets": [{"type": 6, "name": "My Chain", "deletable": True, "enabled": True,
                                              "assetSnapDict": chain},
                                             {"type": "6", "name": "Bad Type"},
                                             {"type": 4, "name": "Smooth", "enabled": False}],
                               "favorites": {"Live": ["Smooth", "My Chain"]}}, f)
            with open(os.path.join(folder, "SavedCompModes"), "wb") as f:
                plistlib.dump({"rawAssets": [{"type": 11, "name": "OpenGL- Add", "resourceName": "OpenGL- Add",
                                              "fxDescription": "kept", "deletable": False, "enabled": True}],
                               "favorites": {}}, f)
            with open(os.path.join(folder, "Mirx6VidFXChains"), "wb") as f:
                f.write(b"bplist00 not really")

        first = MirxApp()
        self.addCleanup(lambda: first.close(failed=self._failed()))
        self.run_until_quit(first, older)
        folder = support(first)
        numfx = read(os.path.join(folder, "Mirx6NumFXChains"))
        self.assertIn((6, "My Chain"), names(numfx))
        self.assertNotIn("Bad Type", [n for _, n in names(numfx)], "an entry of the wrong type is skipped")
        self.assertEqual(sum(1 for t, _ in names(numfx) if t == 4), 15)
        self.assertEqual(numfx["favorites"]["Live"], ["Smooth", "My Chain"])
        saved = {e["name"]: e for e in numfx["rawAssets"]}
        self.assertEqual(saved["My Chain"]["assetSnapDict"], chain)
        self.assertFalse(saved["Smooth"]["enabled"])
        modes = read(os.path.join(folder, "Mirx6CompModes"))
        addition = [e for e in modes["rawAssets"] if e.get("name") == "Addition.metal"]
        self.assertEqual(len(addition), 1, names(modes))
        self.assertEqual(addition[0]["fxDescription"], "kept")
        self.assertEqual(addition[0]["resourceName"], "Addition")
        # The unreadable file is kept beside the new one.
        aside = glob.glob(os.path.join(folder, "Mirx6VidFXChains.unreadable-*"))
        self.assertEqual(len(aside), 1)
        with open(aside[0], "rb") as f:
            self.assertEqual(f.read(), b"bplist00 not really")
        self.assertIn("rawAssets", read(os.path.join(folder, "Mirx6VidFXChains")))

        # The next launch keeps the chain and the favourite list (the older files are gone).
        second = MirxApp()
        self.addCleanup(lambda: second.close(failed=self._failed()))

        def carry(to):
            shutil.copytree(folder, to, dirs_exist_ok=True)
            for old in ("SavedNumFXChains", "SavedCompModes"):
                os.remove(os.path.join(to, old))

        self.run_until_quit(second, carry)
        again = read(os.path.join(support(second), "Mirx6NumFXChains"))
        self.assertEqual(again["favorites"]["Live"], ["Smooth", "My Chain"])
        self.assertIn((6, "My Chain"), names(again))


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
