/*
 * Keeps a node's children behind one atomically published, separately locked array. Until `make`
 * has run there is no array, and the operations here then give an empty result or do nothing.
 * Lookups and filters work from a copy or under the read lock, while reversing and trimming hold
 * the write lock. The three trims differ only in the slots they pick; `takeUnderLock` does the
 * locking and hands the removed children back.
 */
#include "media/library/PLFileContents.h"

#include "media/library/PLFile.h"

#include <algorithm>

PLFileContents::~PLFileContents()
{
    delete array_.exchange(nullptr);
}

void PLFileContents::make()
{
    if (array_.load(std::memory_order_acquire))
        return;
    auto* made = new MutLockArray<FilePtr>();
    MutLockArray<FilePtr>* expected = nullptr;
    // Two threads can both get past the check above. The exchange succeeds only while the pointer
    // is still null, so the loser deletes its own array, which no reader has seen.
    if (!array_.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
        delete made;
}

PLFileContents::FileArray PLFileContents::copy() const
{
    const auto* a = array();
    return a ? a->lockCreateArrayCopy() : FileArray();
}

qint64 PLFileContents::count() const
{
    const auto* a = array();
    return a ? a->lockCount() : 0;
}

PLFileContents::FilePtr PLFileContents::at(qint64 index) const
{
    const auto* a = array();
    return a ? a->lockObjectAtIndex(index) : nullptr;
}

PLFileContents::FileArray PLFileContents::atIndexes(const QList<qint64>& indexes) const
{
    FileArray out;
    auto* a = array();
    if (!a)
        return out;
    // One guard spans the loop, so the indexes all refer to the same state of the list. Null
    // children are skipped, so the answer can be shorter than `indexes`.
    auto g = a->readGuard();
    for (qint64 i : indexes)
        if (FilePtr child = a->objectAtIndex(i))
            out.append(child);
    return out;
}

PLFileContents::FileArray PLFileContents::filtered(const std::function<bool(const FilePtr&)>& predicate) const
{
    FileArray out;
    // Iterating over a copy lets the predicate call into the children with the lock released.
    for (const FilePtr& child : copy())
        if (!predicate || predicate(child))
            out.append(child);
    return out;
}

void PLFileContents::sort(const std::function<bool(const FilePtr&, const FilePtr&)>& lessThan)
{
    auto* a = array();
    if (!a || !lessThan || a->lockCount() == 0)
        return;
    a->lockSortUsing(lessThan);
}

void PLFileContents::reverse()
{
    auto* a = array();
    if (!a)
        return;
    auto g = a->writeGuard();
    std::reverse(a->array().begin(), a->array().end());
}

QString PLFileContents::nextUniqueName(const QString& baseIn) const
{
    const QString base = baseIn.isEmpty() ? QStringLiteral("File") : baseIn;
    qint64 largest = 0;
    if (auto* a = array()) {
        auto g = a->readGuard();
        for (const FilePtr& child : a->array()) {
            if (!child)
                continue;
            const QString name = child->fileName();
            if (!name.startsWith(base))
                continue;
            // A child named exactly the base takes the first number, so the answer never repeats it.
            qsizetype i = base.size();
            while (i < name.size() && name.at(i).isSpace())
                ++i;
            qint64 number = 0;
            int digits = 0;
            // Eighteen digits at most keep `number`, and the 1 added at the end, within qint64.
            // With base "File", "File 3" gives 3 and "Filename" gives 0.
            while (i < name.size() && name.at(i).isDigit() && digits < 18) {
                number = number * 10 + name.at(i).digitValue();
                ++i;
                ++digits;
            }
            if (name == base)
                number = 1;
            largest = std::max(largest, number);
        }
    }
    // Still 0 when no child is named exactly the base or has a positive number after it. With
    // "File" and "File 3" present, largest is 3 and the answer is "File 4".
    if (largest == 0)
        return base;
    return QStringLiteral("%1 %2").arg(base).arg(largest + 1);
}

namespace {
bool isEmptySlot(const PLFileContents::FilePtr& child) { return !child || child->isEmptyFile(); }
} // namespace

PLFileContents::FileArray PLFileContents::takeUnderLock(const std::function<void(QList<FilePtr>&, FileArray&)>& take)
{
    // Declared outside the guard's block, so the removed children outlive the lock.
    FileArray dropped;
    if (auto* a = array()) {
        auto g = a->writeGuard();
        take(a->array(), dropped);
    }
    return dropped;
}

PLFileContents::FileArray PLFileContents::takeAllEmpty()
{
    return takeUnderLock([](QList<FilePtr>& list, FileArray& dropped) {
        // Going backwards, a removal shifts only slots already visited. The dropped children
        // therefore come out last first.
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            if (isEmptySlot(list.at(i)))
                dropped.append(list.takeAt(i));
    });
}

PLFileContents::FileArray PLFileContents::takeTrailingEmpty()
{
    return takeUnderLock([](QList<FilePtr>& list, FileArray& dropped) {
        while (!list.isEmpty() && isEmptySlot(list.last()))
            dropped.append(list.takeLast());
    });
}

PLFileContents::FileArray PLFileContents::takeEmptyRunAt(qint64 index)
{
    return takeUnderLock([index](QList<FilePtr>& list, FileArray& dropped) {
        if (index < 0 || index >= list.size() || !isEmptySlot(list.at(index)))
            return;
        // For [A, empty, empty, empty, B] and index 2, the run widens to 1 through 3, leaving [A,
        // B].
        qsizetype first = index;
        while (first > 0 && isEmptySlot(list.at(first - 1)))
            --first;
        qsizetype last = index;
        while (last + 1 < list.size() && isEmptySlot(list.at(last + 1)))
            ++last;
        for (qsizetype i = last; i >= first; --i)
            dropped.append(list.takeAt(i));
    });
}
