#pragma once
// What a control-surface layout (the plugin's "state", a local preset, a JSON layout file) asks
// the panel to make, read without trusting it: pairs of class tag and key from "classArray" and
// "keyArray" (none unless both are arrays; entries that are not strings skipped; uneven arrays
// walked to the shorter, with a warning), the "uiBuilder" dictionary, and the expression snapshots
// paired with "exprKeyArray" the same way. At most kMaxEntries of each. Any thread.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

struct CSLayoutItemEntry {
    QString tag;
    QString key;
};

struct CSLayoutPlan {
    static constexpr qsizetype kMaxEntries = 1024;
    bool hasItemArrays = false;             // false: the panel stays empty
    QList<CSLayoutItemEntry> items;
    std::optional<QVariantMap> uiBuilder;
    QVariantList exprSnapshots;             // dictionaries only
    QStringList exprKeys;                   // index for index with exprSnapshots
};

namespace CSLayoutReader {

CSLayoutPlan read(const QVariantMap& layout);

} // namespace CSLayoutReader
