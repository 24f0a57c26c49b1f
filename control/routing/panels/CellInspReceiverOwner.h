#pragma once
// The receiver list of the item a receivers tab shows: a UI item (slider, button, pop-up, local
// preset) or a stand-alone item (colour item, colour wheel), which keep the same list without a
// common base. Empty for anything else. Used like a pointer to the item (`owner->receivers()`).
// Main thread, as the tab.
#include <QList>

#include <memory>

class MirxObject;
class PLNodeReceiver;
class PLStandAloneItem;
class PLUIObject;

class CellInspReceiverOwner {
public:
    CellInspReceiverOwner() = default;
    static CellInspReceiverOwner of(const std::shared_ptr<MirxObject>& object);

    explicit operator bool() const { return ui_ || standAlone_; }
    const CellInspReceiverOwner* operator->() const { return this; }
    std::shared_ptr<PLUIObject> uiItem() const { return ui_; }

    QList<std::shared_ptr<PLNodeReceiver>> receivers() const;
    std::shared_ptr<PLNodeReceiver> createNewReceiver() const;
    void deleteReceiverAtIndex(qint64 index) const;
    // Stand-alone items keep their order: false.
    bool moveReceiverAtIndex(qint64 from, qint64 to) const;
    void inspectReceiverAtIndex(qint64 index) const;
    void inspectReceiversAtIndices(const QList<qint64>& indices) const;
    bool ignoreReceiversIfNotVisible() const;
    void setIgnoreReceiversIfNotVisible(bool ignore) const;

private:
    std::shared_ptr<PLUIObject> ui_;
    std::shared_ptr<PLStandAloneItem> standAlone_;
};
