#pragma once
// The view of a file-inspector row: a title bar with the row's name and its three-state enable
// check box (which replaces the expand triangle; a row has no resize handle), the info line in its
// state colour, and the row's own controls below, shown while the override is on. Each row kind
// gets its controls: the player's UI item in a control of the row (slider, button, pop-up), the
// player's element in the row's box, a text field, a text view, two size fields, a style pop-up,
// the chapters table with its add and delete buttons, the movie preview controls, or the
// composition's quad view or the generator's UI builder view in a scroll view (both the player's:
// they leave the row before the row's view goes). The view
// follows the row through its state callback and hands every click and edit to the row.
// Main thread only. The row owns nothing of the view; the view holds the row.
#include "ui/builder/FIChainObject.h"

#include <QCheckBox>
#include <QPointer>
#include <QWidget>

#include <memory>

class PLNSColoredTextLabel;
class PLUIObjectControl;
class QLabel;
class QVBoxLayout;

class FIChainObjectView : public QWidget {
public:
    static constexpr int kBarHeight = 18;

    explicit FIChainObjectView(const FIChainObject::Ptr& row, QWidget* parent = nullptr);
    ~FIChainObjectView() override;

    FIChainObject::Ptr row() const { return row_; }
    QCheckBox* enableButton() const { return enableButton_; }
    QCheckBox* storePresetButton() const { return storePresetButton_; }
    PLNSColoredTextLabel* infoTextField() const { return infoTextField_; }
    QWidget* contentView() const { return content_; }
    // The controls the kind's content shows the player's items with (slider, buttons).
    QList<PLUIObjectControl*> sharedControls() const { return sharedControls_; }

    // A click on the enable check box (what the mouse does).
    void enableButtonUsed();
    // Tears the row's own controls down (leaving the player's items) and the row.
    void prepareToBeDeleted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildContent();
    void sync();
    PLUIObjectControl* shareItem(const std::shared_ptr<class PLUIObject>& item, int kind);

    FIChainObject::Ptr row_;
    QLabel* title_ = nullptr;
    QCheckBox* enableButton_ = nullptr;
    QCheckBox* storePresetButton_ = nullptr;
    PLNSColoredTextLabel* infoTextField_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QList<PLUIObjectControl*> sharedControls_;
    QList<QPointer<QWidget>> borrowed_;   // the player's views shown here
    QList<QPointer<class QScrollArea>> scrolls_;   // holding the player's builder views
    std::function<void()> syncKind_;
    bool syncing_ = false;
    bool deleted_ = false;
};
