#include "shell/TestHooks.h"

#include "platform/foundation/NotificationCenter.h"
#include "shell/AppController.h"
#include "shell/TestHooksGroupLayout.h"
#include "shell/TestHooksCrash.h"
#include "shell/TestHooksCues.h"
#include "control/input/M5DMXManager.h"
#include "shell/TestHooksTips.h"
#include "shell/TestHooksOSCQuery.h"
#include "shell/TestHooksOSCQClient.h"
#include "shell/TestHooksSequencing.h"
#include "shell/TestHooksTracking.h"
#include "shell/TestHooksTimecode.h"
#include "shell/TestHooksCapture.h"
#include "shell/TestHooksRecorder.h"
#include "shell/TestHooksHID.h"
#include "shell/TestHooksWii.h"
#include "shell/TestHooksDataLooper.h"
#include "shell/TestHooksMixer.h"
#include "shell/TestHooksAudioAnalysis.h"
#include "shell/TestHooksItems.h"
#include "shell/TestHooksOutputs.h"
#include "shell/TestHooksWidgets.h"
#include "shell/TestHooksProject.h"
#include "shell/TestHooksSupport.h"
#include "shell/TestHooksWorkspace.h"
#include "shell/ShellWiring.h"

#include "app/canvas/Canvas.h"
#include "render/layers/Compositor.h"
#include "browser/files/FileBrowser.h"
#include "browser/files/FileBrowserBrowserController.h"
#include "browser/files/FileBrowserDirectoryController.h"
#include "browser/files/FileBrowserMenuController.h"
#include "browser/files/FileBrowserPreviewController.h"
#include "browser/files/FileBrowserSearchController.h"
#include "browser/files/FileBrowserSidebarController.h"
#include "browser/inspectors/FileInsp.h"
#include "browser/inspectors/FilesTab.h"
#include "browser/MediaBrowser.h"
#include "browser/MediaBrowserTriggerView.h"
#include "browser/inspectors/MediaBrowserInsp.h"
#include "browser/models/MBTriggerReceiver.h"
#include "browser/models/MBTriggerRows.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"
#include "media/library/PLPageController.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "control/input/M5MIDIManager.h"
#include "control/routing/PLNodeReceiver.h"
#include "media/playback/avf/PLAVFPlayerItem.h"
#include "media/players/FilePlayer.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/core/kinds/CommDisplay.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/core/PluginListView.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/ProjPluginsPanel.h"
#include "plugins/core/statesender/MBStateSender.h"
#include "plugins/timing/ClockPlugin.h"
#include "plugins/timing/ClockSettingsController.h"
#include "plugins/timing/ClockSettingsInsp.h"
#include "plugins/timing/LFOPlugin.h"
#include "plugins/timing/views/PLWaveformGLView.h"
#include "render/fx/ISFFXObject.h"
#include "render/layers/CompositeeController.h"
#include "ui/workspace/InspChainManager.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerSrcController.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/ShownText.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/models/PLMenuRep.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QApplication>
#include <QColumnView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const QString kOpacityItemKey = QStringLiteral("testHookTopLayerOpacityItem");
const QString kAudioVolumeItemKey = QStringLiteral("testHookTopLayerAudioVolumeItem");
const QString kFilePlayerKey = QStringLiteral("testHookTopLayerFilePlayer");
const QString kISFEffectKey = QStringLiteral("testHookTopLayerISFEffect");
const QString kCommDisplayKey = QStringLiteral("testHookCommDisplay");
const QString kPluginKey = QStringLiteral("testHookPlugin");
const QString kStateSenderKey = QStringLiteral("testHookStateSender");
const QString kPluginListStatePathKey = QStringLiteral("testHookPluginListStatePath");
const QString kClockStatePathKey = QStringLiteral("testHookClockStatePath");
const QString kClockCommandsPathKey = QStringLiteral("testHookClockCommandsPath");
const QString kLFOStatePathKey = QStringLiteral("testHookLFOStatePath");
const QString kShownTextsPathKey = QStringLiteral("testHookShownTextsPath");

std::shared_ptr<Layer> topLayer()
{
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas || !canvas->layerArray())
        return nullptr;
    const auto nodes = canvas->layerArray()->lockCreateArrayCopy();
    return nodes.isEmpty() ? nullptr : std::dynamic_pointer_cast<Layer>(nodes.first());
}

} // namespace

bool TestHooks::enabled()
{
    return qgetenv("MIRX_TEST_HOOKS") == "1";
}

namespace {

// Lays the keys the defaults give over the item's own snapshot and loads it without output.
template <class Item>
void loadOver(const QString& key, const std::shared_ptr<Item>& item, const char* what)
{
    const QVariant wanted = UserDefaults::standardUserDefaults().objectForKey(key);
    if (wanted.typeId() != QMetaType::QVariantMap)
        return;
    if (!item) {
        PLLog("err: test hook: no top layer %s for \"%s\"", what, qPrintable(key));
        return;
    }
    QVariantMap snapshot = item->createSnapshot();
    const QVariantMap over = wanted.toMap();
    // A file player's "currentSource" belongs to the file it shows now (the --play file, when its
    // load was quicker than launch); laid under another file it would reset that file's player.
    if (over.contains(QStringLiteral("path")))
        snapshot.remove(QStringLiteral("currentSource"));
    for (auto it = over.cbegin(); it != over.cend(); ++it)
        snapshot.insert(it.key(), it.value());
    if constexpr (requires { item->loadSnapshot(snapshot, false); })
        item->loadSnapshot(snapshot, false);
    else
        item->loadSnapshot(snapshot);
    PLLog("test hook: top layer %s loaded %lld keys", what, static_cast<long long>(over.size()));
}

// An ISF effect from the file "path" on the top layer, its snapshot keys ("uiBuilder": the
// panel's items with their receivers and senders) laid over its own.
void addISFEffect(const std::shared_ptr<Layer>& layer)
{
    const QVariant wanted = UserDefaults::standardUserDefaults().objectForKey(kISFEffectKey);
    if (wanted.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap over = wanted.toMap();
    const auto fx = layer ? layer->fxController() : nullptr;
    const auto chain = fx ? fx->chain() : nullptr;
    const auto effect = chain ? ISFFXObject::createWithFile(over.value(QStringLiteral("path")).toString(), layer->layerSize())
                              : nullptr;
    if (!effect) {
        PLLog("err: test hook: no ISF effect on the top layer for \"%s\"", qPrintable(kISFEffectKey));
        return;
    }
    QVariantMap snapshot = effect->createSnapshot();
    for (auto it = over.cbegin(); it != over.cend(); ++it)
        if (it.key() != QStringLiteral("path"))
            snapshot.insert(it.key(), it.value());
    effect->loadSnapshot(snapshot);
    chain->addObject(effect);
    PLLog("test hook: top layer ISF effect loaded %lld keys", static_cast<long long>(over.size()));
}

// A plugin of the kind, made through the plugin list when there is one (it then holds it).
std::shared_ptr<PLPlugin> makePluginOfKind(const QString& kind)
{
    if (const auto list = ProjPlugins::mainInstance())
        return list->createPluginOfClassName(kind);
    const PLPluginFactory factory = SafePluginClassFromPluginClassName(kind);
    return factory ? factory() : nullptr;
}

// Writes what `read` gives of the plugin to `path` whenever it changed; holds the plugin until
// the application quits (and tears it down then when no list holds it).
void writeWhileRunning(const std::shared_ptr<PLPlugin>& plugin, const QString& path,
                       std::function<QByteArray(PLPlugin&)> read)
{
    auto* app = QCoreApplication::instance();
    auto* timer = new QTimer(app);
    auto held = std::make_shared<std::shared_ptr<PLPlugin>>(plugin);
    auto last = std::make_shared<QByteArray>();
    QObject::connect(timer, &QTimer::timeout, timer, [path, held, last, read] {
        if (!*held)
            return;
        const QByteArray bytes = read(**held);
        if (bytes == *last)
            return;
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
            *last = bytes;
    });
    QObject::connect(app, &QCoreApplication::aboutToQuit, timer, [timer, held] {
        timer->stop();
        if (*held && !ProjPlugins::mainInstance())
            (*held)->prepareToBeDeleted();
        held->reset();
    });
    timer->start(200);
}

// A Comm Display showing the "type" the defaults give; the text it shows is written to "path".
void watchCommDisplay()
{
    const QVariant wanted = UserDefaults::standardUserDefaults().objectForKey(kCommDisplayKey);
    if (wanted.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap over = wanted.toMap();
    const QString path = over.value(QStringLiteral("path")).toString();
    const auto display = std::dynamic_pointer_cast<CommDisplay>(makePluginOfKind(QString::fromLatin1(CommDisplay::kClassName)));
    if (!display || path.isEmpty()) {
        PLLog("err: test hook: no comm display for \"%s\"", qPrintable(kCommDisplayKey));
        return;
    }
    const int type = over.value(QStringLiteral("type")).toInt();
    display->typePopUpButton()->selectItemAtIndex(type, true);
    writeWhileRunning(display, path, [](PLPlugin& plugin) {
        QPlainTextEdit* field = static_cast<CommDisplay&>(plugin).contentsField();
        return field ? field->toPlainText().toUtf8() : QByteArray();
    });
    PLLog("test hook: comm display \"%s\" shows type %d", qPrintable(display->pluginName()), type);
}

// A plugin of the "kind" with the "snapshot" keys laid over its own, in a window of its own; its
// snapshot is written to "path" (XML property list).
void watchPlugin()
{
    const QVariant wanted = UserDefaults::standardUserDefaults().objectForKey(kPluginKey);
    if (wanted.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap over = wanted.toMap();
    const QString kind = over.value(QStringLiteral("kind")).toString();
    const QString path = over.value(QStringLiteral("path")).toString();
    const auto plugin = makePluginOfKind(kind);
    if (!plugin || path.isEmpty()) {
        PLLog("err: test hook: no plugin of kind \"%s\" for \"%s\"", qPrintable(kind), qPrintable(kPluginKey));
        return;
    }
    QVariantMap snapshot = plugin->createSnapshot();
    const QVariantMap keys = over.value(QStringLiteral("snapshot")).toMap();
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        snapshot.insert(it.key(), it.value());
    plugin->loadSnapshot(snapshot);
    plugin->openInNewWindow();
    writeWhileRunning(plugin, path,
                      [](PLPlugin& p) { return PLPropertyList::write(p.createSnapshot(), PLPropertyListFormat::XML); });
    PLLog("test hook: plugin \"%s\" of kind %s loaded %lld keys", qPrintable(plugin->pluginName()), qPrintable(kind),
          static_cast<long long>(keys.size()));
}

// "testHookStateSender": {"snapshot": a media-bin state sender's snapshot, "resetToDefault": bool,
// "receivers": [source addresses], "states": [clip states]}. A state sender loads the snapshot
// (and takes its output's built-in templates when asked), then sends those states for receivers of
// those sources every half second, as a media bin refreshing its pads would.
void sendClipStates()
{
    const QVariant wanted = UserDefaults::standardUserDefaults().objectForKey(kStateSenderKey);
    if (wanted.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap over = wanted.toMap();
    const auto sender = MBStateSender::create();
    sender->loadSnapshot(over.value(QStringLiteral("snapshot")).toMap());
    if (over.value(QStringLiteral("resetToDefault")).toBool())
        sender->resetToDefault();
    QList<std::shared_ptr<PLNodeReceiver>> receivers;
    for (const QVariant& src : over.value(QStringLiteral("receivers")).toList())
        receivers.append(PLNodeReceiver::createWithSrc(src.toString(), false));
    QList<qint64> states;
    for (const QVariant& state : over.value(QStringLiteral("states")).toList())
        states.append(state.toLongLong());
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [sender, receivers, states] { sender->updateReceivers(receivers, states); });
    timer->start(500);
    PLLog("test hook: state sender with %lld templates", static_cast<long long>(sender->templatesArray().lockCount()));
}

// ---- The plugin list, driven through its own table and menus.

PluginListView* pluginListView()
{
    const auto workspace = WorkspaceInspector::mainInstance();
    auto* panel = workspace ? dynamic_cast<ProjPluginsPanel*>(workspace->tabList(WorkspaceInspector::PluginsTab).get()) : nullptr;
    return panel ? dynamic_cast<PluginListView*>(panel->listView()) : nullptr;
}

void menuTitles(const QMenu* menu, const QString& prefix, QStringList& out)
{
    for (QAction* a : menu ? menu->actions() : QList<QAction*>()) {
        if (a->isSeparator())
            continue;
        const QString path = prefix + a->text();
        out.append(path);
        menuTitles(a->menu(), path + QLatin1Char('/'), out);
    }
}

QVariantMap pluginListState()
{
    QVariantMap state;
    const auto list = ProjPlugins::mainInstance();
    PluginListView* view = pluginListView();
    if (!list || !view)
        return state;
    QVariantList names, kinds, selected;
    for (const auto& plugin : list->plugins()) {
        names.append(plugin->pluginName());
        kinds.append(plugin->pluginClassName());
    }
    for (const auto& plugin : list->selectedPlugins())
        selected.append(plugin->pluginName());
    QStringList plus;
    menuTitles(view->plusMenu(), QString(), plus);
    PLUndoManager* undo = list->undoManager();
    state.insert(QStringLiteral("names"), names);
    state.insert(QStringLiteral("kinds"), kinds);
    state.insert(QStringLiteral("selected"), selected);
    state.insert(QStringLiteral("plusMenu"), plus);
    state.insert(QStringLiteral("undo"), undo ? undo->undoActionName() : QString());
    state.insert(QStringLiteral("redo"), undo ? undo->redoActionName() : QString());
    return state;
}

// The first clock as its nodes publish it, and what it sends MIDI clock to.
QVariantMap clockState()
{
    QVariantMap state;
    const auto clock = ClockPlugin::firstClockPluginInstance();
    if (!clock || !clock->clockDS())
        return state;
    const QString name = clock->pluginName();
    const auto space = OSCAddressSpace::mainAddressSpace();
    const auto nodeValue = [&](const QString& leaf) -> QVariant {
        const auto node = space->findNodeForAddress(QStringLiteral("/%1/%2").arg(name, leaf));
        const auto value = node ? node->lastReceivedValue() : nullptr;
        return value ? QVariant(double(value->calculateFloatValue())) : QVariant();
    };
    QVariantMap nodes;
    for (const char* leaf : {"BPM", "Running", "Time", "MeasurePosition", "Beats/Beat01", "Bars/02 Bars"})
        if (const QVariant v = nodeValue(QString::fromLatin1(leaf)); v.isValid())
            nodes.insert(QString::fromLatin1(leaf), v);
    QVariantList destinations, sources;
    if (const auto& midi = M5MIDIManager::mainManager()) {
        for (const auto& dest : midi->destArray().lockCreateArrayCopy())
            destinations.append(dest->name());
        for (const auto& src : midi->sourceArray().lockCreateArrayCopy())
            sources.append(src->name());
    }
    const auto& engine = clock->clockDS();
    state.insert(QStringLiteral("name"), name);
    state.insert(QStringLiteral("measureDuration"), engine->measureDuration());
    state.insert(QStringLiteral("mode"), qlonglong(engine->mode()));
    state.insert(QStringLiteral("running"), engine->clockRunning());
    state.insert(QStringLiteral("measuresElapsed"), engine->measuresElapsed());
    state.insert(QStringLiteral("measurePosition"), engine->measurePosition());
    state.insert(QStringLiteral("linkEnabled"), engine->abletonLinkEnabled());
    state.insert(QStringLiteral("linkPeers"), engine->abletonLinkNumPeers());
    state.insert(QStringLiteral("midiSources"), sources);
    state.insert(QStringLiteral("nodes"), nodes);
    state.insert(QStringLiteral("midiDestinations"), destinations);
    return state;
}

// The first LFO: its name, the last value at each node under its name in the address space, its
// transport's position and its editor's plot area on the screen (x, y, w, h; y down).
QVariantMap lfoState()
{
    QVariantMap state;
    const QList<LFOPlugin::Ptr> live = LFOPlugin::liveLFOPlugins();
    if (live.isEmpty())
        return state;
    const auto& lfo = live.first();
    const QString name = lfo->pluginName();
    QVariantMap addresses;
    if (const auto root = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1").arg(name)))
        for (const auto& child : root->nodeContents().lockCreateArrayCopy()) {
            const auto value = child->lastReceivedValue();
            addresses.insert(child->fullName(), value ? QVariant(double(value->calculateFloatValue())) : QVariant(QStringLiteral("none")));
        }
    state.insert(QStringLiteral("name"), name);
    state.insert(QStringLiteral("addresses"), addresses);
    QStringList outputs;
    QVariantMap nodes;
    for (const auto& w : lfo->waveforms()) {
        outputs.append(w->nodeName());
        QVariantList points;
        for (const auto& node : w->pointsArray().lockCreateArrayCopy())
            if (node && !node->deleted())
                points.append(QVariant(QVariantList{node->x(), node->y(), node->waveformType(), node->useControlPoint()}));
        nodes.insert(w->nodeName(), points);
    }
    state.insert(QStringLiteral("outputs"), outputs);
    state.insert(QStringLiteral("nodes"), nodes);
    if (const auto presets = lfo->localPresetItem())
        state.insert(QStringLiteral("presets"), qint64(presets->presets().size()));
    state.insert(QStringLiteral("time"), lfo->transportControls() ? lfo->transportControls()->normalizedTime() : -1.0);
    if (const PLWaveformGLView* view = lfo->waveformView(); view && view->isVisible()) {
        const QRectF plot = view->plotArea();   // y up, in the view
        const QPoint topLeft = view->mapToGlobal(QPoint(int(plot.x()), int(view->height() - plot.y() - plot.height())));
        state.insert(QStringLiteral("plot"), QVariantList{topLeft.x(), topLeft.y(), plot.width(), plot.height()});
    }
    return state;
}

// {"op": "bpm", "value"} types into the BPM field; {"op": "mode", "value", "source"} picks the mode
// of that tag in the inspector's mode menu, then the source (when given) in its device menu;
// {"op": "link", "on"} sets its Ableton Link button.
void runClockCommand(const QJsonObject& command)
{
    const auto clock = ClockPlugin::firstClockPluginInstance();
    if (!clock)
        return;
    const QString op = command.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("bpm") && clock->bpmTextField()) {
        clock->bpmTextField()->setDoubleValue(command.value(QStringLiteral("value")).toDouble());
        clock->setClockWithBPM(clock->bpmTextField()->doubleValue());
        return;
    }
    const auto insp = ClockSettingsController::settingsInspector();
    if (!insp)
        return;
    ClockSettingsController::inspectThisObject(clock->clockSettingsController());
    if (op == QLatin1String("mode") && insp->modeButton()) {
        const auto modes = insp->modeButton()->buttonMenuRep();
        const qint64 tag = command.value(QStringLiteral("value")).toInteger(-1);
        for (qint64 i = 0; modes && i < modes->numberOfItems(); ++i)
            if (modes->itemAtIndex(i)->tag() == tag) {
                insp->modeButton()->selectItemAtIndex(i, false);
                insp->clockModeMenuUsed();
            }
        insp->refreshModeUI();
        const QString source = command.value(QStringLiteral("source")).toString();
        if (!source.isEmpty() && insp->devicePUB()->indexOfItemWithTitle(source) != PLPopUpButton::NotFound) {
            insp->devicePUB()->selectItemWithTitle(source, false);
            insp->deviceMenuUsed();
        }
    } else if (op == QLatin1String("link") && insp->abletonLinkButton()) {
        insp->refreshModeUI();
        insp->abletonLinkButton()->setBoolValue(command.value(QStringLiteral("on")).toBool(true), false);
        insp->abletonLinkButtonUsed();
    }
}


// ---- The media bin: "testHookMediaBinStatePath" gets the first bin's state (XML property list:
// "bins" names, "pages" of the project, "name", "shownPage", "clips" as media paths, "layer" the
// target layer, "pagesButton" its chosen title, "topLayerFile" the top layer's file and its media
// path, "nodes" the addresses of the bin's data sources) when it changed. "testHookMediaBinCommandsPath"
// runs JSON lines: {"op": "addFiles", "paths"} into the shown page; {"op": "trigger", "index"};
// {"op": "layer", "name"} through the layers pop-up; {"op": "showPage", "name"} through the pages
// pop-up;
// {"op": "writeSnapshot", "path"} and {"op": "loadSnapshot", "path"} (XML property lists).
// Also "rowStates" the rows' state codes, "cells" the shown cells' centres on the screen,
// "quantization" the pop-up's title, "clockRunning" and "starts": each file a layer settled on,
// with where the first clock's last division tick fell in its beat ("tickPhase" 0...1 of
// "beatDuration" seconds), the seconds from that tick to the layer's report ("sinceTick") and
// the canvas's "frameDuration"; {"op": "quantize", "title"} through the quantisation pop-up and
// {"op": "clock", "running"} through the first clock's play/pause button.

const QString kMediaBinStatePathKey = QStringLiteral("testHookMediaBinStatePath");
const QString kMediaBinCommandsPathKey = QStringLiteral("testHookMediaBinCommandsPath");

// The clip starts, taken on main as the layers report them.
QVariantList& mediaBinStarts()
{
    static QVariantList starts;
    return starts;
}

void recordMediaBinStart(const void* poster)
{
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas || !canvas->layerArray())
        return;
    std::shared_ptr<Layer> layer;
    for (const auto& node : canvas->layerArray()->lockCreateArrayCopy())
        if (node.get() == poster)
            layer = std::dynamic_pointer_cast<Layer>(node);
    const auto player = layer && layer->srcController() ? layer->srcController()->filePlayer() : nullptr;
    const auto file = player ? player->settledFile() : nullptr;
    if (!file)
        return;
    QVariantMap start{{QStringLiteral("layer"), layer->layerName()}, {QStringLiteral("media"), file->mediaFilePath()},
                      {QStringLiteral("frameDuration"), 1.0 / double(Canvas::canvasDefaultFPS())}};
    const auto clock = ClockPlugin::firstClockPluginInstance();
    if (const auto engine = clock ? clock->clockDS() : nullptr) {
        // The clock's last step to a new division is the tick that fired its beat (and so the
        // quantised start); the layer reports the file once it has loaded it.
        const double beat = engine->measureDuration() / double(std::max(1, engine->beatsPerMeasure()));
        const double tick = engine->lastBeatTime();
        const double beats = (tick - engine->measureStartTime()) / beat;
        start.insert(QStringLiteral("beatDuration"), beat);
        start.insert(QStringLiteral("tickPhase"), beats - std::floor(beats));
        start.insert(QStringLiteral("sinceTick"), engine->timeSinceStart() - tick);
        start.insert(QStringLiteral("running"), engine->clockRunning());
    }
    mediaBinStarts().append(start);
}

std::shared_ptr<MediaBrowserTriggerViewModel> mediaBinModel(const std::shared_ptr<MediaBrowser>& bin)
{
    return bin && bin->triggerView() ? bin->triggerView()->model() : nullptr;
}

QVariantMap mediaBinState()
{
    QVariantMap state;
    state.insert(QStringLiteral("bins"), MediaBrowser::mediaBrowsersNamesArray());
    QStringList pages;
    if (const auto list = PLPageController::defaultController())
        for (const PLFilePtr& page : list->contents())
            if (page)
                pages.append(page->fileName());
    state.insert(QStringLiteral("pages"), pages);
    const auto bins = MediaBrowser::liveMediaBrowsers();
    const auto bin = bins.isEmpty() ? nullptr : bins.first();
    const auto model = mediaBinModel(bin);
    if (!bin || !model)
        return state;
    state.insert(QStringLiteral("name"), bin->pluginName());
    if (const PLFilePtr shown = model->currentDirectoryFile())
        state.insert(QStringLiteral("shownPage"), shown->fileName());
    QStringList clips;
    for (const PLFilePtr& clip : model->sortedFilterArrayCopy())
        clips.append(clip ? clip->mediaFilePath() : QString());
    state.insert(QStringLiteral("clips"), clips);
    state.insert(QStringLiteral("layer"), model->currentLayerName());
    state.insert(QStringLiteral("presetLoading"), model->presetLoading());
    state.insert(QStringLiteral("visible"), model->hasVisibleView());
    if (const auto pop = model->layerPopUpButton())
        state.insert(QStringLiteral("layerTitles"), pop->leafTitles());
    if (const auto rows = model->rows()) {
        QStringList sources;
        for (const auto& row : rows->triggerRowReceivers())
            if (row)
                sources.append(row->enabled() ? row->srcString() : QString());
        state.insert(QStringLiteral("rows"), sources);
    }
    if (const auto pop = model->pagesPopUpButton())
        state.insert(QStringLiteral("pagesButton"), pop->titleOfSelectedItem());
    if (const auto layer = topLayer(); layer && layer->srcController() && layer->srcController()->filePlayer())
        if (const auto file = layer->srcController()->filePlayer()->settledFile())
            state.insert(QStringLiteral("topLayerFile"), QVariantMap{{QStringLiteral("path"), file->filePath()},
                                                                     {QStringLiteral("media"), file->mediaFilePath()}});
    QStringList nodes;
    const auto space = OSCAddressSpace::mainAddressSpace();
    const QString component = MBTriggerRows::nodeComponentForPluginName(bin->pluginName());
    for (const char* leaf : {"Triggered Index", "Normalized Triggered Index"})
        if (const QString address = QStringLiteral("/%1/%2").arg(component, QString::fromLatin1(leaf));
            space && space->findNodeForAddress(address))
            nodes.append(address);
    state.insert(QStringLiteral("nodes"), nodes);
    if (const auto rows = model->rows()) {
        QVariantList codes;
        for (const qint64 code : rows->currentReceiverStates())
            codes.append(code);
        state.insert(QStringLiteral("rowStates"), codes);
    }
    if (MediaBrowserTriggerView* view = bin->triggerView(); view && view->isVisible()) {
        const auto layout = view->currentLayout();
        QVariantList cells;
        for (int i = 0; i < clips.size(); ++i) {
            const QPoint at = view->mapToGlobal(MediaBrowserTriggerView::cellRect(i, layout).center().toPoint());
            cells.append(QVariant(QVariantList{at.x(), at.y()}));
        }
        state.insert(QStringLiteral("cells"), cells);
    }
    if (const auto pop = model->quantizationPopUpButton())
        state.insert(QStringLiteral("quantization"), pop->titleOfSelectedItem());
    if (const auto clock = ClockPlugin::firstClockPluginInstance(); clock && clock->clockDS())
        state.insert(QStringLiteral("clockRunning"), clock->clockDS()->clockRunning());
    state.insert(QStringLiteral("starts"), mediaBinStarts());
    return state;
}

void runMediaBinCommand(const QJsonObject& command)
{
    const auto bins = MediaBrowser::liveMediaBrowsers();
    const auto bin = bins.isEmpty() ? nullptr : bins.first();
    const auto model = mediaBinModel(bin);
    if (!bin || !model)
        return;
    const QString op = command.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("addFiles")) {
        QStringList paths;
        for (const QJsonValue& v : command.value(QStringLiteral("paths")).toArray())
            paths.append(v.toString());
        if (const PLFilePtr page = model->currentDirectoryFile())
            page->copyFilesAtPaths(paths, -1);
    } else if (op == QLatin1String("trigger")) {
        model->triggerFileAtIndex(qint32(command.value(QStringLiteral("index")).toInt(-1)), true);
    } else if (op == QLatin1String("layer")) {
        if (const auto pop = model->layerPopUpButton())
            pop->selectItemWithTitle(command.value(QStringLiteral("name")).toString(), true);
    } else if (op == QLatin1String("showPage")) {
        if (const auto pop = model->pagesPopUpButton())
            pop->selectItemWithTitle(command.value(QStringLiteral("name")).toString(), true);
    } else if (op == QLatin1String("writeSnapshot")) {
        const QString path = command.value(QStringLiteral("path")).toString();
        const QByteArray bytes = PLPropertyList::write(bin->createSnapshot(), PLPropertyListFormat::XML);
        QSaveFile out(path);
        if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            PLLog("test hook: the media bin's snapshot could not be written");
    } else if (op == QLatin1String("loadSnapshot")) {
        const QVariant read = PLPropertyList::readFile(command.value(QStringLiteral("path")).toString());
        if (read.typeId() == QMetaType::QVariantMap)
            bin->loadSnapshot(read.toMap());
    } else if (op == QLatin1String("quantize")) {
        if (const auto pop = model->quantizationPopUpButton())
            pop->selectItemWithTitle(command.value(QStringLiteral("title")).toString(), true);
    } else if (op == QLatin1String("clock")) {
        const auto clock = ClockPlugin::firstClockPluginInstance();
        if (PLButton* button = clock ? clock->playPauseButton() : nullptr) {
            button->setBoolValue(command.value(QStringLiteral("running")).toBool(true), false);
            clock->playPauseButtonUsed();
        }
    }
}

void driveMediaBin()
{
    if (UserDefaults::standardUserDefaults().objectForKey(kMediaBinStatePathKey).toString().isEmpty())
        return;
    // For the process's life, as the hook's timer; synchronous, so the clock is read as the layer
    // reports (on main).
    static const PLObserverToken starts(NotificationCenter::defaultCenter().addObserver(
        LayerTriggerNotification, nullptr, [](const PLNotification& n) {
            if (isMainThread())
                recordMediaBinStart(n.object);
        }));
    driveStateAndCommands(kMediaBinStatePathKey, kMediaBinCommandsPathKey, mediaBinState, runMediaBinCommand);
}

// ---- The file inspector. "testHookFileInspectorStatePath" gets its state (XML property list:
// "inspected" the number of inspected files, "describes", "attributes" the first inspected file's
// number and string attributes) when it changed.
// "testHookFileInspectorCommandsPath" runs JSON lines, for set-up: {"op": "inspectClip", "index"}
// the first bin's clip through the Files tab.

const QString kFileInspectorStatePathKey = QStringLiteral("testHookFileInspectorStatePath");
const QString kFileInspectorCommandsPathKey = QStringLiteral("testHookFileInspectorCommandsPath");

QVariantMap fileInspectorState()
{
    const auto inspector = FileInspector::mainInstance();
    const auto files = inspector->inspectedFilesCopy();
    QVariantMap attributes;
    if (!files.isEmpty())
        for (const auto& [key, value] : files.first()->attributesCopy().asKeyValueRange())
            if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::QString || value.typeId() == QMetaType::LongLong
                || value.typeId() == QMetaType::Int)
                attributes.insert(key, value);
    return {{QStringLiteral("inspected"), qint64(files.size())},
            {QStringLiteral("describes"), inspector->describesInspectedFiles()},
            {QStringLiteral("attributes"), attributes}};
}

void runFileInspectorCommand(const QJsonObject& command)
{
    const QString op = command.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("inspectClip")) {
        const auto bins = MediaBrowser::liveMediaBrowsers();
        const auto model = mediaBinModel(bins.isEmpty() ? nullptr : bins.first());
        const auto clips = model ? model->sortedFilterArrayCopy() : PLFileArray();
        const int index = command.value(QStringLiteral("index")).toInt(-1);
        if (const auto tab = ProjFiles::mainInstance(); tab && index >= 0 && index < clips.size())
            tab->inspectTheseFiles({clips.at(index)});
        InspectorChainManager::refreshInspectorsNow();
    }
}

// ---- The media bin's options inspector: "testHookMediaBinInspStatePath" gets the first bin's
// trigger rows ("rows": their addresses, "enabled", "layers"), whether the inspector shows that bin
// ("inspected"), its tab ("tab") and its learning state ("learning", "range", "continuous").

const QString kMediaBinInspStatePathKey = QStringLiteral("testHookMediaBinInspStatePath");

QVariantMap mediaBinInspState()
{
    QVariantMap state;
    const auto bins = MediaBrowser::liveMediaBrowsers();
    const auto model = mediaBinModel(bins.isEmpty() ? nullptr : bins.first());
    const auto insp = MediaBrowserInspector::registerInstance();
    if (!model || !model->rows())
        return state;
    QStringList rows, layers;
    QVariantList enabled;
    for (const auto& row : model->rows()->triggerRowReceivers()) {
        rows.append(row->srcString());
        enabled.append(row->enabled());
        layers.append(row->layerName());
    }
    state.insert(QStringLiteral("rows"), rows);
    state.insert(QStringLiteral("enabled"), enabled);
    state.insert(QStringLiteral("layers"), layers);
    state.insert(QStringLiteral("inspected"), insp->inspectedBin() == model);
    state.insert(QStringLiteral("tab"), insp->selectedTab());
    auto& items = insp->itemController();
    state.insert(QStringLiteral("learning"), items.detectSwitchOn());
    state.insert(QStringLiteral("range"), items.detectingRange());
    state.insert(QStringLiteral("continuous"), items.detectingCont());
    return state;
}

// ---- The file browser window. "testHookFileBrowserStatePath": a file its state is written to (XML
// property list: "visible", "currentPath", "baseName", "rows" the names of the browser's first
// column, "folderTable" the folder table's names and "itemCount" its label, "sidebar" the
// selected place's title, "searchPath" and "searchText" of the last search, "preview" the
// drawer's title, "history" the number of recorded folders, "popUp" the path pop-up's titles)
// when it changed. "testHookFileBrowserCommandsPath" runs JSON lines, for set-up only (the suite
// drives the window's own buttons, field and sidebar): {"op": "go", "path"} as a click on the
// sidebar place of that path, else as a path shown by the browser.

const QString kFileBrowserStatePathKey = QStringLiteral("testHookFileBrowserStatePath");
const QString kFileBrowserCommandsPathKey = QStringLiteral("testHookFileBrowserCommandsPath");

QVariantMap fileBrowserState()
{
    QVariantMap state;
    FileBrowser* window = FileBrowser::existingInstance();
    state.insert(QStringLiteral("visible"), window && window->isVisible());
    if (!window)
        return state;
    const auto browser = window->browserController();
    state.insert(QStringLiteral("currentPath"), browser->currentPath());
    if (const PLFilePtr base = browser->baseFile())
        state.insert(QStringLiteral("baseName"), base->fileName());
    QStringList rows;
    if (QAbstractItemModel* model = window->browserView()->model())
        for (int r = 0; r < model->rowCount(); ++r)
            rows.append(model->data(model->index(r, 0)).toString());
    state.insert(QStringLiteral("rows"), rows);
    QStringList table;
    const auto folder = window->directoryController();
    for (qint64 r = 0; r < folder->numberOfRows(); ++r)
        table.append(folder->objectValue(QStringLiteral("fileName"), r).toString());
    state.insert(QStringLiteral("folderTable"), table);
    if (QLabel* label = folder->bottomTextLabel())
        state.insert(QStringLiteral("itemCount"), label->text());
    const auto sidebar = window->sidebarController();
    const int selected = sidebar->selectedRow();
    const auto places = sidebar->locationsArray();
    if (selected >= 0 && selected < places.size())
        state.insert(QStringLiteral("sidebar"), places.at(selected).value(QStringLiteral("title")));
    const auto search = window->searchController();
    state.insert(QStringLiteral("searchPath"), search->lastSearchPath());
    state.insert(QStringLiteral("searchText"), window->searchField()->text());
    state.insert(QStringLiteral("preview"), window->previewController()->shown().title);
    state.insert(QStringLiteral("history"), qint64(window->menuController()->historyArray().size()));
    QStringList popUp;
    for (int i = 0; i < window->pathPopUp()->count(); ++i)
        popUp.append(window->pathPopUp()->itemText(i));
    state.insert(QStringLiteral("popUp"), popUp);
    return state;
}

void runFileBrowserCommand(const QJsonObject& command)
{
    FileBrowser* window = FileBrowser::existingInstance();
    if (!window || command.value(QStringLiteral("op")).toString() != QLatin1String("go"))
        return;
    const QString path = command.value(QStringLiteral("path")).toString();
    const auto sidebar = window->sidebarController();
    const auto places = sidebar->locationsArray();
    for (int i = 0; i < places.size(); ++i)
        if (places.at(i).value(QStringLiteral("path")).toString() == path && sidebar->shouldSelectRow(i)) {
            sidebar->selectRow(i);
            return;
        }
    window->browserController()->loadFileWithPath(path);
}
} // namespace

void TestHooks::applyAtLaunch()
{
    if (!enabled())
        return;
    const auto layer = topLayer();
    const auto comp = layer ? layer->compController() : nullptr;
    loadOver(kOpacityItemKey, comp ? comp->alphaItem() : nullptr, "opacity slider");
    const auto src = layer ? layer->srcController() : nullptr;
    const auto player = src ? src->filePlayer() : nullptr;
    loadOver(kFilePlayerKey, player, "file player");
    const auto audio = player ? player->audioController() : nullptr;
    loadOver(kAudioVolumeItemKey, audio ? audio->volumeSlider() : nullptr, "audio volume slider");
    addISFEffect(layer);
    // The plugins these make must outlive the launch's new project, made by the delayed launch:
    // they wait for it.
    auto* afterLaunch = new QTimer(QCoreApplication::instance());
    QObject::connect(afterLaunch, &QTimer::timeout, afterLaunch, [afterLaunch] {
        const AppController* controller = AppController::mainInstance();
        if (controller && !controller->finishedLaunching())
            return;
        afterLaunch->stop();
        afterLaunch->deleteLater();
        watchCommDisplay();
        watchPlugin();
    });
    afterLaunch->start(20);
    sendClipStates();
    driveStateAndCommands(kPluginListStatePathKey, QString(), pluginListState, [](const QJsonObject&) {});
    driveStateAndCommands(kClockStatePathKey, kClockCommandsPathKey, clockState, runClockCommand);
    driveStateAndCommands(kLFOStatePathKey, QString(), lfoState, [](const QJsonObject&) {});
    driveMediaBin();
    driveStateAndCommands(kMediaBinInspStatePathKey, QString(), mediaBinInspState, [](const QJsonObject&) {});
    driveStateAndCommands(kFileBrowserStatePathKey, kFileBrowserCommandsPathKey, fileBrowserState, runFileBrowserCommand);
    driveStateAndCommands(kFileInspectorStatePathKey, kFileInspectorCommandsPathKey, fileInspectorState, runFileInspectorCommand);
    // Read only: how many frames each playing movie has handed to the display, oldest first.
    driveStateAndCommands(QStringLiteral("testHookMovieFramesPath"), QString(),
                          [] {
                              QVariantList counts;
                              for (const int n : PLAVFPlayerItem::framesHandedOutByLiveItems())
                                  counts.append(n);
                              return QVariantMap{{QStringLiteral("framesHandedOut"), counts}};
                          },
                          [](const QJsonObject&) {});
    // Read only: what the main canvas's last pass did (the roads it took for its recipes).
    driveStateAndCommands(QStringLiteral("testHookCanvasPassPath"), QString(),
                          [] {
                              Canvas* canvas = Canvas::mainCanvas();
                              const auto compositor =
                                  canvas ? std::dynamic_pointer_cast<Compositor>(canvas->compositor()) : nullptr;
                              if (!compositor)
                                  return QVariantMap();
                              const Compositor::PassSummary pass = compositor->lastPassSummary();
                              QVariantList recipes;
                              for (const QStringList& steps : pass.recipes)
                                  recipes.append(steps);
                              return QVariantMap{{QStringLiteral("recipes"), recipes},
                                                 {QStringLiteral("cpuBlends"), pass.cpuBlends},
                                                 {QStringLiteral("copies"), pass.copies},
                                                 {QStringLiteral("shownPictures"), pass.shownPictures}};
                          },
                          [](const QJsonObject&) {});
    driveStateAndCommands(kShownTextsPathKey, QString(),
                          [] { return QVariantMap{{QStringLiteral("texts"), ShownText::report(QApplication::topLevelWidgets())}}; },
                          [](const QJsonObject&) {});
    // "testHookDMXOutputsStatePath": the first 160 channel bytes of each dedicated DMX output
    // (a default video-to-DMX image takes 144), as the next send pass sends them.
    driveStateAndCommands(QStringLiteral("testHookDMXOutputsStatePath"), QString(),
                          [] {
                              QVariantList outs;
                              for (const auto& port : M5DMXManager::mainManager()->dedicatedOutputs().lockCreateArrayCopy()) {
                                  QVariantList bytes;
                                  for (int i = 0; i < 160; ++i)
                                      bytes.append(int(port->channels()[i].load()));
                                  outs.append(QVariant(bytes));
                              }
                              return QVariantMap{{QStringLiteral("outputs"), outs}};
                          },
                          [](const QJsonObject&) {});
    TestHooksProject::applyAtLaunch();
    TestHooksItems::applyAtLaunch();
    TestHooksGroupLayout::applyAtLaunch();
    TestHooksMixer::applyAtLaunch();
    TestHooksAudioAnalysis::applyAtLaunch();
    TestHooksCues::applyAtLaunch();
    TestHooksOSCQuery::applyAtLaunch();
    TestHooksOSCQClient::applyAtLaunch();
    TestHooksSequencing::applyAtLaunch();
    TestHooksTimecode::applyAtLaunch();
    TestHooksHID::applyAtLaunch();
    TestHooksWii::applyAtLaunch();
    TestHooksCapture::applyAtLaunch();
    TestHooksRecorder::applyAtLaunch();
    TestHooksDataLooper::applyAtLaunch();
    TestHooksWidgets::applyAtLaunch();
    TestHooksOutputs::applyAtLaunch();
    TestHooksTips::applyAtLaunch();
    TestHooksTracking::applyAtLaunch();
    TestHooksCrash::applyAtLaunch();
}

namespace {
// Only the test build links this file: it hands main its hooks before main runs.
[[maybe_unused]] const bool registered = (ShellWiring::setEndToEndHooks([] {
    TestHooks::applyAtLaunch();
    TestHooksWorkspace::applyAtLaunch();
}), true);
} // namespace
