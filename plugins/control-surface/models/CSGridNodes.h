#pragma once
// The per-cell nodes of a grid item: one node "<send address>/<col>,<row>" per cell, rows outer
// and columns inner, typed as numbers, made below the item's send node and removed again.
//
// Threads: any. The list has its own leaf lock; the address space is changed outside it.
#include "plugins/control-surface/models/CSItemNodes.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>

#include <mutex>

class CSGridNodes {
public:
    static QString cellAddress(const QString& sendAddress, int col, int row)
    {
        return QStringLiteral("%1/%2,%3").arg(sendAddress).arg(col).arg(row);
    }

    QList<OSCNode::Ptr> nodes() const
    {
        std::lock_guard g(lock_);
        QList<OSCNode::Ptr> out;
        out.reserve(nodes_.size());
        for (const auto& w : nodes_)
            if (auto n = w.lock())
                out.append(n);
        return out;
    }
    // The live cells, as nodes() gives them, with their full addresses: those are kept until any
    // node anywhere is added, renamed, moved or removed, so a publish takes one lock, not one per cell.
    struct Live {
        QList<OSCNode::Ptr> nodes;
        QStringList addresses;
    };
    Live live() const
    {
        const std::uint64_t gen = OSCNode::structureGeneration();
        Live out;
        {
            std::lock_guard g(lock_);
            out.nodes.reserve(nodes_.size());
            for (const auto& w : nodes_)
                if (auto n = w.lock())
                    out.nodes.append(n);
            if (addressesGen_ == gen && addresses_.size() == out.nodes.size()) {
                out.addresses = addresses_;
                return out;
            }
        }
        out.addresses.reserve(out.nodes.size());
        for (const auto& n : out.nodes)
            out.addresses.append(n->fullName());
        if (OSCNode::structureGeneration() == gen) {
            std::lock_guard g(lock_);
            addresses_ = out.addresses;
            addressesGen_ = gen;
        }
        return out;
    }
    // The old cells go; with a send node, one new node per cell of `counts`.
    void rebuild(const CSItemNodes& owner, const OSCNode::Ptr& send, const QSize& counts)
    {
        clear(owner);
        if (!send)
            return;
        const QString base = send->fullName();
        QList<std::weak_ptr<OSCNode>> made;
        for (int r = 0; r < counts.height(); ++r)
            for (int c = 0; c < counts.width(); ++c)
                made.append(owner.findOrCreateNode(cellAddress(base, c, r), CSNodeNumber));
        std::lock_guard g(lock_);
        nodes_ = made;
        addressesGen_ = kNoGen;
    }
    void clear(const CSItemNodes& owner)
    {
        QList<std::weak_ptr<OSCNode>> old;
        {
            std::lock_guard g(lock_);
            old.swap(nodes_);
            addressesGen_ = kNoGen;
        }
        for (const auto& w : old)
            if (const auto n = w.lock())
                owner.removeNode(n);
    }

private:
    static constexpr std::uint64_t kNoGen = ~std::uint64_t(0);
    mutable std::mutex lock_;   // a leaf
    QList<std::weak_ptr<OSCNode>> nodes_;
    mutable std::uint64_t addressesGen_ = kNoGen;
    mutable QStringList addresses_;
};
