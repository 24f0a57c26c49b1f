#pragma once
// A library node's descriptive fields: its path and names, the metadata item it was read from,
// the relink hint, its size and its explicit parent. One lock guards them all, so a reader never
// sees a half-done rename or move; the node decides what a change means (registering a new path
// with the file manager, refusing a parent).
//
// Threads: any. The lock is a leaf: nothing is called while it is held, and a value is copied
// out (a replaced item or parent is released after it is let go).
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>
#include <utility>

class PLFile;
class PLMetadataItem;

class PLFileFields {
public:
    QString filePath() const { return read(filePath_); }
    // Answers the path it had.
    QString exchangeFilePath(const QString& path) { return exchange(filePath_, path); }
    QString fileName() const { return read(fileName_); }
    void setFileName(const QString& name) { exchange(fileName_, name); }
    QString fileType() const { return read(fileType_); }
    void setFileType(const QString& fileType) { exchange(fileType_, fileType); }
    QString fileDescription() const { return read(fileDescription_); }
    void setFileDescription(const QString& description) { exchange(fileDescription_, description); }
    QString extendedFileDescription() const { return read(extendedFileDescription_); }
    void setExtendedFileDescription(const QString& description) { exchange(extendedFileDescription_, description); }
    std::shared_ptr<PLMetadataItem> metaData() const { return read(metaData_); }
    void setMetaData(std::shared_ptr<PLMetadataItem> item) { exchange(metaData_, std::move(item)); }
    QVariant relinkHint() const { return read(relinkHint_); }
    void setRelinkHint(const QVariant& hint) { exchange(relinkHint_, hint); }
    QSizeF size() const { return read(size_); }
    void setSize(const QSizeF& size) { exchange(size_, size); }
    // The parent set on the node; null when none was.
    std::shared_ptr<PLFile> explicitParent() const { return read(parent_); }
    void setExplicitParent(const std::shared_ptr<PLFile>& parent) { exchange(parent_, parent); }

private:
    template <class T> T read(const T& field) const
    {
        std::lock_guard guard(lock_);
        return field;
    }
    // The old value goes back to the caller, which releases it outside the lock.
    template <class T, class U> T exchange(T& field, U&& value)
    {
        std::lock_guard guard(lock_);
        return std::exchange(field, std::forward<U>(value));
    }

    mutable std::mutex lock_;
    QString filePath_;
    QString fileName_;
    QString fileType_;
    QString fileDescription_;
    QString extendedFileDescription_;
    std::shared_ptr<PLMetadataItem> metaData_;
    QVariant relinkHint_;
    QSizeF size_;
    std::shared_ptr<PLFile> parent_;
};
