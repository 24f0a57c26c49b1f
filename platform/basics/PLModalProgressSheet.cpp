/*
 * Keeps the sheet's wanted state under a mutex and copies it into Qt widgets on the main thread.
 * Setters pass through change(), which edits the state and then applies it at once or queues an
 * apply. Beginning builds the widgets and closing runs the completion, each at most once thanks to
 * the begun and closed flags. The widgets sit in a separately shared struct, so their deletion can
 * outlast the sheet.
 */
#include "platform/basics/PLModalProgressSheet.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The bar moves in whole steps: a value of 0.2504 shows as step 250.
constexpr int barSteps = 1000;

// Only the owner ends a progress sheet: Escape and the window's close button do nothing.
class SheetDialog : public QDialog {
public:
    using QDialog::QDialog;
    // QDialog sends Escape through reject(). hide() does not pass through here, so the owner can
    // still take the dialog down.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

} // namespace

std::shared_ptr<PLModalProgressSheet> PLModalProgressSheet::create()
{
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<PLModalProgressSheet>(new PLModalProgressSheet);
}

PLModalProgressSheet::~PLModalProgressSheet()
{
    // Captures the shared widgets and not `this`, which may be gone when the call runs. The
    // QPointer is null if a parent window has already deleted the dialog.
    runOnMain(
        [ui = ui_] {
            if (ui->dialog) {
                ui->dialog->hide();
                ui->dialog->deleteLater();
            }
        },
        true);
}

// The edit runs with lock_ held, so it must not call anything that takes the lock again, such as
// the getters.
template <class F> void PLModalProgressSheet::change(F&& edit)
{
    bool queue = false;
    const bool onMain = isMainThread();
    {
        std::lock_guard g(lock_);
        edit(state_);
        // A worker setting 0.1, 0.2 and 0.3 before the main thread gets round to it queues one
        // apply, which shows 0.3.
        if (!onMain && !applyQueued_) {
            applyQueued_ = true;
            queue = true;
        }
    }
    if (onMain) {
        applyOnMain();
    } else if (queue) {
        // Held weakly, so a pending redraw does not keep a released sheet alive.
        runOnMain([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->applyOnMain();
        });
    }
}

void PLModalProgressSheet::setShowTitle(bool show) { change([&](State& s) { s.showTitle = show; }); }
void PLModalProgressSheet::setTitleLabel(const QString& title) { change([&](State& s) { s.title = title; }); }
void PLModalProgressSheet::setShowTopLabel(bool show) { change([&](State& s) { s.showTopLabel = show; }); }
void PLModalProgressSheet::setTopLabel(const QString& text) { change([&](State& s) { s.topLabel = text; }); }
void PLModalProgressSheet::setShowTopBar(bool show) { change([&](State& s) { s.showTopBar = show; }); }
void PLModalProgressSheet::setTopBarIndeterminate(bool on) { change([&](State& s) { s.indeterminate = on; }); }

void PLModalProgressSheet::setTopBarValue(double value)
{
    // NaN compares false with both bounds, so the clamp would let it through to the rounding.
    if (std::isnan(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    change([&](State& s) { s.value = value; });
}

void PLModalProgressSheet::applyOnMain()
{
    State s;
    {
        std::lock_guard g(lock_);
        // Cleared in the same locked section as the copy: an earlier edit is in the copy, and a
        // later one off the main thread queues a new apply. Otherwise an edit could be left
        // unshown.
        applyQueued_ = false;
        s = state_;
    }
    Ui& ui = *ui_;
    if (!ui.dialog)
        return;
    ui.dialog->setWindowTitle(s.title);
    ui.title->setText(s.title);
    ui.title->setVisible(s.showTitle);
    ui.label->setText(s.topLabel);
    ui.label->setVisible(s.showTopLabel);
    ui.bar->setVisible(s.showTopBar);
    if (s.indeterminate) {
        // An empty range makes QProgressBar show its busy animation.
        ui.bar->setRange(0, 0);
    } else {
        ui.bar->setRange(0, barSteps);
        ui.bar->setValue(int(std::lround(s.value * barSteps)));
    }
}

void PLModalProgressSheet::beginSheetModalForWindow(QWidget* window, CompletionHandler completion)
{
    if (!isMainThread()) {
        PLLog("ERR: %s called off the main thread, moving it there", __func__);
        // If the window is destroyed before the queued call runs, the QPointer gives null and the
        // dialog opens on its own, non-modal.
        runOnMain([self = shared_from_this(), w = QPointer<QWidget>(window), c = std::move(completion)]() mutable {
            self->beginSheetModalForWindow(w, std::move(c));
        });
        return;
    }
    {
        std::lock_guard g(lock_);
        if (begun_ || closed_)
            return;
        begun_ = true;
    }
    // Stored before the application check, so that closing still calls it when no dialog was made.
    completion_ = std::move(completion);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        PLLog("ERR: no widget application, progress sheet \"%s\" not shown", qPrintable(titleLabel()));
        return;
    }
    Ui& ui = *ui_;
    auto* dialog = new SheetDialog(window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::NonModal);
    auto* layout = new QVBoxLayout(dialog);
    ui.title = new QLabel(dialog);
    QFont bold = ui.title->font();
    bold.setBold(true);
    ui.title->setFont(bold);
    ui.label = new QLabel(dialog);
    ui.label->setTextFormat(Qt::PlainText);   // file names, never markup
    ui.title->setTextFormat(Qt::PlainText);
    ui.bar = new QProgressBar(dialog);
    ui.bar->setTextVisible(false);
    layout->addWidget(ui.title);
    layout->addWidget(ui.label);
    layout->addWidget(ui.bar);
    dialog->setMinimumWidth(420);
    ui.dialog = dialog;
    // Edits made before this point reached only the state, so the new widgets are filled before
    // they are shown.
    applyOnMain();
    dialog->show();
}

void PLModalProgressSheet::closeWithReturnCode(int code)
{
    if (!isMainThread()) {
        // Held strongly so that the completion runs even if the owner lets go meanwhile.
        runOnMain([self = shared_from_this(), code] { self->closeOnMain(code); });
        return;
    }
    closeOnMain(code);
}

void PLModalProgressSheet::closeOnMain(int code)
{
    {
        std::lock_guard g(lock_);
        if (closed_)
            return;
        closed_ = true;
    }
    Ui& ui = *ui_;
    if (ui.dialog) {
        ui.dialog->hide();
        ui.dialog->deleteLater();
    }
    // Runs from a local, outside the lock: the handler may query the sheet without deadlock, and
    // it stays alive even if it releases the sheet. Clearing the member also drops what the
    // handler captured.
    CompletionHandler completion = std::move(completion_);
    completion_ = nullptr;
    if (completion)
        completion(code);
}

QString PLModalProgressSheet::titleLabel() const
{
    std::lock_guard g(lock_);
    return state_.title;
}

QString PLModalProgressSheet::topLabel() const
{
    std::lock_guard g(lock_);
    return state_.topLabel;
}

double PLModalProgressSheet::topBarValue() const
{
    std::lock_guard g(lock_);
    return state_.value;
}

bool PLModalProgressSheet::topBarIndeterminate() const
{
    std::lock_guard g(lock_);
    return state_.indeterminate;
}

bool PLModalProgressSheet::isShowing() const
{
    std::lock_guard g(lock_);
    return begun_ && !closed_;
}
