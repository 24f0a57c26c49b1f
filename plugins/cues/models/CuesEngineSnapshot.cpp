/*
 * Turns an engine's state into a map and applies such a map to an engine. Writing goes through the
 * engine's getters; reading fetches values through three small helpers that answer nothing for an
 * unusable entry, so the setter is not called and the engine keeps its value. The order of reading
 * matters: the frame rate comes before the start time, the data sources before the color mode and
 * the cues, and the clock receiver before the switch that follows it.
 */
#include "plugins/cues/models/CuesEngineSnapshot.h"

#include "plugins/cues/models/CuesEngine.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// Nothing for a missing key, a value that does not convert, NaN or infinity. QVariant also
// converts numeric text, so "25" reads as 25.
std::optional<double> number(const QVariantMap& s, const char* key)
{
    const auto it = s.constFind(QLatin1String(key));
    if (it == s.constEnd())
        return std::nullopt;
    bool ok = false;
    const double v = it->toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}
std::optional<qint64> integer(const QVariantMap& s, const char* key)
{
    const auto v = number(s, key);
    // The bound keeps the cast defined and lies below 2^53, up to which a double holds each whole
    // number exactly. A fraction is cut off: 4.7 gives 4.
    if (!v || *v < -9.0e15 || *v > 9.0e15)
        return std::nullopt;
    return qint64(*v);
}
std::optional<bool> flag(const QVariantMap& s, const char* key)
{
    const auto it = s.constFind(QLatin1String(key));
    if (it == s.constEnd() || !it->canConvert<bool>())
        return std::nullopt;
    return it->toBool();
}
// Narrows without wrapping: 5000000000 becomes 1000000, which the setter can then bring into its
// own range.
std::int32_t clampInt(qint64 v) { return std::int32_t(std::clamp<qint64>(v, -1000000, 1000000)); }
} // namespace

QVariantMap CuesEngineSnapshot::write(const CuesEngine& e)
{
    // A deleted engine gives an empty map, which read would take as no change to most settings.
    if (e.deleted())
        return {};
    QVariantMap s;
    QVariantList cues;
    for (const CuesEngine::CuePtr& c : e.cues())
        cues.append(c->createSnapshot());
    s.insert(QStringLiteral("cues"), cues);
    QVariantList sources;
    for (const CuesEngine::DataSourcePtr& ds : e.dataSources())
        sources.append(ds->createSnapshot());
    s.insert(QStringLiteral("cuesDataSources"), sources);
    s.insert(QStringLiteral("timeSignatureMode"), qint64(e.timeSignatureMode()));
    s.insert(QStringLiteral("colorMode"), qint64(e.colorMode()));
    s.insert(QStringLiteral("clipDisplayMode"), qint64(e.clipDisplayMode()));
    s.insert(QStringLiteral("clockBeatsPerMeasure"), qint64(e.clockBeatsPerMeasure()));
    s.insert(QStringLiteral("clockDivisions"), qint64(e.clockDivisions()));
    s.insert(QStringLiteral("preloadMedia"), e.preloadMedia());
    s.insert(QStringLiteral("autoFollowTime"), e.autoFollowTime());
    s.insert(QStringLiteral("slaveToSync"), e.slaveToSync());
    s.insert(QStringLiteral("autoSliderMarks"), e.autoSliderMarks());
    s.insert(QStringLiteral("autoPauseAtCues"), e.autoPauseAtCues());
    s.insert(QStringLiteral("syncOffset"), e.syncOffset());
    s.insert(QStringLiteral("displayFPS"), e.displayFPS());
    s.insert(QStringLiteral("clockBPM"), e.clockBPM());
    s.insert(QStringLiteral("startTime1"), e.startTime());
    s.insert(QStringLiteral("timeDisplayMode"), double(e.timeDisplayMode()));
    s.insert(QStringLiteral("loopMode"), qint64(e.loopMode()));
    if (const auto receiver = e.clockReceiver()) {
        QString desired = receiver->desiredPluginReceiverName();
        // The name asked for wins over the selected title, so a receiver that is wanted but not
        // selected is still stored. If both are empty the key is left out and reading leaves the
        // selection alone.
        if (desired.isEmpty())
            desired = receiver->selectedTitle();
        if (!desired.isEmpty())
            s.insert(QStringLiteral("desiredSyncReceiverName"), desired);
    }
    return s;
}

void CuesEngineSnapshot::read(CuesEngine& e, const QVariantMap& s)
{
    if (auto v = flag(s, "preloadMedia"))
        e.setPreloadMedia(*v);
    if (auto v = number(s, "displayFPS"))
        e.setDisplayFPS(*v);
    // Uses the frame rate applied just above. The old key "startTime" lies one frame before the
    // present meaning: 10 at 25 fps becomes 10.04. With neither key the list starts at one frame,
    // so here a missing key does set a value.
    const double frame = 1.0 / e.displayFPS();
    if (auto v = number(s, "startTime1"))
        e.setStartTime(*v);
    else if (auto old = number(s, "startTime"))
        e.setStartTime(*old + frame);
    else
        e.setStartTime(frame);
    if (auto v = number(s, "syncOffset"))
        e.setSyncOffset(*v);
    // Through the clamping setters: a stored tempo of 0 or 0 beats would stop the timer.
    if (auto v = number(s, "clockBPM"))
        e.setClockBPM(*v);
    if (auto v = integer(s, "clockBeatsPerMeasure"))
        e.setClockBeatsPerMeasure(clampInt(*v));
    if (auto v = integer(s, "clockDivisions"))
        e.setClockDivisions(clampInt(*v));
    if (auto v = integer(s, "timeDisplayMode"))
        e.setTimeDisplayMode(*v);
    if (auto v = flag(s, "autoFollowTime"))
        e.setAutoFollowTime(*v);
    if (auto v = flag(s, "autoSliderMarks"))
        e.setAutoSliderMarks(*v);   // no resort while loading: the load resorts once at its end
    if (auto v = flag(s, "autoPauseAtCues"))
        e.setAutoPauseAtCues(*v);
    if (auto v = integer(s, "clipDisplayMode"))
        e.setClipDisplayMode(clampInt(*v));
    const auto sourcesIt = s.constFind(QStringLiteral("cuesDataSources"));
    // Without a list under this key the present data sources stay; an empty list removes them all.
    if (sourcesIt != s.constEnd() && sourcesIt->typeId() == QMetaType::QVariantList) {
        auto& array = e.cuesDataSourcesArray();
        // The copy holds the old sources after the array is emptied, so each can still be told
        // that it goes.
        const auto old = array.lockCreateArrayCopy();
        array.lockRemoveAllObjects();
        for (const auto& ds : old)
            ds->prepareToBeDeleted();
        for (const QVariant& entry : sourcesIt->toList()) {
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap snap = entry.toMap();
            // The type passed here is only a start; the source's own snapshot is loaded into it
            // next.
            const auto ds = e.createDataSourceOfType(0, snap.value(QStringLiteral("nodeName")).toString());
            if (ds)
                ds->loadSnapshot(snap);
        }
    }
    // Setting the color mode hands it to the data sources in the list at that moment, so it must
    // follow their creation or the new ones would miss it.
    if (auto v = integer(s, "colorMode"))
        e.setColorMode(*v);
    if (auto v = integer(s, "timeSignatureMode"))
        e.setTimeSignatureMode(std::clamp<qint64>(*v, 0, 4));
    const auto cuesIt = s.constFind(QStringLiteral("cues"));
    if (cuesIt != s.constEnd() && cuesIt->typeId() == QMetaType::QVariantList) {
        // The stored cues replace the present ones and are not merged with them. The frame rate is
        // fetched once for cues in the older form, which need it to load.
        e.removeAllCues();
        const double fps = e.displayFPS();
        for (const QVariant& entry : cuesIt->toList()) {
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap snap = entry.toMap();
            const CuesEngine::CuePtr c = CueValue::createAtStartTime(0);
            // The key "startTime1" in the cue's own map tells the present form from the older one.
            if (snap.contains(QStringLiteral("startTime1")))
                c->loadSnapshot(snap);
            else
                c->loadLegacySnapshot(snap, fps);
            e.addCue(c);
            // The data source has the last word on the type of a cue that targets it, whatever the
            // snapshot held. Groups, and cues whose target is no data source, keep the type they
            // loaded.
            if (const auto ds = e.findDataSourceWithName(c->targetName()); ds && !c->isGroup())
                c->justSetType(ds->type());
        }
    }
    const auto receiver = e.clockReceiver();
    if (receiver && s.contains(QStringLiteral("desiredSyncReceiverName"))) {
        const QString name = s.value(QStringLiteral("desiredSyncReceiverName")).toString();
        receiver->setDesiredPluginReceiverName(name);
        receiver->selectItemWithTitle(name, true);
    }
    // Turning this on takes over the source's time at once, so the receiver has to be selected
    // before.
    if (auto v = flag(s, "slaveToSync"))
        e.setSlaveToSync(*v);
    if (auto v = integer(s, "loopMode"))
        e.setLoopMode(*v);
}
