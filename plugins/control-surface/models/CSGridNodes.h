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

#include "platform/osc/OSCPublisherMessages.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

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
            if (auto n = w.lock(); n && !n->deleted())   // live() may still keep a removed one
                out.append(n);
        return out;
    }
    // One entry per cell of the grid, in its order: null where the space removed the cell, so
    // that entry i stays the node of the grid's control i.
    QList<OSCNode::Ptr> nodesByCell() const
    {
        std::lock_guard g(lock_);
        QList<OSCNode::Ptr> out;
        out.reserve(nodes_.size());
        for (const auto& w : nodes_) {
            auto n = w.lock();
            out.append(n && !n->deleted() ? std::move(n) : nullptr);
        }
        return out;
    }
    // The live cells, as nodes() gives them, with their full addresses: both are kept until any
    // node anywhere is added, renamed, moved or removed (a cell goes only by a removal), so a
    // publish takes one lock and shares the kept lists, not a count on each cell.
    // cells[i] is the place of nodes[i] in the grid (the index of its control), which a cell the
    // space removed leaves out; count is the number of places, removed ones included.
    struct Live {
        QList<OSCNode::Ptr> nodes;
        QStringList addresses;
        QList<qsizetype> cells;
        qsizetype count = 0;
    };
    Live live() const
    {
        const std::uint64_t gen = OSCNode::structureGeneration();
        Live out;
        QList<OSCNode::Ptr> stale;   // released after the lock: the last count on a removed cell may go
        {
            std::lock_guard g(lock_);
            if (keptGen_ == gen)
                return {keptNodes_, addresses_, keptCells_, nodes_.size()};
            stale = forget();
            out.count = nodes_.size();
            out.nodes.reserve(nodes_.size());
            out.cells.reserve(nodes_.size());
            for (qsizetype i = 0; i < nodes_.size(); ++i)
                if (auto n = nodes_.at(i).lock(); n && !n->deleted()) {   // `stale` may hold a removed one
                    out.nodes.append(n);
                    out.cells.append(i);
                }
        }
        out.addresses.reserve(out.nodes.size());
        for (const auto& n : out.nodes)
            out.addresses.append(n->fullName());
        if (OSCNode::structureGeneration() == gen) {
            std::lock_guard g(lock_);
            stale.swap(keptNodes_);
            keptNodes_ = out.nodes;
            addresses_ = out.addresses;
            keptCells_ = out.cells;
            keptGen_ = gen;
        }
        return out;
    }
    // One publish of the cells: message(i, ...) gives cell i the one of its two messages that
    // nobody else holds, refilled with the address (and the values when given), so that a use
    // takes no message from the pool and changes no count on its address or values. One publish
    // at a time keeps them: another one meanwhile (on another thread, or from a cell's delegate)
    // gets pooled messages.
    class Publish {
    public:
        explicit Publish(CSGridNodes& cells) : cells_(cells), owned_(!cells.publishing_.exchange(true, std::memory_order_acquire)) {}
        ~Publish()
        {
            if (owned_)
                cells_.publishing_.store(false, std::memory_order_release);
        }
        Publish(const Publish&) = delete;
        Publish& operator=(const Publish&) = delete;

        // Null for an address that is none. With values null, the message keeps the values it
        // held (to be refilled in place); i is the cell's place in the grid, count the number of
        // places (Live::cells and Live::count).
        OSCMessage::Ptr message(qsizetype i, qsizetype count, const QString& address, const QList<OSCValue::Ptr>* values)
        {
            static const QList<OSCValue::Ptr> none;
            if (address.isEmpty() || address.at(0) != QLatin1Char('/'))
                return nullptr;
            if (!owned_)
                return OSCPublisherMessages::take(address, values ? *values : none);
            if (cells_.kept_.size() != std::size_t(count))
                cells_.kept_.resize(std::size_t(count));
            Kept& k = cells_.kept_[std::size_t(i)];
            // The one not published last first: the node mostly still holds that one.
            for (const int j : {1 - k.last, k.last}) {
                OSCMessage::Ptr& m = k.messages[j];
                if (!m || m.use_count() != 1)
                    continue;
                std::atomic_thread_fence(std::memory_order_acquire);   // after the other holders' releases
                m->_refill(address, values ? *values : m->valueArray());
                k.last = j;
                return m;
            }
            // Both still held elsewhere (a receiver keeps one): a pooled one in place of the older.
            const int j = 1 - k.last;
            k.messages[j] = OSCPublisherMessages::take(address, values ? *values : none);
            k.last = j;
            return k.messages[j];
        }

    private:
        CSGridNodes& cells_;
        const bool owned_;
    };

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
        QList<OSCNode::Ptr> stale;
        std::lock_guard g(lock_);
        nodes_ = made;
        stale = forget();
    }
    void clear(const CSItemNodes& owner)
    {
        QList<std::weak_ptr<OSCNode>> old;
        QList<OSCNode::Ptr> stale;
        {
            std::lock_guard g(lock_);
            old.swap(nodes_);
            stale = forget();
        }
        for (const auto& w : old)
            if (const auto n = w.lock())
                owner.removeNode(n);
    }

private:
    static constexpr std::uint64_t kNoGen = ~std::uint64_t(0);
    mutable std::mutex lock_;   // a leaf
    QList<std::weak_ptr<OSCNode>> nodes_;
    // What live() found at keptGen_ (under lock_).
    mutable std::uint64_t keptGen_ = kNoGen;
    mutable QList<OSCNode::Ptr> keptNodes_;
    mutable QStringList addresses_;
    mutable QList<qsizetype> keptCells_;
    // Under lock_; the caller releases what it gives back after the lock.
    QList<OSCNode::Ptr> forget() const
    {
        keptGen_ = kNoGen;
        return std::exchange(keptNodes_, {});
    }
    // Each cell's two messages, for the holder of publishing_ only.
    struct Kept {
        OSCMessage::Ptr messages[2];
        int last = 0;
    };
    std::atomic<bool> publishing_{false};
    std::vector<Kept> kept_;
};
