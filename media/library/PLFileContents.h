#pragma once
// A container node's children in display order: the array (made once, then alive as long as the
// node, since readers on other threads may hold it) and the list operations over it (copies,
// lookups by index, filters, sorting, trimming empty slots, the next free name). The node decides
// when an operation may run (deleted, read-only) and tells its delegates of changes; the tree walks
// over several nodes stay with the node.
//
// Threads: any. The array's lock is a leaf: children are called on copies, or only for their
// name and empty flag under the read lock; removed children are released after it is let go.
#include "platform/basics/MutLockArray.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class PLFile;

class PLFileContents {
public:
    using FilePtr = std::shared_ptr<PLFile>;
    using FileArray = QList<FilePtr>;

    PLFileContents() = default;
    ~PLFileContents();
    PLFileContents(const PLFileContents&) = delete;
    PLFileContents& operator=(const PLFileContents&) = delete;

    // Null for a leaf.
    MutLockArray<FilePtr>* array() const { return array_.load(std::memory_order_acquire); }
    // Makes the array once (any thread; a racing second one is dropped).
    void make();

    // Without an array: empty, 0, null.
    FileArray copy() const;
    qint64 count() const;
    FilePtr at(qint64 index) const;
    FileArray atIndexes(const QList<qint64>& indexes) const;
    // Null predicate: every child.
    FileArray filtered(const std::function<bool(const FilePtr&)>& predicate) const;
    // Nothing without children or an ordering.
    void sort(const std::function<bool(const FilePtr&, const FilePtr&)>& lessThan);
    void reverse();
    // The base (or "File") when no child's name starts with it, else "base N" past the largest
    // number after it (a child named exactly the base counts as 1).
    QString nextUniqueName(const QString& base) const;
    // The trims answer the children they took out, for the caller to release once it has told
    // its delegates. Every null or empty child:
    FileArray takeAllEmpty();
    // The null or empty children at the end:
    FileArray takeTrailingEmpty();
    // The run of null or empty children around `index`; nothing when that slot is out of range or
    // holds a real child.
    FileArray takeEmptyRunAt(qint64 index);

private:
    // Runs `take` on the children under the write lock; it moves what it drops into its second list.
    FileArray takeUnderLock(const std::function<void(QList<FilePtr>&, FileArray&)>& take);

    std::atomic<MutLockArray<FilePtr>*> array_{nullptr};   // owned
};
