/*
 * Carries track samples to and from the in-app pasteboard as one packed byte array, so whatever
 * read() gets back must pass the type, size and content checks before it counts.
 */
#include "plugins/sequencing/DataLooperClipboard.h"

#include "ui/controls/additions/PLPasteboard.h"

namespace DataLooperClipboard {

void store(const DataLooperTrackValues& vals)
{
    const QByteArray data = DataLooperTrackValue::dataFromTrackValues(vals);
    if (!data.isEmpty())
        PLPasteboard::storeObject(data, QString::fromLatin1(kKey), PLPasteboardCopypasta);
}

bool read(DataLooperTrackValues* out)
{
    const QVariant v = PLPasteboard::objectForKey(QString::fromLatin1(kKey), PLPasteboardCopypasta);
    if (v.typeId() != QMetaType::QByteArray)
        return false;
    const QByteArray data = v.toByteArray();
    if (data.size() < qsizetype(DataLooperTrackValue::kRecordSize))
        return false;
    DataLooperTrackValues vals = DataLooperTrackValue::trackValuesFromData(data);
    SortTimedValuesByTime(vals);
    if (vals.empty())
        return false;
    // A null out turns the call into a test for pasteable samples.
    if (out)
        *out = std::move(vals);
    return true;
}

} // namespace DataLooperClipboard
