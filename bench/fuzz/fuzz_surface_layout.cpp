// Feeds arbitrary bytes as a control-surface layout file: JSON, read into what the panel would
// make. Whatever the file holds, every item entry has a tag and a key, the expression snapshots
// are dictionaries paired one for one with their keys, and neither list passes the entry bound.
#include "bench/fuzz/FuzzSupport.h"
#include "plugins/control-surface/models/CSLayoutReader.h"

#include <QJsonDocument>
#include <QJsonParseError>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(fuzz::bytes(data, size), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return 0;
    const CSLayoutPlan plan = CSLayoutReader::read(doc.toVariant().toMap());
    fuzz::check(plan.items.size() <= CSLayoutPlan::kMaxEntries);
    fuzz::check(plan.hasItemArrays || plan.items.isEmpty());
    for (const CSLayoutItemEntry& e : plan.items)
        fuzz::check(!e.tag.isEmpty() && !e.key.isNull());
    fuzz::check(plan.exprSnapshots.size() == plan.exprKeys.size());
    fuzz::check(plan.exprKeys.size() <= CSLayoutPlan::kMaxEntries);
    for (const QVariant& s : plan.exprSnapshots)
        fuzz::check(s.typeId() == QMetaType::QVariantMap);
    return 0;
}
