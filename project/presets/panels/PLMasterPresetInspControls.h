#pragma once
// The preset inspector's controls, laid out into its view. Page 0 (one preset): the name with the
// lock box, the fade-out and fade-in fields, the description, the thumbnail button and the restore
// outline with its value column; page 1 (several presets): a label. The inspector wires the
// actions and fills them.
// Main thread.
#include "project/presets/panels/PLMasterPresetValueCell.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/controls/views/PLNSTextField.h"

#include <QCheckBox>
#include <QPointer>
#include <QStackedWidget>

class InspObjectView;
class QAbstractItemModel;

class PLMasterPresetInspControls {
public:
    // Builds into `view` (which gets the column layout); the outline shows `model` and owns it.
    void build(InspObjectView* view, QAbstractItemModel* model);

    QPointer<QStackedWidget> pages;
    QPointer<PLNSTextField> nameField;
    QPointer<QCheckBox> lockBox;
    QPointer<PLNSTextField> fadeOutField;
    QPointer<PLNSTextField> fadeInField;
    QPointer<PLNSTextField> descriptionField;
    QPointer<PLButton> updateThumbButton;
    QPointer<PLNSOutlineView> outline;
    QPointer<PLMasterPresetValueCell::Toggle> enableToggleCell;
    QPointer<PLMasterPresetValueCell::Toggle> fadeLayerToggleCell;
};
