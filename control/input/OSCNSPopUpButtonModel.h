#pragma once
// What the "Pick a Src" pop-up of the receiver and sender inspectors does, without its widget:
// each click rebuilds the node menu of the whole address space (OSCNodeMenuModel), and choosing
// an entry hands its node to the delegate and sets the title back. No menu is kept between
// clicks, so every click shows the tree of that moment. Main thread.
#include "control/input/OSCNodeMenuModel.h"
#include "platform/osc/OSCAddressSpace.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class OSCNSPopUpButtonDelegate {
public:
    virtual ~OSCNSPopUpButtonDelegate() = default;
    virtual void oscNodeChosen(const OSCNode::Ptr& node) { (void)node; }
};

class OSCNSPopUpButtonModel {
public:
    static const QString kTitle;   // "Pick a Src"

    // Shows the application-wide space when `space` is null.
    explicit OSCNSPopUpButtonModel(std::shared_ptr<OSCAddressSpace> space = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& t) { title_ = t; }
    std::shared_ptr<OSCNSPopUpButtonDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<OSCNSPopUpButtonDelegate>& d) { delegate_ = d; }

    // The menu the widget shows; none between clicks and for an empty space.
    const std::optional<QList<OSCNodeMenuEntry>>& menu() const { return menu_; }
    void mouseDown();
    // The menu's action: the delegate gets the entry's node (null when it has gone meanwhile);
    // then the menu goes and the title is reset.
    void oscNodeChosen(const OSCNodeMenuEntry& entry);

private:
    std::shared_ptr<OSCAddressSpace> space_;
    std::weak_ptr<OSCNSPopUpButtonDelegate> delegate_;
    QString title_ = kTitle;
    std::optional<QList<OSCNodeMenuEntry>> menu_;
};
