#pragma once
// Start-up hooks for the end-to-end suite (tests/e2e). Only the program's test build (Mirx6-test)
// links them, handed to main through ShellWiring::setEndToEndHooks; the program a performer runs
// has none. Even there they do nothing unless the environment has MIRX_TEST_HOOKS=1.
//
// They set up state the suite needs before a case (a slider's receivers and senders, a plugin, a
// file player's snapshot) and write what no screen shows to files the suite reads back. The
// "…CommandsPath" keys run steps through the application's own controllers: for set-up, not for
// the step a case proves, which goes through the widgets. They take what they do from the user
// defaults the suite writes before launch:
//
//   "testHookTopLayerOpacityItem"  a dictionary of UI-item snapshot keys ("rcvrs", "sndrs", ...)
//                                  laid over the top layer's opacity slider's own snapshot and
//                                  loaded into it, as a project restore would, without output.
//   "testHookTopLayerAudioVolumeItem"  the same for the top layer's audio volume slider.
//   "testHookTopLayerFilePlayer"       the same for the top layer's file player (what it plays,
//                                      its receiver's audio source, its audio stage).
//   "testHookTopLayerISFEffect"        an ISF effect added to the top layer's chain: "path", the
//                                      shader file, and snapshot keys of the effect ("uiBuilder":
//                                      its panel's items with their receivers and senders).
//   "testHookCommDisplay"              a Comm Display plugin made by its kind: "type", the input
//                                      it shows (1 MIDI, 2 OSC, 3 HID), and "path", a file its
//                                      shown text is written to whenever it changes.
//   "testHookPlugin"                   a plugin made by its "kind", the "snapshot" keys laid over
//                                      its own, opened in a window of its own; its snapshot is
//                                      written to "path" (XML property list) whenever it changes.
//   "testHookPluginListStatePath"      a file the plugin list's state is written to (XML property
//                                      list: "names", "kinds", "selected", "plusMenu" titles as
//                                      paths, "undo" and "redo" action names) when it changed.
//   "testHookClockStatePath"           a file the first clock's state is written to (XML property
//                                      list: "name", "measureDuration", "nodes" with the last
//                                      values of its BPM, Running, Time, MeasurePosition, first
//                                      beat and 2-bar nodes, "midiDestinations") when it changed.
//   "testHookLFOStatePath"             a file the first LFO's state is written to (XML property
//                                      list: "name", "addresses" with the last value at each node
//                                      under its name, "time", "nodes" of each output as [x, y,
//                                      kind, uses its control point] in curve order, the editor's
//                                      "plot" area on the screen) when it changed.
//   "testHookHIDCommandsPath"          JSON lines: the HID layer runs over the scripted backend and
//                                      the suite plugs game pads and moves them (TestHooksHID.cpp).
//   "testHookWiiCommandsPath"          JSON lines: the Wii Remote kit runs over the scripted backend
//                                      and the suite plugs remotes and presses their buttons
//                                      (TestHooksWii.cpp); "testHookWiiStatePath" gets the LEDs
//                                      each remote was sent.
//   "testHookClockCommandsPath"        JSON lines as above, for set-up through the clock's BPM field
//                                      and its settings inspector: {"op": "bpm", "value"}, "mode"
//                                      and "link" (see TestHooks.cpp).
//   "testHookMediaBinStatePath"        a file the first media bin's state is written to (XML
//                                      property list: its name, the project's pages, the shown
//                                      page and its clips, the target layer, the top layer's file,
//                                      the bin's data-source nodes) when it changed.
//   "testHookMediaBinCommandsPath"     JSON lines as above, run through the bin's grid, pop-ups
//                                      and pages list: addFiles, trigger, layer, showPage, quantize,
//                                      clock, writeSnapshot and loadSnapshot (see TestHooks.cpp).
//   "testHookMediaBinInspStatePath"    a file the first media bin's trigger rows and its options
//                                      inspector's tab and learning state are written to.
//   "testHookFileBrowserStatePath"     a file the file browser window's state is written to (XML
//                                      property list: shown path and rows, folder table, sidebar
//                                      place, last search, preview title, history) when it changed.
//   "testHookFileBrowserCommandsPath"  JSON lines as above, for set-up: go, the folder the window
//                                      shows (see TestHooks.cpp).
//   "testHookFileInspectorStatePath"   a file the file inspector's state is written to (the
//                                      inspected files, whether it describes them, their attributes).
//   "testHookFileInspectorCommandsPath" JSON lines as above, for set-up: inspectClip (see
//                                      TestHooks.cpp).
//   "testHookShownTextsPath"           a file the texts the visible windows show are written to
//                                      when they changed (XML property list: "texts", each with
//                                      its window, view, whole and drawn text, rectangle, whether
//                                      it fits and what it overlaps; see ui/controls/ShownText.h).
//   "testHookItemInspStatePath"        the top layer's opacity slider as the slider inspector
//                                      shows it (see TestHooksItems.cpp).
//   "testHookOutputModesPath"          the output settings' selected tab, the screens, each mode's
//                                      display list and the canvas's live displays (see
//                                      TestHooksOutputs.cpp).
//   "testHookGroupLayoutStatePath"     the canvas layers' corners and their selection, the show
//                                      handles switch, and the layout editor view's hover text and
//                                      handle points (see TestHooksGroupLayout.cpp).
//   "testHookMixerStatePath"           the top-level layers' opacities and each Two Channel
//                                      Mixer's crossfader and picked layers (see TestHooksMixer.cpp).
//   "testHookMixerListener"            a slider item's receivers and senders, for an item of no
//                                      panel made once a mixer exists (see TestHooksMixer.cpp).
//   "testHookAudioAnalysisStatePath"   each Audio Analysis plugin's name, input, channel,
//                                      play-through, on/off and filters, and where its view's
//                                      handles are on the screen (see TestHooksAudioAnalysis.cpp).
//   "testHookAudioAnalysisListeners"   slider item snapshots (receivers, senders) for items of no
//                                      panel made once a plugin exists (see TestHooksAudioAnalysis.cpp).
//   "testHookCueListStatePath"         each Cue List's time, labels, published values and snapshot;
//   "testHookCueListCommandsPath"      set-up of the first one's cues (see TestHooksCues.cpp).
//   "testHookDMXOutputsStatePath"      the first bytes of every dedicated DMX output.
//   "testHookTipsStatePath"            the starting point's tips: the shown one, their order,
//                                      whether they rotate (see TestHooksTips.cpp).
//   "testHookTrustedCertificatePath"   a PEM certificate the default TLS configuration trusts
//                                      (the version service's test server; see TestHooksTips.cpp).
//   "testHookOSCQueryStatePath"        the own OSCQuery server's state and ports;
//   "testHookOSCQueryCommandsPath"     its nodes and published values (see TestHooksOSCQuery.cpp).
//   "testHookOSCQClientStatePath"      the OSCQuery clients' servers and items;
//   "testHookOSCQClientCommandsPath"   remote servers given by address (see TestHooksOSCQClient.cpp).
//   "testHookStepSequencerStatePath"   each Step Sequencer's time, step, published values and
//   "testHookStepSequencerCommandsPath" tracks; set-up of the first one's (TestHooksSequencing.cpp).
//   "testHookTimecodeStatePath"        each Timecode plugin's source, published values, reference
//   "testHookTimecodeCommandsPath"     times and outputs; set-up of the first one's references
//                                      (see TestHooksTimecode.cpp).
//   "testHookDataLooperStatePath"      each Data Looper's name, tracks (name, mode, samples, last
//                                      time) and the last value at its addresses (see
//                                      TestHooksDataLooper.cpp).
//   "testHookProjectStatePath"         a file the project's state is written to when it changed
//                                      (XML property list: path, title, recent list, layer tree,
//                                      plugins, pages, preset tree, last preset, fade factor, undo
//                                      and redo names, loading and relinking windows, alerts told;
//                                      see TestHooksProject.cpp).
//   "testHookCaptureStatePath"         each capture, window and display input's name, tap, tap
//                                      rate and tap frame size (TestHooksCapture.cpp).
//   "testHookRecorderStatePath"        each movie recorder's status and the counts of its take
//                                      (made, thinned, written, lost; TestHooksRecorder.cpp).
//   "testHookRecorderFrameStepDelayMs" the recorders' frame step waits this long a frame, as on
//                                      a machine too busy to keep up.
//   "testHookWidgetsPath"              a file where each visible window, button, field, tab,
//                                      menu item and list row is on the screen (global rects;
//                                      see TestHooksWidgets.cpp), for xdotool to point at.
//   "testHookProjectCommandsPath"      JSON lines as above, for set-up through the project file
//                                      manager, the preset list and the layer list: saveAs,
//                                      saveRepeatedly, createPreset, triggerPreset, createLayer,
//                                      answerAlerts (the suite saves, opens, reverts, edits layers
//                                      and undoes through the menus, dialogs and rows).
//                                      With either key set, every alert is answered without a
//                                      box (its first button unless the "answerAlerts" command
//                                      said otherwise) and kept in the state.
//
// Main thread, once the layers exist.
class TestHooks {
public:
    // Whether MIRX_TEST_HOOKS=1.
    static bool enabled();
    // Applies the hooks the defaults ask for; nothing when disabled.
    static void applyAtLaunch();

    TestHooks() = delete;
};
