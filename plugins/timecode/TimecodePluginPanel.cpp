#include "plugins/timecode/TimecodePluginPanel.h"

#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/views/LocalPresetUIObjectControl.h"

#include <QFont>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace {

template <class View, class Item>
View* bound(QWidget* parent, const std::shared_ptr<Item>& item, const char* name)
{
    auto* view = new View(parent);
    view->setObjectName(QString::fromLatin1(name));
    if (item)
        item->addView(view);
    return view;
}

} // namespace

QWidget* TimecodePluginPanel::setUp(const Items& items)
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("TimecodePlugin"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);

    smpteField = new PLTimecodeField(view);
    smpteField->setObjectName(QStringLiteral("smpteField"));
    QFont big = smpteField->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setStyleHint(QFont::Monospace);
    smpteField->setFont(big);
    smpteField->setAlignment(Qt::AlignCenter);
    smpteField->setMinimumHeight(34);
    column->addWidget(smpteField);

    auto* transport = new QHBoxLayout;
    transport->setSpacing(2);
    playPauseButton = bound<PLButton>(view, items.playPauseButton, "playPauseButton");
    resetButton = bound<PLButton>(view, items.resetButton, "resetButton");
    for (PLButton* b : {playPauseButton.data(), resetButton.data()}) {
        b->setMinimumSize(44, 22);
        transport->addWidget(b, 0);
    }
    refTimesPUB = bound<PLPopUpButton>(view, items.refTimesPUB, "refTimesPUB");
    refTimesPUB->setMinimumHeight(22);
    transport->addWidget(refTimesPUB, 1);
    column->addLayout(transport);

    localPresetControl = bound<LocalPresetUIObjectControl>(view, items.localPreset, "localPresetControl");
    localPresetControl->setMinimumHeight(20);
    column->addWidget(localPresetControl);
    column->addStretch(1);
    return view;
}

void TimecodePluginPanel::showTimecode(const QString& text, double fps)
{
    if (!smpteField)
        return;
    smpteField->setFps(fps);
    if (!smpteField->editing() && smpteField->text() != text)
        smpteField->setStringValue(text);
}

void TimecodePluginPanel::setFieldEditable(bool editable)
{
    if (smpteField)
        smpteField->setReadOnly(!editable);
}

QList<PLUIObjectControl*> TimecodePluginPanel::controls() const
{
    return {playPauseButton.data(), resetButton.data(), refTimesPUB.data(), localPresetControl.data()};
}
