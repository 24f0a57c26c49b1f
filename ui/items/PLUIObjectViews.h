#pragma once
// The views that show a UI item, held weakly (a view that went away drops out at the next
// removal), and what the item asks of all of them at once.
// Threads: any; the views are flagged under the list's read lock (see PLUIObjectViewProtocol).
#include "platform/basics/MutLockArray.h"
#include "ui/controls/models/PLUIObjectViewProtocol.h"

#include <QList>

#include <memory>

class PLUIObjectViews {
public:
    void add(PLUIObjectViewProtocol* view) { list_.lockAddObject(view->weakView()); }
    // Drops the view and every entry whose view is gone.
    void remove(const PLUIObjectViewProtocol* view);
    QList<std::shared_ptr<PLUIObjectViewProtocol>> live() const;
    // Every view lays its sprites out again / renders.
    void setNeedUpdate() const;
    void setNeedRender() const;
    bool anyVisible() const;
    bool anyMouseDown() const;

private:
    template <class F> void forEach(F&& f) const
    {
        const auto guard = list_.readGuard();
        for (const auto& v : list_.array())
            if (auto view = v.lock())
                f(*view);
    }

    MutLockArray<std::weak_ptr<PLUIObjectViewProtocol>> list_;
};
