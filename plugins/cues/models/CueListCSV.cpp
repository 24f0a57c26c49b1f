/*
 * Carries a cue list to CSV text and back. Export builds one header and one row per cue from the
 * engine's settings, then replaces the file in a single step. Import packs those settings and a
 * set of media callbacks for CueListCSVReader, which returns a CueListCSVImport without touching
 * the cues. Only applyImport changes the list, in an order where data sources and clock settings
 * precede the cues. The media callbacks are the exception to a passive read: they can add clips to
 * the media bin before the user has confirmed anything.
 */
#include "plugins/cues/models/CueListCSV.h"

#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesCanvasLayers.h"
#include "app/services/TheApplication.h"
#include "control/routing/BoolNodeReceiver.h"
#include "media/library/PLFile.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/basics/PLCSVRecords.h"
#include "platform/foundation/PLLog.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

void setError(PLError* out, PLError e)
{
    if (out)
        *out = std::move(e);
}

// Builds one row whose fields must follow the order of the header in textForCues. The column flags
// hold for the whole list, so each row gets the same number of fields, blank ones included. A
// non-null groupValue marks a group: target "/" with that text, the sub-cue count, as its value.
QStringList cueRow(const CueValue& c, const QString& time, bool hasTime, bool trigger, bool enabled, bool locked,
                   const QString* groupValue)
{
    QStringList row;
    if (hasTime)
        row.append(time);
    if (groupValue) {
        row.append(QStringLiteral("/"));
        row.append(*groupValue);
    } else {
        row.append(c.targetName());
        const QVariant v = c.currentTypeValue();
        QString text;
        switch (c.type()) {
        case CueTypes::Float:
        case CueTypes::Index:
        case CueTypes::Bool:
            // A float is formatted as a float to keep its short form: 0.1f gives "0.1", but
            // widened to double it would give "0.10000000149011612".
            text = v.typeId() == QMetaType::Float ? CueListCSVReader::plainDecimalText(v.toFloat()) : CueListCSVReader::plainDecimalText(v.toDouble());
            break;
        default: text = v.toString(); break;
        }
        row.append(text);
    }
    row.append(c.cueName());
    if (trigger) {
        // The source is written only for an enabled receiver; otherwise the field stays blank but
        // still holds its column.
        const auto rx = c.jumpRxr();
        row.append(c.enabledReceiver() && rx ? rx->srcString() : QString());
    }
    if (enabled)
        row.append(c.enabled() ? QStringLiteral("1") : QStringLiteral("0"));
    if (locked)
        row.append(c.locked() ? QStringLiteral("1") : QStringLiteral("0"));
    return row;
}

} // namespace

QString CueListCSV::confirmMessage(const CueListCSVImport& import)
{
    return QStringLiteral("Replace existing cues with %1 cues read from CSV?").arg(import.cueCount());
}

// ---------------------------------------------------------------- export

QByteArray CueListCSV::textForCues(const CuesEngine& engine)
{
    const QList<CuesEngine::CuePtr> cues = engine.cues();
    const std::int64_t mode = engine.timeSignatureMode();
    const double fps = engine.displayFPS();
    const std::int32_t beats = engine.clockBeatsPerMeasure();
    const std::int32_t divisions = engine.clockDivisions();

    // Optional columns depend on the top-level cues alone. Each flag marks a departure from what
    // the reader assumes for a missing column: no trigger, enabled, not locked. That is why the
    // enabled test is inverted, asking for a disabled cue.
    bool trigger = false, enabled = false, locked = false;
    for (const auto& c : cues) {
        trigger = trigger || c->enabledReceiver();
        enabled = enabled || !c->enabled();
        locked = locked || c->locked();
        if (trigger && enabled && locked)
            break;
    }
    QString title;
    switch (mode) {
    case 0: title = QStringLiteral("Index"); break;
    case 1: title = QStringLiteral("Beats %1").arg(beats); break;
    case 2: title = QStringLiteral("Measures %1:%2").arg(beats).arg(divisions); break;
    case 3: title = QStringLiteral("Seconds"); break;
    // The rate is rounded up to a whole one, so 29.97 is written as "SMPTE30", the same rate
    // timeFieldText counts frames with.
    case 4: title = QStringLiteral("SMPTE%1").arg(CueListCSVReader::wholeFrameRate(fps)); break;
    default: break;
    }
    // A mode outside 0 to 4 leaves the title null, which drops the time column from the header and
    // from each row alike.
    const bool hasTime = !title.isNull();
    QList<QStringList> rows;
    QStringList header;
    if (hasTime)
        header.append(title);
    header << QStringLiteral("Target") << QStringLiteral("Value") << QStringLiteral("Title");
    if (trigger)
        header.append(QStringLiteral("Trigger"));
    if (enabled)
        header.append(QStringLiteral("Enabled"));
    if (locked)
        header.append(QStringLiteral("Locked"));
    rows.append(header);
    for (const auto& c : cues) {
        const QString time = hasTime ? CueListCSVReader::timeFieldText(mode, c->startTime(), beats, divisions, fps) : QString();
        if (c->isGroup()) {
            const QList<CuesEngine::CuePtr> subs = c->subCues();
            // Count and rows come from the same copy of the sub-cues, so they agree. The reader
            // relies on that: after "/" with "2" it takes the next two cue rows as the group's
            // own.
            const QString count = QString::number(subs.size());
            rows.append(cueRow(*c, time, hasTime, trigger, enabled, locked, &count));
            for (const auto& sub : subs)
                rows.append(cueRow(*sub, time, hasTime, trigger, enabled, locked, nullptr));
        } else {
            rows.append(cueRow(*c, time, hasTime, trigger, enabled, locked, nullptr));
        }
    }
    return PLCSVRecords::textForComment(engine.pluginName()).toUtf8() + PLCSVRecords::textForRows(rows);
}

bool CueListCSV::writeCuesToTextFileAtPath(const CuesEngine& engine, const QString& path)
{
    if (path.isEmpty() || engine.deleted())
        return false;
    const QByteArray text = textForCues(engine);
    QSaveFile f(TheApplication::expandTilde(path));
    // QSaveFile writes to a temporary file and replaces the target only in commit. A failed open,
    // a short write or a failed commit therefore leaves an existing file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
        PLLog("err: could not init csv writer");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- import

CueListCSVMedia CueListCSV::defaultMedia(const CuesEngine& engine)
{
    CueListCSVMedia m;
    const std::shared_ptr<CuesEngineHost> host = engine.host();
    // Gives back the layer's own spelling, or a null string for no match, which the reader tests
    // for. The captured host stays alive as long as this callback does.
    m.layerNamed = [host](const QString& name) {
        for (const QString& layer : host ? host->cuesLayerNames() : CuesCanvasLayers::layerNames())
            if (CuesEngine::targetNamesMatch(layer, name))
                return layer;
        return QString();
    };
    m.clipPathMatching = [](const QString& path) {
        const auto pages = PLPageController::defaultController();
        if (!pages)
            return QString();
        PLFileArray clips = pages->clipsMatchingFilePath(path);
        // A file that has moved can still match by its name: with no clip at "/old/clip.mov", a
        // clip named "clip.mov" is taken.
        if (clips.isEmpty())
            clips = pages->clipsMatchingClipName(QFileInfo(path).fileName());
        return clips.isEmpty() || !clips.first() ? QString() : clips.first()->filePath();
    };
    m.addToMediaBin = [](const QString& path) {
        const QString expanded = TheApplication::expandTilde(path);
        const auto pages = PLPageController::defaultController();
        const auto page = pages ? pages->firstPage() : nullptr;
        if (!page)
            return QString();
        page->copyFilesAtPaths({expanded}, -1);
        return expanded;
    };
    m.canOpenMedia = [](const QString& path) { return PLFile::canInitWithPath(path); };
    return m;
}

std::optional<CueListCSVImport> CueListCSV::importCuesFromTextFileAtPath(const CuesEngine& engine, const QString& path,
                                                                        PLError* error)
{
    // Returns without setting the error, unlike the failures below.
    if (path.isEmpty() || engine.deleted())
        return std::nullopt;
    const QString expanded = TheApplication::expandTilde(path);
    QFile f(expanded);
    // Only a regular file: a FIFO or device could block the read or never end.
    if (!QFileInfo(expanded).isFile() || !f.open(QIODevice::ReadOnly)) {
        setError(error, PLError(errorDomain(), Unreadable, QStringLiteral("Couldn't open %1.").arg(expanded)));
        return std::nullopt;
    }
    // One byte past the limit is enough for an oversized file to arrive longer than allowed
    // instead of looking complete, without reading all of it.
    const QByteArray data = f.read(PLCSVRecords::Options().maxBytes + 1);
    return importCuesFromData(engine, data, defaultMedia(engine), error);
}

CueListCSVList CueListCSV::listFor(const CuesEngine& engine)
{
    CueListCSVList l;
    l.timeSignatureMode = engine.timeSignatureMode();
    l.displayFPS = engine.displayFPS();
    l.beatsPerMeasure = engine.clockBeatsPerMeasure();
    l.divisions = engine.clockDivisions();
    // The lookup holds the engine weakly and finds nothing once it is gone. shared_from_this needs
    // an engine that is already owned by a shared pointer.
    const std::weak_ptr<const CuesEngine> weak = engine.shared_from_this();
    l.dataSourceNamed = [weak](const QString& name) -> std::optional<QPair<QString, std::int64_t>> {
        const auto e = weak.lock();
        const auto ds = e ? e->findDataSourceMatchingName(name) : nullptr;
        if (!ds)
            return std::nullopt;
        return QPair<QString, std::int64_t>(ds->cueNodeName(), ds->type());
    };
    l.targetKey = &CuesEngine::targetKey;
    return l;
}

std::optional<CueListCSVImport> CueListCSV::importCuesFromData(const CuesEngine& engine, const QByteArray& data,
                                                              const CueListCSVMedia& media, PLError* error)
{
    if (engine.deleted())
        return std::nullopt;
    return CueListCSVReader::read(data, listFor(engine), media, error);
}

// Data sources are made before the cues that name them are loaded, and a name the list already has
// is left alone. A rate, beats or divisions of 0 means the header gave none, so the list keeps its
// own. The mode is passed on regardless, because the reader starts from the list's mode.
void CueListCSV::applyImport(CuesEngine& engine, const CueListCSVImport& import)
{
    if (engine.deleted() || import.cueCount() == 0)
        return;
    for (const auto& [name, type] : import.dataSources)
        if (!engine.findDataSourceWithName(name))
            engine.createDataSourceOfType(type, name);
    if (import.displayFPS != 0)
        engine.setDisplayFPS(import.displayFPS);
    if (import.beatsPerMeasure != 0)
        engine.setClockBeatsPerMeasure(import.beatsPerMeasure);
    if (import.divisions != 0)
        engine.setClockDivisions(import.divisions);
    engine.loadLocalPresetSnapshot({{QStringLiteral("timeSignatureMode"), qint64(import.timeSignatureMode)},
                                    {QStringLiteral("cues"), import.cues}});
    engine.validateCueValues();
    // Starts at the first cue when the cues lie late and close together. Times from 100 to 200
    // give 200 / 3 = 66.7, below 100, so the start is 100; times from 10 to 60 give 20, not below
    // 10, so it is 0.
    engine.setStartTime(import.latestTime / 3 < import.earliestTime ? import.earliestTime : 0);
}

// Only logs, since reading changed no cue that would have to be put back.
void CueListCSV::cancelImport(const CueListCSVImport& import)
{
    PLLog("err: cancel import of %d cues from CSV", import.cueCount());
}
