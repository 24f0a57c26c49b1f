/*
 * Rebuilds one old plugin as a current snapshot. The entry point at the end reads the plugin's
 * kind and title from its "superSnap", writes the common entries and hands the output dictionary
 * to the one function that fits the kind, which adds its own keys. Several of these functions walk
 * the plugin's named components and convert those they recognise. Curves, waveforms and sequences
 * are converted by callbacks from the context, which may be unset; their results are then left out
 * or empty.
 */
#include "project/conversion/ProjConvB7Plugins.h"

#include "project/conversion/ProjConvB7Items.h"

#include "platform/foundation/PLSnapshotValue.h"

#include <QVariantList>

using namespace ProjConvB7Items;

namespace {

const QString kVal = QStringLiteral("val");

// The components that take part: named, "restore" 1, in array order.
QList<std::pair<QString, QVariantMap>> components(const QVariantMap& old)
{
    QList<std::pair<QString, QVariantMap>> out;
    for (const QVariant& c : old.value(QStringLiteral("componentArray")).toList()) {
        const QVariantMap m = c.toMap();
        if (c.typeId() != QMetaType::QVariantMap || m.value(QStringLiteral("componentName")).typeId() != QMetaType::QString)
            continue;
        // A component whose "restore" is missing or unreadable is skipped too, and its user then
        // keeps the defaults.
        if (PLSnapshotValue::integer(m.value(QStringLiteral("restore"))) != 1)
            continue;
        out.append({m.value(QStringLiteral("componentName")).toString(), m});
    }
    return out;
}

// Copies the stored value as it is, with no conversion or type check. An absent source key leaves
// the target without an entry, or with the one it already had.
void copyIfPresent(QVariantMap& to, const QString& toKey, const QVariantMap& from, const QString& fromKey)
{
    if (from.contains(fromKey))
        to.insert(toKey, from.value(fromKey));
}

// Passes nothing through as nothing, so calls can be nested around a conversion that may fail.
std::optional<QVariantMap> withNodeName(std::optional<QVariantMap> curve, const QString& name)
{
    if (curve)
        curve->insert(QStringLiteral("nodeName"), name);
    return curve;
}

// Without the context's callback there is no curve, and the caller leaves its key out.
std::optional<QVariantMap> spline(const QVariant& old, const ProjConvContext& ctx)
{
    if (old.typeId() != QMetaType::QVariantMap || !ctx.convertB7SplineDict)
        return std::nullopt;
    return ctx.convertB7SplineDict(old.toMap());
}

// Starts from fixed settings and lets the old components change them. Jog messages are on by
// default and are switched off only by a jog/scratch component whose button is 0, missing or
// unreadable; with no such component they stay on.
void preview(QVariantMap& out, const QVariantMap& old)
{
    QVariantMap view{
        {QStringLiteral("selectLayerTab"), true},
        {QStringLiteral("sendJogMsgs"), true},
        {QStringLiteral("sendQCFXMouseMsgs"), true},
        {QStringLiteral("sendQCSrcMouseMsgs"), true},
    };
    insertIf(view, QStringLiteral("fpsButtonSnap"), popup(QStringLiteral("10")));
    for (const auto& [name, c] : components(old)) {
        if (name == QStringLiteral("previewed layer"))
            insertIf(view, QStringLiteral("preview"), tapName(c.value(QStringLiteral("lastSelectedName"))));
        else if (name == QStringLiteral("jog/scratch button")
                 && PLSnapshotValue::integer(c.value(QStringLiteral("jogScratchButton"))).value_or(0) == 0)
            view.insert(QStringLiteral("sendJogMsgs"), false);
    }
    out.insert(QStringLiteral("previewView"), view);
}

void mixer(QVariantMap& out, const QVariantMap& old, const ProjConvContext& ctx)
{
    insertIf(out, QStringLiteral("cut"), button(old.value(QStringLiteral("cutNowButton"))));
    insertIf(out, QStringLiteral("fade"), button(old.value(QStringLiteral("fadeNowButton"))));
    // The fade time moves one level down, into "opts", which exists only if the slider converts.
    if (const auto s = slider(old.value(QStringLiteral("fadeTimeSlider"))))
        out.insert(QStringLiteral("opts"), QVariantMap{{QStringLiteral("fadeTimeSlider"), *s}});
    const QVariantMap sources = map(old, "sourceLayers");
    // A missing "sourceLayers" or menu controller gives an empty dictionary here, so tapName sees
    // an invalid value and the side is left out.
    insertIf(out, QStringLiteral("LT"), tapName(map(sources, "leftMenuController").value(QStringLiteral("lastSelectedName"))));
    insertIf(out, QStringLiteral("RT"), tapName(map(sources, "rightMenuController").value(QStringLiteral("lastSelectedName"))));
    for (const auto& [name, c] : components(old)) {
        if (name == QStringLiteral("crossfader")) {
            // This component is itself the slider's dictionary, so it is converted whole rather
            // than by one of its keys.
            insertIf(out, QStringLiteral("x"), slider(c));
        } else if (name == QStringLiteral("Auto-Fade?")) {
            copyIfPresent(out, QStringLiteral("autox"), c, QStringLiteral("autoFadeButton"));
        } else if (name == QStringLiteral("Fade curves")) {
            insertIf(out, QStringLiteral("left"), spline(c.value(QStringLiteral("leftSpline")), ctx));
            insertIf(out, QStringLiteral("right"), spline(c.value(QStringLiteral("rightSpline")), ctx));
        }
    }
}

// Takes each setting as stored and fills in a default for each missing one: a slice with only
// "bqFreq" 400 gives frequency 400, width 150, smoothing 0.1 and the name "tmpName". The gain is
// not read from the slice. A slice that is not a dictionary arrives here as an empty one and
// yields a band made of defaults.
QVariantMap bandFilter(const QVariantMap& slice)
{
    const auto pick = [&](const char* key, const QVariant& fallback) {
        const QVariant v = slice.value(QLatin1String(key));
        return v.isValid() ? v : fallback;
    };
    return {
        {QStringLiteral("width"), pick("bqBandwidth", qint64(150))},
        {QStringLiteral("frequency"), pick("bqFreq", qint64(200))},
        {QStringLiteral("nodeName"), pick("freqText", QStringLiteral("tmpName"))},
        {QStringLiteral("smoothing"), pick("smoothingFactor", 0.1)},
        {QStringLiteral("gain"), 1.0},
    };
}

void audioAnalysis(QVariantMap& out, const QVariantMap& old)
{
    insertIf(out, QStringLiteral("gainSlider"), slider(old.value(QStringLiteral("gainSlider"))));
    out.insert(QStringLiteral("activeChannel"), qint64(0));
    for (const auto& [name, c] : components(old)) {
        if (name == QStringLiteral("input settings")) {
            copyIfPresent(out, QStringLiteral("deviceID"), c, QStringLiteral("inputDeviceName"));
        } else if (name == QStringLiteral("output settings")) {
            // The stored output device counts only while pass-through is on. Otherwise the entry
            // is set to "No Play-Thru", even if a device name is stored. Without this component no
            // output entry is written at all.
            if (flag(c, "passThruAudio"))
                copyIfPresent(out, QStringLiteral("outputDeviceID"), c, QStringLiteral("outputDeviceName"));
            else
                out.insert(QStringLiteral("outputDeviceID"), QStringLiteral("No Play-Thru"));
        } else if (name == QStringLiteral("master on/off")) {
            insertIf(out, QStringLiteral("onOffButton"), button(c));
        } else if (name == QStringLiteral("analysis bands")) {
            // The list is written whenever this component takes part, so missing slices give an
            // empty list rather than no entry.
            QVariantList filters;
            for (const QVariant& s : c.value(QStringLiteral("viewSlices")).toList())
                filters.append(bandFilter(s.toMap()));
            out.insert(QStringLiteral("filtersArray"), filters);
        }
    }
}

void wiiMote(QVariantMap& out, const QVariantMap& old)
{
    insertIf(out, QStringLiteral("detect"), button(old.value(QStringLiteral("detectButton"))));
    QVariantMap chuk, wii;
    // Builds the old and new key names from the axis: for "Pitch", "nunPitchClipHigh" becomes
    // "pitchHigh" in the "chukOptions" and "wiiPitchOffset" becomes "pitchOff" in the
    // "wiiOptions". Both dictionaries are written even when none of the keys exist.
    for (const char* axis : {"Pitch", "Roll", "Yaw"}) {
        const QString a = QString::fromLatin1(axis);
        const QString lower = a.toLower();
        const std::pair<QString, QString> fields[] = {
            {lower + QStringLiteral("High"), a + QStringLiteral("ClipHigh")},
            {lower + QStringLiteral("Low"), a + QStringLiteral("ClipLow")},
            {lower + QStringLiteral("Invert"), a + QStringLiteral("Invert")},
            {lower + QStringLiteral("Off"), a + QStringLiteral("Offset")},
        };
        for (const auto& [to, from] : fields) {
            copyIfPresent(chuk, to, old, QStringLiteral("nun") + from);
            copyIfPresent(wii, to, old, QStringLiteral("wii") + from);
        }
    }
    out.insert(QStringLiteral("chukOptions"), chuk);
    out.insert(QStringLiteral("wiiOptions"), wii);
    if (old.contains(QStringLiteral("leds"))) {
        const QVariantMap leds = map(old, "leds");
        // Packs "led1" to "led4" into the bits 1, 2, 4 and 8: with led1 and led3 at 1 the result
        // is 1 + 4 = 5. The stored values are multiplied in, not tested, so this relies on them
        // being 0 or 1. Missing ones count as 0.
        qint64 led = 0;
        for (int i = 0; i < 4; ++i)
            led |= PLSnapshotValue::integer(leds.value(QStringLiteral("led%1").arg(i + 1))).value_or(0) * (qint64(1) << i);
        out.insert(QStringLiteral("LED"), led);
    }
}

void sticky(QVariantMap& out, const QVariantMap& old)
{
    out.insert(QStringLiteral("isEditable"), true);
    // Reads the first component directly instead of through components(), so its name and
    // "restore" value play no part. The emptiness test must come before first(), which needs a
    // non-empty list.
    const QVariantList comps = old.value(QStringLiteral("componentArray")).toList();
    if (!comps.isEmpty() && comps.first().toMap().contains(QStringLiteral("stickyString")))
        out.insert(QStringLiteral("string"), comps.first().toMap().value(QStringLiteral("stickyString")));
}

// Fills "triggerView" from the grid, the trigger listeners, the layer queue and the page lists,
// then builds the two pop-ups for choosing a layer and a page. The queue and the tabs are each
// used twice, once for the plain lists and once for the pop-up menus.
void mediaBin(QVariantMap& out, const QVariantMap& old)
{
    QVariantMap view;
    const QVariantMap grid = map(old, "gridView");
    // Automatic sizing is switched off only together with a readable column count; without one
    // neither key is written.
    if (const auto cols = PLSnapshotValue::integer(grid.value(QStringLiteral("numberOfColumns")))) {
        view.insert(QStringLiteral("columns"), *cols);
        view.insert(QStringLiteral("autoSize"), false);
    }
    copyIfPresent(view, QStringLiteral("drawReceiverTitles"), grid, QStringLiteral("showShortcutNamesButton"));
    // A non-zero value gives display mode 2, and zero or an unreadable value gives 0; an absent
    // key leaves the mode out.
    if (grid.contains(QStringLiteral("showFileNamesButton")))
        view.insert(QStringLiteral("displayMode"),
                    qint64(PLSnapshotValue::integer(grid.value(QStringLiteral("showFileNamesButton"))).value_or(0) != 0 ? 2 : 0));
    const QVariantMap listeners = map(old, "triggerListenersController");
    if (listeners.contains(QStringLiteral("itemArray"))) {
        QVariantList rows;
        for (const QVariant& item : listeners.value(QStringLiteral("itemArray")).toList()) {
            QVariantMap copy = item.toMap();
            if (item.typeId() != QMetaType::QVariantMap)
                continue;
            // Set on the copy before the conversion, so the receiver's converter sees mode 0
            // whatever was stored. Rows that do not convert drop out and the following ones move
            // up.
            copy.insert(QStringLiteral("triggerMode"), qint64(0));
            if (const auto r = receiver(copy))
                rows.append(*r);
        }
        view.insert(QStringLiteral("triggerRowReceivers"), rows);
    }
    copyIfPresent(view, QStringLiteral("stopOnNoteOff"), listeners, QStringLiteral("ejectOnNoteOffButton"));
    for (const char* key : {"playNextButton", "playPrevButton", "playRandButton"})
        insertIf(view, QLatin1String(key), button(listeners.value(QLatin1String(key))));
    insertIf(view, QStringLiteral("transposeDownReceiver"), receiver(listeners.value(QStringLiteral("rowDownButton"))));
    insertIf(view, QStringLiteral("transposeUpReceiver"), receiver(listeners.value(QStringLiteral("rowUputton"))));
    view.insert(QStringLiteral("autoAddLayers"), true);
    const QVariantMap layerCtl = map(old, "layerController");
    copyIfPresent(view, QStringLiteral("voiceMode"), layerCtl, QStringLiteral("cycleModeButton"));
    const QVariantList queue = layerCtl.value(QStringLiteral("layerQueueArray")).toList();
    QVariantList layers;
    // One entry is added for each queue element, even if it has neither key, so positions in
    // "layersArray" match the old queue.
    for (const QVariant& l : queue) {
        QVariantMap e;
        copyIfPresent(e, QStringLiteral("active"), l.toMap(), QStringLiteral("active"));
        copyIfPresent(e, QStringLiteral("itemName"), l.toMap(), QStringLiteral("layerName"));
        layers.append(e);
    }
    view.insert(QStringLiteral("layersArray"), layers);
    view.insert(QStringLiteral("autoAddPages"), true);

    QVariantList pages;
    const QVariantMap settings = map(old, "pageSettingsDict");
    const QString kVisible = QStringLiteral("PageVisible-");
    // Only pages explicitly stored as not visible are taken here; an entry that reads true or does
    // not read as a bool is skipped. "PageVisible-7" with false gives an inactive page with the ID
    // 7. The map is sorted by text, so page 10 comes before page 2.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        if (!it.key().startsWith(kVisible) || PLSnapshotValue::boolean(it.value()) != false)
            continue;
        pages.append(QVariantMap{{QStringLiteral("active"), it.value()},
                                 {QStringLiteral("uniqueID"), it.key().mid(kVisible.size()).toLongLong()}});
    }
    const QVariantList tabs = map(old, "pageTabsView").value(QStringLiteral("pageTabsArray")).toList();
    // The pages shown as tabs follow the hidden ones, in tab order, and are all active. A tab
    // without "pageId" still gets an entry, only without an ID.
    for (const QVariant& t : tabs) {
        QVariantMap e{{QStringLiteral("active"), true}};
        copyIfPresent(e, QStringLiteral("uniqueID"), t.toMap(), QStringLiteral("pageId"));
        pages.append(e);
    }
    view.insert(QStringLiteral("pagesArray"), pages);
    out.insert(QStringLiteral("triggerView"), view);

    // The layer pop-up: the queue's layer at "nextTriggerRow".
    const qint64 row = PLSnapshotValue::integer(layerCtl.value(QStringLiteral("nextTriggerRow"))).value_or(0);
    // The row is checked against the queue before at() is called, and a missing "nextTriggerRow"
    // counts as 0. A layer at that row without a name makes this value invalid, and then no
    // "layersButton" is written at all.
    const QVariant selectedLayer = row >= 0 && row < queue.size() ? queue.at(row).toMap().value(QStringLiteral("layerName"))
                                                                  : QVariant(QString(QLatin1String("")));
    if (selectedLayer.typeId() == QMetaType::QString) {
        if (auto pop = popup(selectedLayer.toString())) {
            insertIf(*pop, QStringLiteral("moveDownReceiver"), receiver(layerCtl.value(QStringLiteral("nextLayerButton"))));
            insertIf(*pop, QStringLiteral("moveUpReceiver"), receiver(layerCtl.value(QStringLiteral("prevLayerButton"))));
            QVariantList items;
            for (const QVariant& l : queue) {
                const QVariantMap e = l.toMap();
                // The menu lists only the layers that have a "superSnap", as that is where the
                // receiver comes from, so it can be shorter than "layersArray".
                if (!e.contains(QStringLiteral("superSnap")))
                    continue;
                QVariantMap item{{QStringLiteral("title"), e.value(QStringLiteral("layerName"))}};
                insertIf(item, QStringLiteral("receiver"), receiver(e.value(QStringLiteral("superSnap"))));
                items.append(item);
            }
            pop->insert(QStringLiteral("menuItemArray"), items);
            out.insert(QStringLiteral("layersButton"), *pop);
        }
    }

    // The page pop-up: the last tab showing "currentPageId".
    const qint64 current = PLSnapshotValue::integer(old.value(QStringLiteral("currentPageId"))).value_or(-1);
    QVariant selectedPage = QString(QLatin1String(""));
    // The loop runs on after a match, so a later tab with the same ID wins. A matching tab without
    // a title leaves an invalid value, which the type test below turns into no "pagesButton".
    for (const QVariant& t : tabs) {
        const QVariantMap e = t.toMap();
        if (PLSnapshotValue::integer(e.value(QStringLiteral("pageId"))).value_or(-1) == current)
            selectedPage = map(e, "superSnap").value(QStringLiteral("title"));
    }
    if (selectedPage.typeId() == QMetaType::QString) {
        if (auto pop = popup(selectedPage.toString())) {
            insertIf(*pop, QStringLiteral("moveDownReceiver"), receiver(listeners.value(QStringLiteral("nextPageButton"))));
            insertIf(*pop, QStringLiteral("moveUpReceiver"), receiver(listeners.value(QStringLiteral("prevPageButton"))));
            QVariantList items;
            // Built like the layer menu, except that the title is read from inside the
            // "superSnap". One that is not a dictionary still gives an item, but without title
            // text or receiver.
            for (const QVariant& t : tabs) {
                const QVariantMap e = t.toMap();
                if (!e.contains(QStringLiteral("superSnap")))
                    continue;
                QVariantMap item{{QStringLiteral("title"), map(e, "superSnap").value(QStringLiteral("title"))}};
                insertIf(item, QStringLiteral("receiver"), receiver(e.value(QStringLiteral("superSnap"))));
                items.append(item);
            }
            pop->insert(QStringLiteral("menuItemArray"), items);
            out.insert(QStringLiteral("pagesButton"), *pop);
        }
    }
}

// Shared by the oscillator and the step sequencer. The order sets the order of the menu items and,
// when several buttons are at 1, lets the later one win.
const LoopButton kLoopButtons[3] = {
    {"loopModeStopButton", "Once"}, {"loopModeLoopButton", "Loop"}, {"loopModeRLoopButton", "Reversing Loop"}};

// Serves two old kinds. Both take their rate and waveform from the components; they differ in
// where the curve comes from, and only the oscillator has the transport buttons added at the end.
void lfo(QVariantMap& out, const QVariantMap& old, bool oscillator, const ProjConvContext& ctx)
{
    out.insert(QStringLiteral("timeMode"), qint64(1));
    out.insert(QStringLiteral("clockTimeReceiverName"), QStringLiteral("Clock 1"));
    out.insert(QStringLiteral("durationInSeconds"), 1.0);
    out.insert(QStringLiteral("durationInMeasures"), 1.0);
    for (const auto& [name, c] : components(old)) {
        if (name == QStringLiteral("slider settings")) {
            if (auto s = slider(c.value(QStringLiteral("frequencySlider")))) {
                // Squeezes the old range 0 to 1 into the upper half of the new slider: a value of
                // 0.5 becomes 0.75, a minimum of 0 becomes 0.5 and a maximum of 1 stays 1. A
                // missing number is replaced by its fallback before scaling, so all three entries
                // are written. Limits and value must be scaled alike, or the value could fall
                // outside its limits.
                const auto scaled = [&](const char* key, double fallback) {
                    return 0.5 + 0.5 * PLSnapshotValue::number(s->value(QLatin1String(key))).value_or(fallback);
                };
                const double minEnv = scaled("minEnv", 0), maxEnv = scaled("maxEnv", 1), val = scaled("val", 0.5);
                s->insert(QStringLiteral("minEnv"), minEnv);
                s->insert(QStringLiteral("maxEnv"), maxEnv);
                s->insert(kVal, val);
                s->insert(QStringLiteral("sliderMode"), qint64(1));
                out.insert(QStringLiteral("rateSlider"), *s);
            }
        } else if (name == QStringLiteral("wave settings")) {
            std::optional<QVariantMap> curve;
            if (oscillator) {
                // The oscillator's curve is free-form and comes from its own spline, so it gets a
                // fixed name instead of one from the table below.
                curve = withNodeName(spline(c.value(QStringLiteral("theSpline")), ctx), QStringLiteral("Bezier"));
            } else {
                // Maps the old wave number to the new shape number and its name: 0 becomes 5,
                // "Square". Type 3, a missing type and unknown numbers keep the preset shape 3,
                // "Sine"; types 5 and 6 both become "Random".
                const qint64 type = PLSnapshotValue::integer(c.value(QStringLiteral("waveType"))).value_or(3);
                qint64 shape = 3;
                QString shapeName = QStringLiteral("Sine");
                switch (type) {
                case 0: shape = 5; shapeName = QStringLiteral("Square"); break;
                case 1: shape = 2; shapeName = QStringLiteral("Ramp"); break;
                case 2: shape = 6; shapeName = QStringLiteral("Triangle"); break;
                case 4: shape = 4; shapeName = QStringLiteral("Cosine"); break;
                case 5:
                case 6: shape = 7; shapeName = QStringLiteral("Random"); break;
                default: break;
                }
                if (ctx.convertB7WaveformType)
                    curve = withNodeName(ctx.convertB7WaveformType(shape), shapeName);
            }
            // The list holds a single curve. If the conversion gave nothing, the key is left out.
            if (curve)
                out.insert(QStringLiteral("waveformsArray"), QVariantList{*curve});
        }
    }
    // These controls lie at the top level of the old plugin, not in its components, so no
    // "restore" value is consulted for them.
    if (oscillator) {
        insertIf(out, QStringLiteral("reverseButton"), button(old.value(QStringLiteral("flipDirectionButton"))));
        insertIf(out, QStringLiteral("pauseButton"), button(old.value(QStringLiteral("pauseButton"))));
        insertIf(out, QStringLiteral("syncButton"), button(old.value(QStringLiteral("resyncWithClockButton"))));
        insertIf(out, QStringLiteral("loopModeButton"), loopModePopUp(old, kLoopButtons));
    }
}

// Answers an empty dictionary when there is no state, no callback or no result, so callers can
// look up keys in it without a further test.
QVariantMap sequence(const QVariant& state, const ProjConvContext& ctx)
{
    if (state.typeId() != QMetaType::QVariantMap || !ctx.convertB7StepSequencerSnapDict)
        return {};
    return ctx.convertB7StepSequencerSnapDict(state.toMap()).value_or(QVariantMap());
}

void stepSequencer(QVariantMap& out, const QVariantMap& old, const ProjConvContext& ctx)
{
    // Defaults go in first, then the buttons of the old plugin, and last the transport entries of
    // the converted sequence. The order matters: insert() replaces, so the sequence's own entries
    // win wherever both have a key.
    QVariantMap transport{
        {QStringLiteral("desiredClockReceiverName"), QStringLiteral("Clock 1")},
        {QStringLiteral("quantizeButton"), QVariantMap{{kVal, true}}},
    };
    insertIf(transport, QStringLiteral("syncButton"), button(old.value(QStringLiteral("syncButton"))));
    insertIf(transport, QStringLiteral("pauseButton"), button(old.value(QStringLiteral("pauseButton"))));
    insertIf(transport, QStringLiteral("reverseButton"), button(old.value(QStringLiteral("flipDirectionButton"))));
    insertIf(transport, QStringLiteral("clockPickerPUB"), popup(QStringLiteral("Clock 1")));
    insertIf(transport, QStringLiteral("loopModePUB"), loopModePopUp(old, kLoopButtons));
    const QVariantMap seq = sequence(old.value(QStringLiteral("localPreset")), ctx);
    const QVariantMap seqTransport = seq.value(QStringLiteral("transportControls")).toMap();
    for (auto it = seqTransport.cbegin(); it != seqTransport.cend(); ++it)
        transport.insert(it.key(), it.value());
    out.insert(QStringLiteral("transportControls"), transport);
    // Both parts are written even when there is no sequence; this one is then an empty dictionary,
    // while the transport still holds its defaults.
    out.insert(QStringLiteral("sequencerController"), seq.value(QStringLiteral("sequencerController")).toMap());

    QVariantMap lcl = localPreset(old.value(QStringLiteral("localPresetView")));
    convertStoredPresetSnaps(lcl, [&ctx](QVariantMap& snap) {
        // The conversion must run before the removals, while the snapshot still holds its two old
        // parts. The result then goes under "seq" as one dictionary, and any other entries of the
        // snapshot stay.
        const QVariantMap converted = sequence(snap, ctx);
        snap.remove(QStringLiteral("transportControls"));
        snap.remove(QStringLiteral("sequencerController"));
        snap.insert(QStringLiteral("seq"), converted);
    });
    out.insert(QStringLiteral("lclPrsts"), lcl);
}

} // namespace

std::optional<QVariantMap> ProjConvB7Plugins::_convertB7PluginSnapDict(const QVariantMap& plugin, const ProjConvContext& ctx)
{
    const QVariantMap superSnap = map(plugin, "superSnap");
    const QVariant kindValue = superSnap.value(QStringLiteral("name"));
    const QVariant title = superSnap.value(QStringLiteral("windowTitle"));
    // The kind must be a string, but the title only has to exist; it is copied below without a
    // type check. If either fails, there is no plugin to convert and the caller gets nothing.
    if (kindValue.typeId() != QMetaType::QString || !title.isValid())
        return std::nullopt;
    QVariantMap out{{QStringLiteral("RestContent"), true}, {QStringLiteral("RestWin"), true}};
    // Old kind to new kind. "Waveform" and "Oscillator" share a target, so the old name has to be
    // kept for choosing the conversion below.
    static const QHash<QString, QString> kinds{
        {QStringLiteral("PreviewWindow"), QStringLiteral("Preview")},
        {QStringLiteral("TwoChannelMixer"), QStringLiteral("TwoChannelMixer")},
        {QStringLiteral("AudioAnalysis"), QStringLiteral("AudioAnalysisPlugin")},
        {QStringLiteral("WiiMote"), QStringLiteral("WiiMote")},
        {QStringLiteral("Sticky"), QStringLiteral("StickyPlugin")},
        {QStringLiteral("MediaBin"), QStringLiteral("MediaBrowser")},
        {QStringLiteral("Waveform"), QStringLiteral("LFOPlugin")},
        {QStringLiteral("Oscillator"), QStringLiteral("LFOPlugin")},
        {QStringLiteral("StepSequencer"), QStringLiteral("StepSequencer")},
    };
    const QString oldKind = kindValue.toString();
    const auto it = kinds.constFind(oldKind);
    // An unknown kind is not a failure: the result holds the two restore flags but no "kind" or
    // "name", unlike the early return above, which gives nothing.
    if (it == kinds.cend())
        return out;
    out.insert(QStringLiteral("kind"), *it);
    out.insert(QStringLiteral("name"), title);
    // The whole plugin is passed on, not just its "superSnap", since the settings lie beside that.
    // The final else relies on the table: only "StepSequencer" is left by then, so a kind added to
    // the table needs its own branch here, or it would be converted as a step sequencer.
    if (oldKind == QStringLiteral("PreviewWindow"))
        preview(out, plugin);
    else if (oldKind == QStringLiteral("TwoChannelMixer"))
        mixer(out, plugin, ctx);
    else if (oldKind == QStringLiteral("AudioAnalysis"))
        audioAnalysis(out, plugin);
    else if (oldKind == QStringLiteral("WiiMote"))
        wiiMote(out, plugin);
    else if (oldKind == QStringLiteral("Sticky"))
        sticky(out, plugin);
    else if (oldKind == QStringLiteral("MediaBin"))
        mediaBin(out, plugin);
    else if (oldKind == QStringLiteral("Waveform") || oldKind == QStringLiteral("Oscillator"))
        lfo(out, plugin, oldKind == QStringLiteral("Oscillator"), ctx);
    else
        stepSequencer(out, plugin, ctx);
    return out;
}
