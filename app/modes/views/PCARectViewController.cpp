/*
 * Builds the pop-over's widgets once and keeps them in step with the PCARectTarget in both
 * directions. Button clicks and finished edits go straight to the target, which reports back
 * through its fields handler, and that rewrites the fields. Opening stores the caller's handler,
 * fills the fields and places the pop-over. Hiding it commits a field still being edited and then
 * runs the stored handler. The fields handler captures this object, so the destructor has to clear
 * it.
 */
#include "app/modes/views/PCARectViewController.h"

#include "platform/foundation/PLLog.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <utility>

namespace {

// The row index is cast to PCARectTarget::Control, so the order here has to match that enum.
// kRowNames follows the same order.
const char* const kRowTitles[6] = {"Move up / down", "Move left / right", "Top edge", "Bottom edge", "Right edge",
                                   "Left edge"};
const char* const kRowNames[6] = {"moveVert", "moveHoriz", "resizeTop", "resizeBottom", "resizeRight", "resizeLeft"};
// Indexed by PCARectTarget::Component in the same way, together with kFieldNames and `fields_`.
const char* const kFieldTitles[4] = {"X", "Y", "Width", "Height"};
const char* const kFieldNames[4] = {"xField", "yField", "widthField", "heightField"};

} // namespace

PCARectViewController::PCARectViewController(PCARectTarget& target, QWidget* parent)
    : QWidget(parent, Qt::Popup), target_(target)
{
    setObjectName(QStringLiteral("PCARectViewController"));
    auto* grid = new QGridLayout(this);
    for (int row = 0; row < 6; ++row) {
        grid->addWidget(new QLabel(QString::fromLatin1(kRowTitles[row]), this), row, 0);
        for (size_t i = 0; i < kSteps.size(); ++i) {
            const int step = kSteps[i];
            auto* b = new QPushButton(step > 0 ? QStringLiteral("+%1").arg(step) : QString::number(step), this);
            // The object name takes the step without a plus sign, unlike the label: "moveVert-10"
            // and "moveVert10" for the buttons "-10" and "+10".
            b->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(kRowNames[row])).arg(step));
            b->setAutoDefault(false);
            grid->addWidget(b, row, int(i) + 1);
            const auto control = PCARectTarget::Control(row);
            connect(b, &QPushButton::clicked, this, [this, control, step] { target_.segmentedControlUsed(control, step); });
        }
    }
    for (int i = 0; i < 4; ++i) {
        // The fields sit two to a row below the six button rows. Height, i = 3, gets row 7 with
        // its label in column 3 and its field in column 4.
        grid->addWidget(new QLabel(QString::fromLatin1(kFieldTitles[i]), this), 6 + i / 2, (i % 2) * 2 + 1);
        auto* f = new QLineEdit(this);
        f->setObjectName(QString::fromLatin1(kFieldNames[i]));
        fields_[size_t(i)] = f;
        grid->addWidget(f, 6 + i / 2, (i % 2) * 2 + 2);
        const auto c = PCARectTarget::Component(i);
        connect(f, &QLineEdit::editingFinished, this, [this, c, f] {
            // editingFinished also comes when the focus leaves an untouched field, and that must
            // not count as an edit.
            if (f->text() != target_.fieldText(c))
                target_.textFieldUsed(c, f->text());
        });
    }
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    grid->addWidget(close, 8, 4);
    connect(close, &QPushButton::clicked, this, [this] { closeClicked(); });
    target_.setFieldsHandler([this] { pushTargetToUI(); });
}

PCARectViewController::~PCARectViewController() { target_.setFieldsHandler({}); }

void PCARectViewController::pushTargetToUI()
{
    for (int i = 0; i < 4; ++i) {
        const QString text = target_.fieldText(PCARectTarget::Component(i));
        // setText moves the cursor to the end and drops the selection and the line's undo history,
        // so a field that is already right is left alone.
        if (fields_[size_t(i)]->text() != text)
            fields_[size_t(i)]->setText(text);
    }
}

void PCARectViewController::openPickerRelativeToRect(const QRect& rect, QWidget* view, std::function<void()> completion)
{
    // Closing runs the previous opening's handler through hideEvent, which has to happen before
    // that handler is replaced below.
    if (isVisible())
        close();
    popoverClosedHandler_ = std::move(completion);
    pushTargetToUI();
    // The height goes into the position, so the size is settled first.
    adjustSize();
    if (view) {
        // The top edge of the rectangle (the maximum-Y edge, y up), else below it.
        const QPoint topLeft = view->mapToGlobal(rect.topLeft());
        // With the rectangle's top at y = 300 and a height of 220 it opens at 80. With the top at
        // 150 it would start at -70, above a screen that begins at 0, and so goes below the
        // rectangle.
        QPoint at(topLeft.x(), topLeft.y() - height());
        const QScreen* screen = view->screen();
        if (screen && at.y() < screen->geometry().top())
            at.setY(view->mapToGlobal(rect.bottomLeft()).y());
        move(at);
    }
    show();
    if (!isVisible())
        PLLog("ERR: popover not shown in %s", "-[PCARectViewController openPickerRelativeToRect:ofView:preferredEdge:completionHandler:]");
    fields_[0]->setFocus();
}

void PCARectViewController::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A field being edited counts before the step is made.
    for (int i = 0; i < 4; ++i)
        if (fields_[size_t(i)]->hasFocus() && fields_[size_t(i)]->text() != target_.fieldText(PCARectTarget::Component(i)))
            target_.textFieldUsed(PCARectTarget::Component(i), fields_[size_t(i)]->text());
    // The handler is taken out before it runs, so a second hide finds none, and a handler that
    // opens the pop-over again can store a new one without losing it.
    if (auto handler = std::exchange(popoverClosedHandler_, nullptr))
        handler();
}
