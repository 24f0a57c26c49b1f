#pragma once
// What the item tests share: a target that counts the actions it gets, with their senders.
#include "ui/controls/models/PLUIObjectProtocol.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

struct ActionCounter : MirxObject {
    std::atomic<int> count{0};
    std::mutex lock;
    std::vector<PLUISender> senders;

    // Makes `item` report to this counter.
    void attach(PLUIObjectProtocol& item, const std::shared_ptr<ActionCounter>& self)
    {
        item.setTarget(self);
        item.setAction([](const std::shared_ptr<MirxObject>& target, const PLUISender& sender) {
            auto* c = static_cast<ActionCounter*>(target.get());
            std::lock_guard<std::mutex> l(c->lock);
            c->senders.push_back(sender);
            c->count.fetch_add(1);
        });
    }
};
