/*
 * Keeps weak holders in a locked array and turns them into strong pointers only on a copy, in
 * `live`. Holders whose delegate has gone stay listed until the next `remove`.
 */
#include "media/library/PLFileDelegateList.h"

bool PLFileDelegateList::add(const DelegatePtr& delegate)
{
    // The write lock covers both search and append, so two threads cannot add the same delegate
    // twice.
    auto g = holders_.writeGuard();
    QList<ObjectHolder<PLFileDelegateProtocol>>& list = holders_.array();
    for (const auto& holder : list)
        if (holder.isIdenticalTo(delegate.get()))
            return false;
    ObjectHolder<PLFileDelegateProtocol> holder;
    holder.setZWRObject(delegate);
    list.append(holder);
    return true;
}

void PLFileDelegateList::remove(const PLFileDelegateProtocol* delegate)
{
    auto g = holders_.writeGuard();
    QList<ObjectHolder<PLFileDelegateProtocol>>& list = holders_.array();
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (list.at(i).isEmpty() || (delegate && list.at(i).isIdenticalTo(delegate)))
            list.removeAt(i);
}

QList<PLFileDelegateList::DelegatePtr> PLFileDelegateList::live() const
{
    QList<DelegatePtr> out;
    for (const auto& holder : holders_.lockCreateArrayCopy())
        if (auto delegate = holder.object())
            out.append(delegate);
    return out;
}
