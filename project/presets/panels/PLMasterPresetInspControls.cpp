/*
 * Builds the preset inspector's two pages into the given view and leaves pointers to the controls
 * in the members for the inspector to use. The form and the outline share page 0, while page 1
 * holds only a label. Widgets are created under Qt parents, so the parents delete them and the
 * QPointer members then turn null. No signals are connected here and no preset values are filled
 * in.
 */
#include "project/presets/panels/PLMasterPresetInspControls.h"

#include "project/presets/panels/PLMasterPresetRestoreModel.h"
#include "ui/workspace/InspObjectView.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

void PLMasterPresetInspControls::build(InspObjectView* view, QAbstractItemModel* model)
{
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(4, 4, 4, 4);
    pages = new QStackedWidget(view);

    // Page 0: one preset.
    auto* single = new QWidget(pages);
    // The form keeps its natural height here, because the outline added below it has stretch 1 and
    // takes the spare height.
    auto* singleColumn = new QVBoxLayout(single);
    singleColumn->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    nameField = new PLNSTextField(single);
    nameField->setObjectName(QStringLiteral("selectedItemName"));
    lockBox = new QCheckBox(QStringLiteral("Locked"), single);
    lockBox->setObjectName(QStringLiteral("lockBox"));
    fadeOutField = new PLNSTextField(single);
    fadeOutField->setObjectName(QStringLiteral("fadeOutDurationField"));
    fadeInField = new PLNSTextField(single);
    fadeInField->setObjectName(QStringLiteral("fadeInDurationField"));
    descriptionField = new PLNSTextField(single);
    descriptionField->setObjectName(QStringLiteral("descriptionField"));
    updateThumbButton = new PLButton(single);
    updateThumbButton->setTitle(QStringLiteral("Update Thumbnail"));
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameField, 1);
    nameRow->addWidget(lockBox);
    form->addRow(QStringLiteral("Name"), nameRow);
    auto* fadeRow = new QHBoxLayout;
    fadeRow->addWidget(new QLabel(QStringLiteral("Out"), single));
    fadeRow->addWidget(fadeOutField);
    fadeRow->addWidget(new QLabel(QStringLiteral("In"), single));
    fadeRow->addWidget(fadeInField);
    form->addRow(QStringLiteral("Fades (s)"), fadeRow);
    form->addRow(QStringLiteral("Description"), descriptionField);
    form->addRow(QString(), updateThumbButton);
    singleColumn->addLayout(form);

    outline = new PLNSOutlineView(single);
    outline->setObjectName(QStringLiteral("restoreOutline"));
    // setModel does not take ownership, so this parent link is what makes the outline delete the
    // model. The caller must not delete it as well.
    model->setParent(outline);
    outline->setModel(model);
    auto* enable = new PLMasterPresetValueCell::Toggle(QStringLiteral("Enable"), outline);
    enable->setButtonType(PLNSButtonCell::SwitchButton);
    enable->setControlSize(PLControlSize::Mini);
    auto* fade = new PLMasterPresetValueCell::Toggle(QStringLiteral("Fade Layer Out/In?"), outline);
    fade->setButtonType(PLNSButtonCell::SwitchButton);
    fade->setControlSize(PLControlSize::Mini);
    enableToggleCell = enable;
    fadeLayerToggleCell = fade;
    // The view does not own a column delegate either, so the outline is passed to it too. Both
    // toggles are configured first and also kept in members.
    outline->setItemDelegateForColumn(PLMasterPresetRestoreModel::ValueColumn, new PLMasterPresetValueCell(enable, fade, outline));
    outline->setEditTriggers(QAbstractItemView::AllEditTriggers);
    outline->header()->setStretchLastSection(true);
    // This has to follow setModel, since the header has no sections to resize until a model
    // supplies columns.
    outline->header()->resizeSection(PLMasterPresetRestoreModel::NameColumn, 190);
    singleColumn->addWidget(outline, 1);
    pages->addWidget(single);

    // Page 1: several presets.
    auto* several = new QLabel(QStringLiteral("Multiple presets selected"), pages);
    several->setAlignment(Qt::AlignCenter);
    // Page numbers come from the order of the addWidget calls: the single page went in first as 0,
    // so this one is 1. Swapping them would swap what an index shows.
    pages->addWidget(several);
    column->addWidget(pages);
}
