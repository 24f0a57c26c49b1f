#pragma once
// Grid editing of a control-surface panel: the builder's grid editor with the panel's context
// menu ("Cut Selected Items", "Copy Selected Items", "Paste Items", "Duplicate Selected Items",
// "Delete Selected Items"), shown at the pointer on a right click while grid editing is on. Main
// thread only; the panel is held weakly.
#include "plugins/control-surface/models/ControlSurfaceView.h"
#include "ui/builder/UIBuilderGridEditor.h"

#include <QMenu>
#include <QPointer>

#include <memory>

class QMenu;

class CSGridEditor : public UIBuilderGridEditor {
public:
    CSGridEditor(UIBuilderView* view, const std::shared_ptr<ControlSurfaceView>& panel);
    ~CSGridEditor() override;

    void _displayCtxMenu() override;
    void _ctxMenuDelBox(QObject* sender) override;
    void _ctxMenuDupBox(QObject* sender) override;
    // The menu _displayCtxMenu made last (null once closed and gone); its actions are named as
    // they read.
    QMenu* lastMenu() const { return menu_.data(); }

private:
    std::weak_ptr<ControlSurfaceView> panel_;
    QPointer<QMenu> menu_;
};
