/*
 * Calls row methods only on copies or on a list not yet stored, so none of those calls runs under
 * the lock; the stored lists are only swapped, replaced or cleared whole.
 */
#include "browser/inspectors/FileInspRows.h"

#include "ui/builder/FIChainObject.h"

FileInspRows::Rows FileInspRows::rows(bool source) const
{
    std::lock_guard lock(lock_);
    return source ? source_ : composition_;
}

FileInspRows::Rows FileInspRows::take(bool source)
{
    Rows old;
    std::lock_guard lock(lock_);
    // The swap empties the member in the same locked step, so a second take gets an empty list
    // until build runs again.
    old.swap(source ? source_ : composition_);
    return old;
}

void FileInspRows::build(bool source, const FileAttributeDescriptorList& descriptors, const MakeRow& makeRow)
{
    Rows made;
    for (const auto& d : descriptors)
        if (auto row = makeRow(d)) {
            row->refresh();
            made.append(row);
        }
    std::lock_guard lock(lock_);
    (source ? source_ : composition_) = made;
}

void FileInspRows::writeBackIfNeeded() const
{
    for (const auto& list : {rows(true), rows(false)})
        for (const auto& row : list)
            row->writeAttributeToFileIfNeeded();
}

void FileInspRows::refreshAll() const
{
    for (const auto& list : {rows(true), rows(false)})
        for (const auto& row : list)
            row->refresh();
}

void FileInspRows::tearDown()
{
    for (const auto& list : {rows(true), rows(false)})
        for (const auto& row : list)
            row->prepareToBeDeleted();
    // Cleared only now, after every listed row has been prepared outside the lock.
    std::lock_guard lock(lock_);
    source_.clear();
    composition_.clear();
}
