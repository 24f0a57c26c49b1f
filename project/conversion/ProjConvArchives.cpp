/*
 * Rewrites a dictionary that is nested as an archive inside another one, by unarchiving it,
 * applying the caller's rule and storing the new archive under the same key.
 */
#include "project/conversion/ProjConvArchives.h"

#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"

void ProjConvArchives::convertArchivedMap(QVariantMap& dict, const QString& key,
                                          const std::function<void(QVariantMap&)>& rule)
{
    const auto it = dict.constFind(key);
    if (it == dict.cend() || it->typeId() != QMetaType::QByteArray)
        return;
    PLError error;
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(it->toByteArray(), &error);
    if (root.typeId() != QMetaType::QVariantMap) {
        PLLog("conversion keeps %s as it is: %s", qPrintable(key),
              root.isValid() ? "not a dictionary" : qPrintable(error.localizedDescription()));
        return;
    }
    // The rule changes a copy, so when archiving fails below, dict still holds the old bytes and
    // not a half-converted entry.
    QVariantMap m = root.toMap();
    rule(m);
    const QByteArray again = PLKeyedArchive::archivedDataWithRootObject(m);
    if (!again.isEmpty())
        dict.insert(key, again);
}

QByteArray ProjConvArchives::archive(const QVariant& root)
{
    return PLKeyedArchive::archivedDataWithRootObject(root);
}
