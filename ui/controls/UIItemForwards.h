#pragma once
// What an item view passes through to the item it is bound to: target and action, enabling,
// key, description, presets, inspection, default state. Each call reaches the bound item while
// the view is live; otherwise nothing runs and the answer is the type's zero (nothing, 0, false,
// null or empty). The view's own flag preventClickInspect lives here too: it is handed to the
// item and kept for the view's drops and inspect clicks.
//
// Threads: any, as the item's calls allow (the bound item is read under the view's leaf lock);
// handleInspectClick on main.
#include "ui/controls/models/PLUIObjectProtocol.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>

class QMouseEvent;

class UIItemForwards {
public:
    virtual ~UIItemForwards() = default;

    // What only an item kind offers reaches the bound item of that kind.
    template <class Kind, class Op>
    auto forwardToItem(Op&& op) const -> std::invoke_result_t<Op, Kind&>
    {
        using R = std::invoke_result_t<Op, Kind&>;
        const auto kind = std::dynamic_pointer_cast<Kind>(forwardedItem());
        if (!kind) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        return std::forward<Op>(op)(*kind);
    }

    void setTarget(const std::shared_ptr<MirxObject>& target);
    void setAction(PLUIAction action);
    bool isItemEnabled() const;
    void setItemEnabled(bool enabled);
    void bang();
    bool triggerOnMain() const;
    void setTriggerOnMain(bool onMain);
    QString key() const;
    void setKey(const QString& key);
    QString uiItemDescription() const;
    void setUIItemDescription(const QString& description);
    bool allowPresets() const;
    QVariantMap relevantColorDict() const;
    // The label attributes the item gives the preset at `index`; empty: the kind's theme decides.
    QVariantMap presetLabelAttribs(qint64 index) const;
    // The view's own flag (also given to the item): a shift-click does not change inspection, and
    // the view takes no drops.
    void setPreventClickInspect(bool prevent);
    bool preventClickInspect() const { return preventClickInspect_.load(); }
    bool inspected() const;
    void setInspected(bool inspected);
    // Main thread, from a press on the control or a child: a shift-click toggles the item's
    // inspection (unless prevented) and is consumed; true when it was.
    bool handleInspectClick(const QMouseEvent* event);
    bool defaultState() const;   // true without an item

protected:
    // The bound item; null once the view is torn down or unbound. Any thread.
    virtual std::shared_ptr<PLUIObjectProtocol> forwardedItem() const = 0;

private:
    std::atomic<bool> preventClickInspect_{false};
};
