/*
 * Builds the plugin's column of widgets and keeps the incoming timecode from overwriting what
 * someone is typing. setUp() has to run before the other methods have an effect, as the pointers
 * are null until then. A flag shared between the panel and an event filter on the field records
 * that the field is being used; showTimecode() reads it on each update.
 */
#include "plugins/timecode/TimecodePluginPanel.h"

#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/views/LocalPresetUIObjectControl.h"

#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The view is created even when there is no item; it is then simply left unbound.
template <class View, class Item>
View* bound(QWidget* parent, const std::shared_ptr<Item>& item, const char* name)
{
    auto* view = new View(parent);
    view->setObjectName(QString::fromLatin1(name));
    if (item)
        item->addView(view);
    return view;
}

// Holds the field's text while it has the keyboard (see holdingField_).
class FieldHold : public QObject {
public:
    // The flag is shared ownership instead of a pointer into the panel, so the filter can go on
    // writing to it whichever of the two is destroyed first.
    FieldHold(std::shared_ptr<bool> held, QObject* parent) : QObject(parent), held_(std::move(held)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            *held_ = true;
        else if (event->type() == QEvent::KeyPress) {
            // After Return the field can keep the keyboard without a new FocusIn, so the next
            // ordinary key must start the hold again. Return and Enter are left out because they
            // end an edit.
            const int k = static_cast<QKeyEvent*>(event)->key();
            if (k != Qt::Key_Return && k != Qt::Key_Enter)
                *held_ = true;
        } else if (event->type() == QEvent::FocusOut)
            *held_ = false;
        // False lets the event travel on to the field; the filter only watches.
        return false;
    }

private:
    std::shared_ptr<bool> held_;
};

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
    auto* hold = new FieldHold(holdingField_, smpteField);
    smpteField->installEventFilter(hold);
    // With hold as the context object the connection ends together with the filter, which the
    // field owns.
    QObject::connect(smpteField, &QLineEdit::editingFinished, hold, [held = holdingField_] { *held = false; });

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
    // The rate is updated even while the text is held back, so that typed text goes with the
    // current rate. The text is replaced only if nobody is editing and it really differs.
    smpteField->setFps(fps);
    if (!*holdingField_ && !smpteField->editing() && smpteField->text() != text)
        smpteField->setStringValue(text);
}

void TimecodePluginPanel::setFieldEditable(bool editable)
{
    if (smpteField)
        smpteField->setReadOnly(!editable);
}

QList<PLUIObjectControl*> TimecodePluginPanel::controls() const
{
    // An entry is null before setUp() and after its widget has been destroyed, so callers must
    // test each one. The timecode field is not in the list.
    return {playPauseButton.data(), resetButton.data(), refTimesPUB.data(), localPresetControl.data()};
}
