"""End-to-end cases of a show saved with Ctrl+S, quit with Ctrl+Q and opened again: while a movie
plays and nothing else changed the save asks nothing and the quit question tells the truth about
unsaved changes, the workspace window and panel carry the project's name, a change made after the
last preset trigger is offered to the preset before the save, the Media Bin's window comes back
where it was; a project file that is partly unreadable opens with one alert naming what was left
out, and a save onto a full file system names its errno. Set-up (clips, alert answers) and read-back go through the test hooks "testHookProject..." and "testHookMediaBin..."
(shell/TestHooks.h); the saves (Save As by the menu bar and the Save panel), the quits and the window's move are the
performer's keys and clicks.
Run one case: MIRX6=build/Mirx6-test python3 tests/e2e/test_e2e_save_reopen.py SaveReopen.test_save_quit_reopen_keeps_the_show
"""
import json
import os
import plistlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mirx_e2e  # noqa: E402
from mirx_e2e import (AppCase, ScreenWidgets, press_keys, read_plist, run_cases, wait_for, wait_for_plist,  # noqa: E402
                      xdotool)
from test_e2e_media_bin import make_colour_movie  # noqa: E402
from test_e2e_projects import ProjectHooks, ProjectMenus, strings_in  # noqa: E402

QUIT_TITLE = "Hang on a second...."
SAVE_TITLE = "Save Project"


class BinHooks:
    def __init__(self, folder):
        self.state_path = os.path.join(folder, "bin.plist")
        self.commands_path = os.path.join(folder, "bin-commands.jsonl")
        open(self.commands_path, "w").close()

    def defaults(self):
        return {"testHookMediaBinStatePath": self.state_path, "testHookMediaBinCommandsPath": self.commands_path}

    def run(self, **command):
        with open(self.commands_path, "a") as f:
            f.write(json.dumps(command) + "\n")

    def state(self, test=lambda s: True, what="the media bin's state", timeout=30):
        return wait_for_plist(self.state_path, test, what, timeout)


def archived_cycle():
    """A keyed archive whose root dictionary holds itself."""
    root = {"NS.keys": [plistlib.UID(2)], "NS.objects": [plistlib.UID(1)], "$class": plistlib.UID(3)}
    return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": plistlib.UID(1)},
                           "$objects": ["$null", root, "self", {"$classname": "NSDictionary",
                                                                "$classes": ["NSDictionary", "NSObject"]}]},
                          fmt=plistlib.FMT_BINARY)


class SaveReopen(AppCase):

    def folder(self):
        d = tempfile.mkdtemp(prefix="mirx-e2e-save-")
        self.addCleanup(lambda: shutil.rmtree(d, ignore_errors=True))
        return d

    def start(self, folder, args=()):
        project, bin_, screen = ProjectHooks(folder), BinHooks(folder), ScreenWidgets(folder)
        self.menus = ProjectMenus(project, screen)
        defaults = project.defaults(**screen.defaults())
        defaults.update(bin_.defaults())
        app = self.launch(args=list(args), defaults=defaults)
        return app, project, bin_

    def window(self, app, name):
        return wait_for(lambda: app.windows(name)[:1], 20,
                        lambda: "the window %r (windows: %s)" % (name, [w["name"] for w in app.windows()]))[0]

    def test_save_quit_reopen_keeps_the_show(self):
        folder = self.folder()
        movie = make_colour_movie(os.path.join(folder, "red.mov"), "red")
        path = os.path.join(folder, "show.mirx6")
        app, project, bin_ = self.start(folder, args=["--play", self.still("black")])
        bin_.state(lambda s: s.get("name"), "the new project's media bin")
        bin_.run(op="addFiles", paths=[movie])
        bin_.state(lambda s: s.get("clips", [])[:1] == [movie], "the movie as the bin's clip")
        # Set-up: the movie plays on the layer, the project gets its path (the Save panel is the
        # desktop's) and its first preset.
        bin_.run(op="trigger", index=0)
        bin_.state(lambda s: s.get("topLayerFile", {}).get("media") == movie, "the movie playing on the layer")
        s = self.menus.save_as(path)
        self.assertEqual(s["path"], path, s.get("alerts"))
        preset = project.state(lambda s: len(s.get("presets", [])) == 1, "the workspace kept as a preset")["presets"][0]
        self.assertIs(project.run("triggerPreset", name=preset)["lastResult"], True)
        project.state(lambda s: s.get("lastPresetName") == preset and not s.get("restoringPreset"), "the preset triggered")
        # The workspace window and its panel are titled with the project's name.
        self.window(app, "show")
        self.assertEqual(project.now().get("workspaceTitle"), "show")

        # Nothing changed while the movie played: Ctrl+S asks nothing and writes the file, and
        # the quit question ("Nope", the first, answers) claims no unsaved changes. The pauses let
        # the playhead run on past where the preset and the save left it.
        time.sleep(1.5)
        alerts = len(project.now().get("alerts", []))
        inode = os.stat(path).st_ino
        press_keys(self.window(app, "show"), "ctrl+s")
        wait_for(lambda: os.stat(path).st_ino != inode, 20, "Ctrl+S to write the project")
        # A command's state comes after the save; it leaves the answers as they were (the first).
        s = project.run("answerAlerts", answers={})
        self.assertEqual(s["alerts"][alerts:], [], "Ctrl+S with nothing changed")
        time.sleep(1.5)
        press_keys(self.window(app, "show"), "ctrl+q")
        asked = project.state(lambda s: len(s["alerts"]) > alerts, "the quit question")["alerts"][alerts:]
        self.assertEqual(len(asked), 1, asked)
        self.assertTrue(asked[0].startswith(QUIT_TITLE), asked)
        self.assertNotIn("nsaved", asked[0])
        self.assertTrue(app.running())

        # After the trigger, the bin's window moved and sized by the window manager's road.
        bin_window = self.window(app, "Media Bin")
        xdotool("windowsize", "--sync", bin_window["id"], 520, 360)
        xdotool("windowmove", "--sync", bin_window["id"], 610, 140)
        moved = wait_for(lambda: [w for w in app.windows("Media Bin") if (w["w"], w["h"]) == (520, 360)][:1], 10,
                         "the bin's window at its new size")[0]

        # Ctrl+S: the save asks about the change its preset lacks; "Update Preset and Save" keeps it.
        alerts = len(project.now().get("alerts", []))
        inode = os.stat(path).st_ino
        press_keys(self.window(app, "show"), "ctrl+s")
        wait_for(lambda: os.stat(path).st_ino != inode, 20, "Ctrl+S to write the project")
        asked = project.state(lambda s: len(s["alerts"]) > alerts, "the save's question")["alerts"][alerts:]
        self.assertEqual(len(asked), 1, asked)
        self.assertTrue(asked[0].startswith(SAVE_TITLE + ":"), asked)
        saved = plistlib.loads(open(path, "rb").read())
        self.assertIn(movie, set(strings_in(saved["_projPages"])), "the bin's clip in the saved pages")

        # Ctrl+Q right after: the question claims no unsaved changes ("Nope", the first, answers).
        press_keys(self.window(app, "show"), "ctrl+q")
        quit_alerts = project.state(lambda s: any(a.startswith(QUIT_TITLE) for a in s["alerts"][alerts:]),
                                    "the quit question")["alerts"]
        asked = [a for a in quit_alerts[alerts:] if a.startswith(QUIT_TITLE)]
        self.assertEqual(len(asked), 1, asked)
        self.assertNotIn("nsaved", asked[0])
        self.assertTrue(app.running())
        # "Yep" quits through the real menu key.
        project.run("answerAlerts", answers={QUIT_TITLE: 1002})
        press_keys(self.window(app, "show"), "ctrl+q")
        self.assertEqual(app.wait_exit(30), 0, "the exit code of the quit")

        # Reopened: the clip is on the layer and the bin's window is where it was left.
        app, project, bin_ = self.start(self.folder(), args=[path])
        s = project.state(lambda s: s.get("path") == path, "the saved project opened")
        self.assertEqual(s["alerts"], [])
        self.window(app, "show")
        self.assertEqual(s.get("workspaceTitle"), "show")
        bin_.state(lambda s: s.get("clips", [])[:1] == [movie], "the bin's clip again")
        back = wait_for(lambda: [w for w in app.windows("Media Bin") if (w["w"], w["h"]) == (moved["w"], moved["h"])][:1],
                        20, lambda: "the bin's window at %s (windows: %s)" % (moved, app.windows("Media Bin")))[0]
        self.assertEqual((back["x"], back["y"]), (moved["x"], moved["y"]))
        # A termination signal ends the reopened show as cleanly as the menu's quit did.
        app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait_exit(30), 0, "the exit code of SIGTERM after the reopen")

    def test_a_partly_readable_project_opens_with_one_alert_and_a_full_disk_names_its_errno(self):
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("a private tmpfs needs root and unshare")
        folder = self.folder()
        app, project, _ = self.start(folder)
        project.state(lambda s: s.get("pluginKinds"), "the new project")
        project.run("createLayer")
        project.run("createPreset")
        s = project.run("createPreset")
        path = os.path.join(folder, "whole.mirx6")
        s = self.menus.save_as(path)
        self.assertEqual(s["path"], path, s.get("alerts"))
        app.close()

        # Set-up: the file edited by plistlib.
        whole = plistlib.loads(open(path, "rb").read())
        presets = whole["_prsts"]["prsts"]
        self.assertGreaterEqual(len(presets), 2)
        first, second = presets[0]["name"], presets[1]["name"]
        presets[0]["_layersSnapData"] = "no archive"
        presets[1]["_pluginsSnapData"] = archived_cycle()
        presets.append(["not", "a", "preset"])
        whole["_projPages"]["contents"][0]["contents"] = "no clips"
        partly = plistlib.dumps(whole, fmt=plistlib.FMT_XML)

        # The project opens from a small tmpfs that is then filled up: Mirx6 runs in a mount
        # namespace of its own.
        real = mirx_e2e.MIRX6
        full = os.path.join(folder, "full")
        os.makedirs(full)
        source = os.path.join(folder, "partly.mirx6")
        with open(source, "wb") as f:
            f.write(partly)
        wrapper = os.path.join(folder, "mirx6-on-a-full-disk")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nexec unshare -m --propagation private sh -c \'mount -t tmpfs -o size=%dk tmpfs "$0" && '
                    'cp "$1" "$0/show.mirx6" && (head -c 4M /dev/zero > "$0/fill" 2>/dev/null; true) && shift && '
                    'exec "$@"\' %s %s %s "$@"\n' % (len(partly) // 1024 + 64, full, source, real))
        os.chmod(wrapper, 0o755)
        mirx_e2e.MIRX6 = wrapper
        self.addCleanup(lambda: setattr(mirx_e2e, "MIRX6", real))
        shown = os.path.join(full, "show.mirx6")
        app, project, _ = self.start(self.folder(), args=[shown])
        mirx_e2e.MIRX6 = real
        s = project.state(lambda s: s.get("path") == shown and s.get("alerts"), "the partly readable project opened")
        self.assertEqual(len(s["alerts"]), 1, s["alerts"])
        told = s["alerts"][0]
        for part in ('the layers of preset "%s"' % first, 'the plugins of preset "%s"' % second, "preset 3",
                     "the clips of media bin page"):
            self.assertIn(part, told)
        self.assertEqual(s["presets"], [first, second])

        press_keys(self.window(app, "show"), "ctrl+s")
        s = project.state(lambda s: any("Couldn't Save" in a for a in s["alerts"]), "the failed save's alert")
        failed = [a for a in s["alerts"] if "Couldn't Save" in a]
        self.assertEqual(len(failed), 1, failed)
        self.assertIn("No space left on device", failed[0])
        self.assertNotIn("Unknown error", failed[0])


if __name__ == "__main__":
    run_cases(sys.modules[__name__])
