/*
 * Compares and rewrites file attributes by way of copied maps, so a loop is not disturbed when a
 * file changes meanwhile. The reads reduce several files to one answer; the write-back handles one
 * file, with values from a lookup the caller supplies.
 */
#include "browser/inspectors/FileInspFileAttributes.h"

#include "browser/inspectors/FileInspFields.h"

QVariantMap FileInspFileAttributes::agreed(const QList<PLFilePtr>& files)
{
    if (files.isEmpty())
        return {};
    QVariantMap agreed = files.first()->attributesCopy();
    // {a: 1, b: 2} and {a: 1, b: 3} leave {a: 1}. Once nothing is left, the remaining files aren't
    // read.
    for (qsizetype i = 1; i < files.size() && !agreed.isEmpty(); ++i) {
        const QVariantMap other = files.at(i)->attributesCopy();
        for (auto it = agreed.begin(); it != agreed.end();)
            it = other.contains(it.key()) && other.value(it.key()) == it.value() ? std::next(it) : agreed.erase(it);
    }
    return agreed;
}

int FileInspFileAttributes::fxChainState(const QList<PLFilePtr>& files)
{
    int holders = 0;
    bool equal = true;
    QVariant firstChain;
    for (const auto& f : files) {
        const QVariant chain = f->attributesCopy().value(QString::fromLatin1(kFXChainKey));
        if (!chain.isValid())
            continue;
        if (holders++ == 0)
            firstChain = chain;
        else if (chain.toMap() != firstChain.toMap())
            equal = false;
    }
    // No holders is tested first, since an empty list would otherwise come out as On. Equal chains
    // in two of three files give Mixed.
    return holders == 0 ? FileInspFields::Off : holders == files.size() && equal ? FileInspFields::On : FileInspFields::Mixed;
}

void FileInspFileAttributes::writeStoredKeys(const PLFilePtr& file, const std::function<QVariant(const QString& key)>& valueFor)
{
    if (!file || file->isReadOnly())
        return;
    // Only keys already stored are visited, so this adds no new ones.
    for (const auto& key : file->attributesCopy().keys()) {
        const QVariant v = valueFor(key);
        if (v.isValid())
            file->setAttribute(v, key);
    }
}
