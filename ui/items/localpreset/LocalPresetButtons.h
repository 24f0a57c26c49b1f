#pragma once
// The four button items of a local-preset item: plus (a new preset of the current state), edit (on:
// a trigger writes instead of recalling), previous and next page; the snapshot keys "plus",
// "edit", "prv", "nxt" (each only when not default; the edit button always loads off); and the
// binding of a paging view's four button views to them.
// Made once by the item's create, then only read: any thread (the buttons have their own rules).
#include "ui/controls/models/PLUIObjectProtocol.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class ButtonUIObject;
class MirxObject;
class PLUIObjectViewProtocol;

class LocalPresetButtons {
public:
    // Each action runs with `owner` as its target; the edit button has none.
    void make(const std::shared_ptr<MirxObject>& owner, PLUIAction plus, PLUIAction prevPage, PLUIAction nextPage);

    std::shared_ptr<ButtonUIObject> plus() const { return plus_; }
    std::shared_ptr<ButtonUIObject> edit() const { return edit_; }
    std::shared_ptr<ButtonUIObject> prevPage() const { return prevPage_; }
    std::shared_ptr<ButtonUIObject> nextPage() const { return nextPage_; }
    QList<std::shared_ptr<ButtonUIObject>> all() const;

    // The edit button is on.
    bool writeMode() const;
    void leaveWriteMode();

    // A paging view's (LocalPresetViewProtocol) button views bound to (or let go of) the buttons;
    // other views are left alone.
    void bindViews(PLUIObjectViewProtocol* view, bool bind) const;

    void addSnapshotTo(QVariantMap& snap) const;
    void loadSnapshot(const QVariantMap& snap, bool andOutput) const;
    void setUIItemDescription(const QString& description) const;
    void prepareToBeDeleted() const;

private:
    std::shared_ptr<ButtonUIObject> plus_;
    std::shared_ptr<ButtonUIObject> edit_;
    std::shared_ptr<ButtonUIObject> prevPage_;
    std::shared_ptr<ButtonUIObject> nextPage_;
};
