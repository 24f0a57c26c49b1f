#pragma once
// The cell of one row of the workspace data-sources outline: the row's text in a label that starts
// data-source drags (WorkspaceDSViewDragSource) and an inspect button for listeners that can be
// inspected. A click on the text without a drag opens or closes the row.
//
// Main thread only.
#include "control/routing/panels/WorkspaceDSObject.h"
#include "ui/controls/views/PLNSTextLabel.h"

#include <QPoint>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <mutex>

class QAbstractButton;
class WorkspaceDSView;

class WorkspaceDSViewDragSource : public PLNSTextLabel {
    Q_OBJECT

public:
    explicit WorkspaceDSViewDragSource(WorkspaceDSView* view, QWidget* parent = nullptr);

    WorkspaceDSView* view() const { return view_; }
    bool preventDrag() const { return preventDrag_; }
    void setPreventDrag(bool prevent) { preventDrag_ = prevent; }
    QPoint mouseDownLoc() const { return mouseDownLoc_; }
    // The one type it writes, "com.palund.DataSourceDrag".
    static QStringList writableTypesForPasteboard();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPointer<WorkspaceDSView> view_;
    QPoint mouseDownLoc_;
    bool preventDrag_ = true;
    bool mouseIsDown_ = false;
    bool dragged_ = false;
};

class WorkspaceDSView : public QWidget {
    Q_OBJECT

public:
    // `showInspector` brings the inspector window up after the inspect button inspected a listener.
    explicit WorkspaceDSView(QWidget* parent = nullptr, std::function<void()> showInspector = {});
    ~WorkspaceDSView() override;

    void refreshUIWithWorkspaceDSObject(const WorkspaceDSObject::Ptr& row);
    WorkspaceDSObject::Ptr currentObject() const;
    // Collapses the row in the nearest enclosing outline when it is expanded, else expands it.
    void toggleItemExpand();
    void inspectButtonUsed();
    // The payload of a drag: one entry, the receiver's kind ("FloatNodeReceiver",
    // "BoolNodeReceiver", "StringNodeReceiver", "ColorNodeReceiver") to its snapshot; empty for
    // no listener, another kind of listener, or no snapshot.
    QVariantMap dsDragSourceSnapshotsDict() const;

    WorkspaceDSViewDragSource* textField() const { return textField_; }
    QAbstractButton* inspectButton() const { return inspectButton_; }

private:
    mutable std::mutex delegateHolderLock_;
    WorkspaceDSObject::Holder delegateHolder_;
    WorkspaceDSObject::Ptr currentObject_;
    WorkspaceDSViewDragSource* textField_ = nullptr;
    QAbstractButton* inspectButton_ = nullptr;
    std::function<void()> showInspector_;
};
