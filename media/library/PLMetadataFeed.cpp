#include "media/library/PLMetadataFeed.h"

#include "media/library/PLFile.h"
#include "platform/metadata/PLMetadataIndex.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/metadata/PLMetadataSeams.h"

#include <cmath>
#include <mutex>

using namespace PLMetadataKeys;

QString PLMetadataFeed::kindForRecord(const QVariantMap& record)
{
    for (const PLFileClass* c : PLFile::registeredFileClasses())
        if (c->allowTypeCheck && c->kindPredicate && !c->kind.isEmpty() && c->kindPredicate->evaluateWithObject(record))
            return c->kind;
    return {};
}

QVariantMap PLMetadataFeed::valuesForLoadedFile(PLFile& file)
{
    const qint64 status = file.status();
    if (file.deleted() || !file.isDiskBased() || file.isDirectory()
        || (status != PLFile::statusLoaded && status != PLFile::statusCached))
        return {};
    QVariantMap values;
    const QString kind = file.kind();
    if (!kind.isEmpty())
        values.insert(kMDItemMirxKind, kind);
    // Only these kinds measure their files; the others keep the default size.
    const qint64 type = file.type();
    const bool measured = type == PLFile::typeMovie || type == PLFile::typeImage || type == PLFile::typeGIF
        || type == PLFile::typePDF;
    if (measured) {
        const QSizeF size = file.size();
        if (size.width() > 0 && size.height() > 0 && std::isfinite(size.width()) && std::isfinite(size.height())) {
            values.insert(kMDItemPixelWidth, size.width());
            values.insert(kMDItemPixelHeight, size.height());
        }
        const double duration = file.durationInSeconds();
        if (duration > 0 && std::isfinite(duration))
            values.insert(kMDItemDurationSeconds, duration);
    }
    const QVariant keywords = file.attributesCopy().value(QStringLiteral("keywords"));
    if (keywords.typeId() == QMetaType::QStringList || keywords.typeId() == QMetaType::QVariantList) {
        QStringList words;
        for (const QVariant& w : keywords.toList())
            if (w.typeId() == QMetaType::QString && !w.toString().isEmpty())
                words.append(w.toString());
        if (!words.isEmpty())
            values.insert(kMDItemKeywords, words);
    }
    return values;
}

void PLMetadataFeed::noteFileLoaded(PLFile& file)
{
    const QVariantMap values = valuesForLoadedFile(file);
    if (values.isEmpty())
        return;
    if (const auto index = PLMetadataIndex::mainIndex())
        index->setValuesForPath(file.filePath(), values);
}

void PLMetadataFeed::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        PLMetadataSeams::kindForRecord.set([](const QVariantMap& record) { return kindForRecord(record); });
    });
}
