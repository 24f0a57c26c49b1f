#pragma once
// A container node's menu of its children (the trigger grid's and the bin's submenus), built on
// first use and again after the node marked it stale (a load, a refresh). The node says how it
// is built; the build runs under the menu's lock, so two readers never build it twice at once.
//
// Threads: any. The lock is taken around the build only; the build may read the node's children.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class PLMenuRep;

class PLFileContentsMenu {
public:
    using Build = std::function<std::shared_ptr<PLMenuRep>()>;

    bool needsRefresh() const { return needsRefresh_.load(); }
    void setNeedsRefresh(bool on) { needsRefresh_.store(on); }
    // The menu, built first when there is none or it is stale.
    std::shared_ptr<PLMenuRep> menu(const Build& build);
    void rebuild(const Build& build);
    // As it is, not rebuilt; null when none.
    std::shared_ptr<PLMenuRep> cached();
    void reset();

private:
    void rebuildLocked(const Build& build);

    std::mutex lock_;   // menu_
    std::shared_ptr<PLMenuRep> menu_;
    std::atomic<bool> needsRefresh_{true};
};
