/*
 * Builds the panel for one WindowInput and keeps its widgets and the input in step in both
 * directions. A widget's signal reaches textFieldUsed(), stepperUsed() or buttonUsed(), which
 * write to the input and end in changed(); that reloads the widgets from the input through
 * refresh() and posts a notification for other views. The input holds the real values, and the
 * widgets are rewritten from it after each accepted edit. Steppers are set with their signals
 * blocked, since otherwise a reload would count as a new edit.
 */
#include "io/video-in/panels/WindowInputController.h"

#include "io/video-in/WindowInput.h"
#include "io/video-in/WindowVidInputsCtrlr.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>

namespace {

constexpr int kMaxPad = 4096;

// The rate as the field shows it: at least one fraction digit, at most three.
QString rateText(double fps)
{
    // Both the text and the decimal point come from the default locale, the one textFieldUsed()
    // parses with, so a shown rate can be read back. 12.5 starts as "12.500" and ends as "12.5";
    // 30 starts as "30.000" and stops at "30.0", where one digit is left after the point.
    QString s = QLocale().toString(fps, 'f', 3);
    const QChar point = QLocale().decimalPoint().front();
    while (s.endsWith(QLatin1Char('0')) && s.indexOf(point) >= 0 && s.indexOf(point) < s.size() - 2)
        s.chop(1);
    return s;
}

// A field's integer value: the leading number of its text, 0 without one.
int intValue(const QLineEdit* field)
{
    bool ok = false;
    const double v = QLocale().toDouble(field->text().trimmed(), &ok);
    // A fraction is cut toward zero: "12.9" gives 12. Empty text fails both conversions and gives
    // 0.
    return ok ? int(v) : field->text().trimmed().toInt();
}

} // namespace

WindowInputController::WindowInputController(const std::shared_ptr<WindowInput>& input) : LiveInputControllerOf(input, QStringLiteral("Unknown Window Input"))
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("windowInputController"));
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(6, 4, 6, 4);
    auto field = [view](const QString& name) {
        auto* f = new QLineEdit(view);
        f->setObjectName(name);
        f->setMaximumWidth(64);
        return f;
    };
    fpsField_ = field(QStringLiteral("winInputFPSField"));
    grid->addWidget(new QLabel(QStringLiteral("FPS:"), view), 0, 0);
    grid->addWidget(fpsField_, 0, 1);
    sizeLabel_ = new QLabel(view);
    sizeLabel_->setObjectName(QStringLiteral("winInputSizeLabel"));
    grid->addWidget(sizeLabel_, 0, 2, 1, 3);
    // The order has to match the Side enum, because the index i is also the side passed to
    // setPad() and used by padField() and padStepper().
    const char* names[] = {"L", "R", "T", "B"};
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::fromLatin1(names[i]);
        padFields_[i] = field(QStringLiteral("winInput%1PadField").arg(n));
        padSteppers_[i] = new QSpinBox(view);
        padSteppers_[i]->setObjectName(QStringLiteral("winInput%1PadStepper").arg(n));
        padSteppers_[i]->setRange(0, kMaxPad);
        // Typing 120 into a stepper then reports one change when the entry is finished, not 1, 12
        // and 120 on the way.
        padSteppers_[i]->setKeyboardTracking(false);
        // Two sides to a row, three columns each for label, field and stepper: L (0) starts at row
        // 1, column 0, R (1) at row 1, column 3, and B (3) at row 2, column 3.
        const int row = 1 + i / 2, col = (i % 2) * 3;
        grid->addWidget(new QLabel(n + QLatin1Char(':'), view), row, col);
        grid->addWidget(padFields_[i], row, col + 1);
        grid->addWidget(padSteppers_[i], row, col + 2);
    }
    sizeButton_ = new QCheckBox(QStringLiteral("Limit size"), view);
    sizeButton_->setObjectName(QStringLiteral("winInputLimitBox"));
    wField_ = field(QStringLiteral("winInputLimitW"));
    hField_ = field(QStringLiteral("winInputLimitH"));
    grid->addWidget(sizeButton_, 3, 0, 1, 2);
    grid->addWidget(wField_, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("x"), view), 3, 3);
    grid->addWidget(hField_, 3, 4);
    view->adjustSize();
    setContentView(view);

    for (QLineEdit* f : {fpsField_.data(), padFields_[0].data(), padFields_[1].data(), padFields_[2].data(), padFields_[3].data(),
                         wField_.data(), hField_.data()})
        QObject::connect(f, &QLineEdit::editingFinished, f, [this, f] { textFieldUsed(f); });
    for (QSpinBox* s : padSteppers_)
        QObject::connect(s, &QSpinBox::valueChanged, s, [this, s] { stepperUsed(s); });
    QObject::connect(sizeButton_, &QCheckBox::clicked, sizeButton_, [this] { buttonUsed(); });
}

void WindowInputController::refresh()
{
    const auto in = refreshTitle();
    // The QPointer turns null once the widgets are destroyed, so a late refresh stops here too.
    if (!in || !fpsField_)
        return;
    const double fps = in->throttlerFPS();
    fpsField_->setText(rateText(fps > 0 ? fps : 0));
    const int pads[] = {in->lPad(), in->rPad(), in->tPad(), in->bPad()};
    for (int i = 0; i < 4; ++i) {
        padFields_[i]->setText(QString::number(pads[i]));
        // valueChanged also fires for values set from code. A pad of 5000 would be held at 4096 by
        // the stepper's range, and without the blocker stepperUsed() would write that 4096 back to
        // the input.
        const QSignalBlocker quiet(padSteppers_[i]);
        padSteppers_[i]->setValue(pads[i]);
    }
    const QSizeF size = in->calcFrame();
    sizeLabel_->setText(QStringLiteral("size: %1 x %2").arg(int(size.width())).arg(int(size.height())));
    // Only clicked is connected, and setChecked() does not send it, so no blocker is needed here.
    sizeButton_->setChecked(in->limitSizeFlag());
    wField_->setText(QString::number(int(in->limitSize().width())));
    hField_->setText(QString::number(int(in->limitSize().height())));
}

void WindowInputController::changed()
{
    refresh();
    // The Vid In tab's row and settings follow.
    NotificationCenter::defaultCenter().post(WinVidInputPropertyChangedNotification);
}

void WindowInputController::setPad(int side, int value)
{
    const auto in = videoInput();
    if (!in)
        return;
    switch (side) {
    case Left: in->setLPad(value); break;
    case Right: in->setRPad(value); break;
    case Top: in->setTPad(value); break;
    default: in->setBPad(value); break;
    }
}

// Applies one field once its editing is finished. The sender decides which value is set; a width
// or height limit is combined with the other dimension as the input has it now.
void WindowInputController::textFieldUsed(QLineEdit* sender)
{
    const auto in = videoInput();
    if (deleted() || !in || !sender)
        return;
    if (sender == fpsField_) {
        bool ok = false;
        const double fps = QLocale().toDouble(sender->text().trimmed(), &ok);
        if (!ok) {
            PLLog("\t\terr: %s, couldnt parse string %s, bailing", "textFieldUsed:", qPrintable(sender->text()));
            // Leaving before changed() keeps the rejected text in the field and posts nothing.
            return;
        }
        in->setThrottlerFPS(fps);
    } else if (sender == wField_) {
        in->setLimitSize(QSizeF(intValue(sender), in->limitSize().height()));
    } else if (sender == hField_) {
        in->setLimitSize(QSizeF(in->limitSize().width(), intValue(sender)));
    } else {
        for (int i = 0; i < 4; ++i)
            if (sender == padFields_[i]) {
                const int v = intValue(sender);
                setPad(i, v);
                const QSignalBlocker quiet(padSteppers_[i]);
                padSteppers_[i]->setValue(v);
            }
    }
    changed();
}

void WindowInputController::stepperUsed(QSpinBox* sender)
{
    if (deleted() || !videoInput())
        return;
    for (int i = 0; i < 4; ++i)
        if (sender == padSteppers_[i]) {
            // The value is already within 0 to kMaxPad here, as the stepper enforces its own
            // range.
            setPad(i, sender->value());
            padFields_[i]->setText(QString::number(sender->value()));
        }
    changed();
}

void WindowInputController::buttonUsed()
{
    if (const auto in = videoInput(); in && !deleted())
        in->setLimitSizeFlag(sizeButton_->isChecked());
    changed();
}
