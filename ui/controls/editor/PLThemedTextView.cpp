/*
 * Gives a text edit its theme colours and turns its key and mouse events into delegate calls. The
 * event filter lets the base filter act on a paint first and logs if colours are still missing,
 * while a label redraw notification fetches them at once and logs on failure. Presses and double
 * clicks only update a click count; the release reads it and reports. The notification callback
 * and the theming object both call back into the core, so its destructor takes them down before
 * its other members go.
 */
#include "ui/controls/editor/PLThemedTextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLogRepeats.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/FieldEditorColors.h"

#include <QApplication>
#include <QPointer>

namespace {

// A view outside any themed window retries at every paint: its complaint is counted, not repeated.
PLLogRepeats& noSupplierLog()
{
    // Allocated once and not deleted, so a view that paints late in the program's exit still finds
    // it.
    static PLLogRepeats* log = new PLLogRepeats(std::chrono::seconds(30));
    return *log;
}

// Paints without a supplier are logged too.
class TextViewTheming : public LazyTheming {
public:
    TextViewTheming(QWidget* view, Apply apply, std::function<void()> noSupplier)
        : LazyTheming(view, {}, std::move(apply)), noSupplier_(std::move(noSupplier))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The base filter goes first: needsColors() read after it tells whether this paint still
        // lacks a supplier, while read before it would also log paints at which the fetch
        // succeeds.
        const bool taken = LazyTheming::eventFilter(watched, event);
        if (watched == view() && event->type() == QEvent::Paint && needsColors() && noSupplier_)
            noSupplier_();
        return taken;
    }

private:
    std::function<void()> noSupplier_;
};

} // namespace

PLThemedTextViewCore::PLThemedTextViewCore(QTextEdit* view, const char* className) : view_(view), className_(className)
{
    theming_ = new TextViewTheming(
        view,
        [view](FormatSupplier& supplier) {
            ApplyFormatSupplierColorsToFieldEditor(&supplier, view, false);
            view->update();
            view->viewport()->update();
            if (QWidget* parent = view->parentWidget())
                parent->update();
        },
        [this] { logNoSupplier(); });
    QPointer<QTextEdit> guard(view);
    observer_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kLabels), nullptr, [this, guard](const PLNotification&) {
            if (guard)
                redrawNotification();
        }));
}

PLThemedTextViewCore::~PLThemedTextViewCore()
{
    observer_ = {};
    delete theming_;   // its hooks call back into this object
    setTitle(QString());
}

QString PLThemedTextViewCore::title() const
{
    std::lock_guard g(titleLock_);
    return title_;
}

void PLThemedTextViewCore::setTitle(const QString& title)
{
    std::lock_guard g(titleLock_);
    title_ = title;
}

bool PLThemedTextViewCore::needsColors() const
{
    return theming_->needsColors();
}

void PLThemedTextViewCore::logNoSupplier() const
{
    // A view without a parent is its own window() and is logged as "(null)".
    const QWidget* window = view_->window();
    const QString name = window == view_ ? QStringLiteral("(null)")
                                         : QStringLiteral("<%1: 0x%2>")
                                               .arg(QString::fromLatin1(window->metaObject()->className()))
                                               .arg(quintptr(window), 0, 16);
    noSupplierLog().log("ERR: %s, no format supplier, parent window is %s",
                        qPrintable(QStringLiteral("%1::redrawNotification").arg(QLatin1String(className_))), qPrintable(name));
}

void PLThemedTextViewCore::redrawNotification()
{
    if (!theming_->applyTheme())
        logNoSupplier();
}

void PLThemedTextViewCore::formatSupplierMayHaveChanged()
{
    ::formatSupplierMayHaveChanged(view_);
}

bool PLThemedTextViewCore::keyPressed(QKeyEvent* event)
{
    // Key_Return, the main keyboard's key, gets false here and goes on to the base class, which
    // inserts the line break.
    if (event->key() != Qt::Key_Enter || !(event->modifiers() & Qt::KeypadModifier))
        return false;
    if (event->modifiers() & Qt::ShiftModifier) {
        // Ends editing: the window takes the keyboard.
        QWidget* window = view_->window();
        if (window != view_)
            window->setFocus(Qt::OtherFocusReason);
        if (view_->hasFocus())
            view_->clearFocus();
    } else if (const auto d = delegate_.lock()) {
        d->textViewEnterKeyPressed(view_);
    }
    // Taken even without a delegate, so the keypad key does not insert a line break then either.
    event->accept();
    return true;
}

void PLThemedTextViewCore::mousePressed(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt reports the second press of a double click apart; later quick presses count on.
    const bool quick = lastPress_.isValid() && lastPress_.elapsed() < QApplication::doubleClickInterval()
                       && (event->position().toPoint() - lastPressPos_).manhattanLength() < QApplication::startDragDistance();
    // A press, a double click and a third quick press nearby give 1, 2, 3. A quick press after a
    // count of 1 stays 1, because the step to 2 comes only from the double click event.
    clickCount_ = quick && clickCount_ >= 2 ? clickCount_ + 1 : 1;
    lastPress_.start();
    lastPressPos_ = event->position().toPoint();
}

void PLThemedTextViewCore::mouseDoubleClicked(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    clickCount_ = 2;
    lastPress_.start();
    lastPressPos_ = event->position().toPoint();
}

void PLThemedTextViewCore::mouseReleased(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const auto d = delegate_.lock();
    if (!d)
        return;
    // A double click therefore reports twice, clicked at its first release and double clicked at
    // its second; counts of 3 and more report nothing.
    if (clickCount_ == 1)
        d->textViewClicked(view_);
    else if (clickCount_ == 2)
        d->textViewDoubleClicked(view_);
}
