"""End-to-end cases of the plugin template folders the launched application keeps.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_plugin_templates.py TemplateFolders.test_every_kind_gets_its_user_template_folder_0755
"""
import os
import stat
import sys

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mirx_e2e import AppCase, MirxApp, run_cases, wait_for  # noqa: E402

# The asset names of the 28 creatable plugin kinds: the names of their template folders.
ASSET_NAMES = [
    "Clock Plugin", "Media Bin", "Preview", "Audio Analysis", "LFO", "Two Channel Mixer", "Wiimote",
    "Syphon Output", "QC-based plugins", "Vuo-based plugins", "TouchDesigner-based plugins", "Control Surface",
    "Comm Display", "Step Sequencer", "Sticky", "Movie Recorder", "Video To DMX", "DMX Fixtures", "Data Looper",
    "BlackMagic Output", "Cue List", "HID Input", "Timecode", "OSCQuery Client", "NDI Output", "Video Tracking",
    "OCR", "Scopes",
]


class TemplateFolders(AppCase):
    def test_every_kind_gets_its_user_template_folder_0755(self):
        app = MirxApp()
        env = app.environment()
        support = env.get("MIRX_SUPPORT_DIR") or os.path.join(env["XDG_DATA_HOME"], "Mirx")
        root = os.path.join(support, "Plugin Templates")
        # A strict umask: the folders are 0755 all the same.
        old = os.umask(0o077)
        try:
            self.addCleanup(lambda: app.close(failed=self._failed()))
            app.start()
        finally:
            os.umask(old)
        folders = [root] + [os.path.join(root, name) for name in ASSET_NAMES]
        wait_for(lambda: all(os.path.isdir(f) for f in folders), 20,
                 lambda: "the template folders (missing: %s)" % [f for f in folders if not os.path.isdir(f)])
        modes = {f: stat.S_IMODE(os.stat(f).st_mode) for f in folders}
        self.assertEqual({f: m for f, m in modes.items() if m != 0o755}, {})


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
