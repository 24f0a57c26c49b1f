#pragma once
// The file inspector's two lists of attribute rows (FIChainObject), source and composition: one row
// per storable setting of that controller, made again whenever the inspected files or the
// controllers' attributes change.
//
// Threads: rows are made, refreshed, written back and torn down on main; the lists may be copied
// from any thread. lock_ is a leaf, held only to copy or swap a list.
#include "media/library/FileAttributeDescriptor.h"

#include <QList>

#include <functional>
#include <memory>
#include <mutex>

class FIChainObject;

class FileInspRows {
public:
    using Rows = QList<std::shared_ptr<FIChainObject>>;
    using MakeRow = std::function<std::shared_ptr<FIChainObject>(const std::shared_ptr<FileAttributeDescriptor>& descriptor)>;

    Rows rows(bool source) const;
    // Empties the list; the rows it held, for the caller to tear down once their views went.
    Rows take(bool source);
    // One refreshed row per descriptor that makeRow answers for, in order.
    void build(bool source, const FileAttributeDescriptorList& descriptors, const MakeRow& makeRow);
    // Every row of both lists.
    void writeBackIfNeeded() const;
    void refreshAll() const;
    // Tears every row down and empties both lists.
    void tearDown();

private:
    mutable std::mutex lock_;
    Rows source_;
    Rows composition_;
};
