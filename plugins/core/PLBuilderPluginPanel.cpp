/*
 * Builds the widgets of a plugin panel and returns pointers to the ones the caller needs. The
 * layout, the scroll view and the strip belong to the panel through Qt parenting and die with it,
 * while the panel itself has no parent until the caller gives it one.
 */
#include "plugins/core/PLBuilderPluginPanel.h"

#include "ui/builder/UIBuilderSetUp.h"
#include "ui/builder/UIBuilderView.h"
#include "ui/controls/views/PLNSScrollView.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/views/LocalPresetUIObjectControl.h"

#include <QVBoxLayout>
#include <QWidget>

PLBuilderPluginPanel PLMakeBuilderPluginPanel(const QString& className, const std::shared_ptr<UIBuilder>& builder,
                                              const QString& builderViewName, LocalPresetUIObject& presets)
{
    PLBuilderPluginPanel made;
    made.panel = new QWidget;
    made.panel->setObjectName(className);
    made.layout = new QVBoxLayout(made.panel);
    made.layout->setContentsMargins(0, 0, 0, 0);
    made.layout->setSpacing(2);
    auto* scroll = new PLNSScrollView(made.panel);
    scroll->setObjectName(QStringLiteral("scrollView"));
    // The builder view sizes itself to its items and follows the visible width.
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    UIBuilderSetUp::classSetUp();
    made.builderView = new UIBuilderView(builder, scroll);
    made.builderView->setObjectName(builderViewName);
    scroll->setDocumentView(made.builderView);
    made.builderView->setScrollView(scroll);
    // Comes after the view and the scroll view have been joined, because the positions follow the
    // visible width.
    made.builderView->autoPositionInterface();
    // Stretch 1 here against 0 for the strip: extra height goes to the scroll view.
    made.layout->addWidget(scroll, 1);
    auto* strip = new LocalPresetUIObjectControl(made.panel);
    strip->setObjectName(QStringLiteral("localPresetControl"));
    strip->setMinimumHeight(20);
    presets.addView(strip);
    made.layout->addWidget(strip, 0);
    return made;
}
