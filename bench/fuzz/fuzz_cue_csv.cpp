// Feeds arbitrary bytes to the cue-list CSV reader: the records, the header's time column, the
// rows' snapshots and the type inferred for new targets, against a list with a few data sources
// and layers. What an import proposes is then made in that list, and the same bytes read again
// must propose nothing new and give the same cues.
#include "bench/fuzz/FuzzSupport.h"
#include "plugins/cues/models/CueListCSVReader.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <cmath>

namespace {

bool validType(qint64 t)
{
    return t == 0 || (t > 0 && t <= 128 && (t & (t - 1)) == 0);
}

void checkCue(const QVariantMap& cue, bool sub)
{
    if (cue.contains("type"))
        fuzz::check(validType(cue.value("type").toLongLong()));
    if (cue.contains("startTime1"))
        fuzz::check(std::isfinite(cue.value("startTime1").toDouble()));
    if (cue.contains("subCues")) {
        fuzz::check(!sub && cue.value("type").toLongLong() == 1);
        for (const QVariant& s : cue.value("subCues").toList())
            checkCue(s.toMap(), true);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QByteArray in = fuzz::bytes(data, size);
    QHash<QString, QPair<QString, std::int64_t>> sources{{"float 1", {"Float 1", 2}}, {"colour", {"Colour", 16}}};
    CueListCSVList list;
    list.timeSignatureMode = 4;
    list.dataSourceNamed = [&](const QString& n) -> std::optional<QPair<QString, std::int64_t>> {
        const auto it = sources.constFind(n.toCaseFolded());
        return it == sources.constEnd() ? std::nullopt : std::optional(*it);
    };
    list.targetKey = [](const QString& n) { return n.toCaseFolded(); };
    CueListCSVMedia media;
    media.layerNamed = [](const QString& n) { return n.toCaseFolded() == "layer 1" ? QStringLiteral("Layer 1") : QString(); };
    media.clipPathMatching = [](const QString& p) { return p == "/a.mov" ? p : QString(); };
    media.addToMediaBin = [](const QString& p) { return p; };
    media.canOpenMedia = [](const QString& p) { return p.endsWith(".mov"); };

    PLError error;
    const auto first = CueListCSVReader::read(in, list, media, &error);
    if (!first) {
        fuzz::check(!error.localizedDescription().isEmpty());
        return 0;
    }
    fuzz::check(first->cueCount() > 0);
    fuzz::check(first->displayFPS == 0 || (first->displayFPS >= 24 && first->displayFPS <= 100) || first->displayFPS == 30);
    fuzz::check(first->beatsPerMeasure >= 0 && first->beatsPerMeasure <= 9 && first->divisions >= 0 && first->divisions <= 9);
    for (const QVariant& c : first->cues)
        checkCue(c.toMap(), false);
    QSet<QString> keys;
    for (const auto& [name, type] : first->dataSources) {
        fuzz::check(validType(type));
        fuzz::check(!keys.contains(name.toCaseFolded()));
        keys.insert(name.toCaseFolded());
        sources.insert(name.toCaseFolded(), {name, type});
    }
    const auto again = CueListCSVReader::read(in, list, media, &error);
    fuzz::check(again && again->dataSources.isEmpty() && again->cueCount() == first->cueCount());
    return 0;
}
