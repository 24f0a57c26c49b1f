/*
 * Builds the preferences window and runs the movement between its panes. A change of sidebar
 * selection leads to a check for unsaved changes and then to swapping the pane in the scroll area;
 * closing the window makes a similar check over the whole pane list. Both checks may be answered
 * later through a completion handler, so the handlers hold guarded pointers and finish the switch
 * or the hiding themselves. Sidebar rows and the pane array share one index, so the array must be
 * set before the sidebar is rebuilt.
 */
#include "prefs/M6PrefsWindowController.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLAlertBox.h"
#include "prefs/M6PrefsPaneController.h"
#include "prefs/M6PrefsPaneLoader.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

// The window itself: its close button asks the controller, its activation refreshes the pane.
class M6PrefsWindow final : public QWidget {
public:
    // Only stores the reference: the controller is still inside its own constructor when it makes
    // this window, so it must not be called from here.
    explicit M6PrefsWindow(M6PrefsWindowController& controller) : controller_(controller)
    {
        setWindowTitle(QStringLiteral("Preferences"));
        setObjectName(QStringLiteral("M6PrefsWindow"));
    }

protected:
    // Accepting the event only hides the window, as it is not set to delete on close, so
    // showWindow can bring the same one back.
    void closeEvent(QCloseEvent* event) override
    {
        if (controller_.windowShouldClose())
            event->accept();
        else
            event->ignore();
    }
    void changeEvent(QEvent* event) override
    {
        // ActivationChange arrives both on gaining and on losing focus; isActiveWindow() keeps
        // only the gain.
        if (event->type() == QEvent::ActivationChange && isActiveWindow())
            controller_.windowDidBecomeMain();
        QWidget::changeEvent(event);
    }

private:
    M6PrefsWindowController& controller_;
};

namespace {
// The first controller constructed, until it is destroyed; later ones do not replace it.
M6PrefsWindowController* gShared = nullptr;
constexpr int kPaneRole = Qt::UserRole + 1;
} // namespace

// ---------------------------------------------------------------- list controller

M6PrefsListController::M6PrefsListController(M6PrefsWindow* window, QListWidget* sidebar, QLabel* paneLabel,
                                             QWidget* paneView, QScrollArea* scrollView,
                                             QPushButton* restoreDefaultsButton)
    : QObject(window), prefsWindow_(window), paneSidebar_(sidebar), paneLabel_(paneLabel), paneView_(paneView),
      scrollView_(scrollView), restoreDefaultsButton_(restoreDefaultsButton)
{
    // The flag lets reloadData clear and refill the list without each selection change being taken
    // for a user's choice.
    connect(sidebar, &QListWidget::itemSelectionChanged, this, [this] {
        if (!reselecting_)
            switchToSelectedPaneWithUnsaveCheck();
    });
    connect(restoreDefaultsButton, &QPushButton::clicked, this, [this] { resetToDefaultsButtonUsed(); });
    // Starts with no pane, which sets an empty header and the plain "Restore Defaults" text.
    switchViewToPrefsPane(nullptr);
}

void M6PrefsListController::setPanesArray(std::vector<M6PrefsPaneController*> panes)
{
    // Does not touch the sidebar; call reloadData afterwards so that rows and array indexes agree
    // again. The panes are not owned by this vector.
    panes_ = std::move(panes);
}

void M6PrefsListController::reloadData()
{
    // A blocking queued call made on the object's own thread would deadlock, hence the test first.
    // A caller on another thread waits for the rebuild, so it must not hold a lock the main thread
    // needs.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { reloadData(); }, Qt::BlockingQueuedConnection);
        return;
    }
    if (!paneSidebar_)
        return;
    // clear() and setCurrentRow() change the selection; without the flag they would start a pane
    // switch, possibly with an unsaved-changes question.
    reselecting_ = true;
    paneSidebar_->clear();
    for (M6PrefsPaneController* pane : panes_) {
        auto* item = new QListWidgetItem(pane->paneThumbnail(), pane->paneShortTitle());
        item->setData(kPaneRole, QVariant::fromValue(static_cast<void*>(pane)));
        if (pane->isGroup()) {
            // A heading: can not be selected.
            item->setFlags(Qt::ItemIsEnabled);
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        paneSidebar_->addItem(item);
    }
    // Finds the row again by pane rather than by old number, so the highlight follows the shown
    // pane even if the order changed. If that pane is no longer in the array, nothing is
    // highlighted.
    const int shown = rowOf(current_);
    if (shown >= 0)
        paneSidebar_->setCurrentRow(shown);
    reselecting_ = false;
}

int M6PrefsListController::rowOf(const M6PrefsPaneController* pane) const
{
    if (!pane)
        return -1;
    for (size_t i = 0; i < panes_.size(); ++i)
        if (panes_[i] == pane)
            return int(i);
    return -1;
}

void M6PrefsListController::selectRow(int row)
{
    // Takes the -1 that rowOf returns for an unknown pane and does nothing.
    if (!paneSidebar_ || row < 0 || row >= paneSidebar_->count())
        return;
    // Clearing first makes the selection change even when the row was already selected. The empty
    // selection in between is harmless, because the switch handler returns when no pane is
    // selected.
    paneSidebar_->clearSelection();
    paneSidebar_->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

void M6PrefsListController::switchToPaneWithTitle(const QString& title)
{
    if (title.isEmpty())
        return;
    // An unknown title passes through as a null pane and then row -1, so the selection stays. A
    // match goes through the sidebar and therefore gets the same unsaved-changes check as a click.
    selectRow(rowOf(findPaneByTitle(title)));
}

M6PrefsPaneController* M6PrefsListController::findPaneByTitle(const QString& title) const
{
    if (title.isNull())
        return nullptr;
    // Compares the full title, not the short one shown in the sidebar, and the first match wins.
    // The comparison is case-sensitive.
    for (M6PrefsPaneController* pane : panes_)
        if (!pane->paneTitle().isNull() && pane->paneTitle() == title)
            return pane;
    return nullptr;
}

M6PrefsPaneController* M6PrefsListController::selectedPane() const
{
    if (!paneSidebar_)
        return nullptr;
    const QList<QListWidgetItem*> items = paneSidebar_->selectedItems();
    if (items.isEmpty())
        return nullptr;
    const int row = paneSidebar_->row(items.first());
    // The bounds test covers an array that was replaced by a shorter one before the sidebar was
    // rebuilt.
    return row >= 0 && size_t(row) < panes_.size() ? panes_[size_t(row)] : nullptr;
}

M6PrefsPaneController* M6PrefsListController::firstUnsavedPane() const
{
    for (M6PrefsPaneController* pane : panes_)
        if (pane->hasUnsavedChanged())
            return pane;
    return nullptr;
}

M6PrefsPaneController* M6PrefsListController::getAndSelectFirstUnsavedPane()
{
    M6PrefsPaneController* pane = firstUnsavedPane();
    if (pane)
        selectRow(rowOf(pane));
    return pane;
}

void M6PrefsListController::refreshCurrentPane()
{
    if (M6PrefsPaneController* pane = selectedPane())
        pane->refreshStatus();
}

void M6PrefsListController::resetToDefaultsButtonUsed()
{
    resetPaneToDefault(selectedPane());
}

void M6PrefsListController::switchToSelectedPaneWithUnsaveCheck()
{
    // The sidebar already highlights the new row at this point, while current_ is still the pane
    // on screen; the two differ until the switch is done.
    M6PrefsPaneController* shown = current_;
    M6PrefsPaneController* selected = selectedPane();
    if (!selected)
        return;
    if (shown && shown != selected && shown->hasUnsavedChanged()) {
        // The answer may come after either pane has been deleted; the guarded pointers then read
        // as null.
        QPointer<M6PrefsPaneController> shownP(shown), selectedP(selected);
        const bool asked = shown->showUnsavedChangesAlertIfNeededWithCompletionHandler(
            [this, shownP, selectedP](int response) {
                if (response == M6PrefsPaneController::kAlertThirdButton) {
                    // Puts the highlight back on the shown pane. This raises the selection handler
                    // again, but shown and selected are now equal, so it asks nothing and the
                    // switch returns early.
                    selectRow(rowOf(shownP));
                    return;
                }
                // Only the second button discards the edits; every answer but the third goes on to
                // the switch.
                if (response == M6PrefsPaneController::kAlertSecondButton && shownP)
                    shownP->revertToLastSavedState();
                switchViewToPrefsPane(selectedP);
            });
        // When the question was put, the handler above does the switch; going on here would switch
        // before the answer.
        if (asked)
            return;
    }
    switchViewToPrefsPane(selected);
}

void M6PrefsListController::switchViewToPrefsPane(M6PrefsPaneController* pane)
{
    if (current_) {
        if (current_ == pane)
            return;
        // The old pane is told it is inactive before current_ moves on, and before the new pane is
        // activated.
        current_->setPaneIsActive(false);
    }
    current_ = pane;
    if (pane)
        pane->setPaneIsActive(true);
    if (paneView_) {
        QLayout* layout = paneView_->layout();
        // Panes are hidden and kept, not deleted, so their state survives a switch. Only direct
        // children are taken, which leaves the controls inside each pane alone.
        for (QWidget* child : paneView_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            layout->removeWidget(child);
            child->hide();
        }
    }
    if (paneLabel_)
        paneLabel_->setText(QString());
    if (restoreDefaultsButton_)
        restoreDefaultsButton_->setText(QStringLiteral("Restore Defaults"));
    if (!pane || !paneView_)
        return;
    pane->refreshStatus();
    if (paneLabel_)
        paneLabel_->setText(QStringLiteral("%1 Settings").arg(pane->paneTitle()));
    if (restoreDefaultsButton_) {
        // The button uses the short title and the header the full one: the Section Presets pane
        // gives "Section Presets Settings" and "Restore Presets Defaults".
        restoreDefaultsButton_->setText(QStringLiteral("Restore %1 Defaults").arg(pane->paneShortTitle()));
        const bool can = pane->canRestoreDefaults();
        restoreDefaultsButton_->setEnabled(can);
        restoreDefaultsButton_->setVisible(can);
    }
    pane->setParent(paneView_);
    paneView_->layout()->addWidget(pane);
    // Needed every time: a pane shown before was hidden on leaving, and setParent to a new parent
    // hides a widget as well.
    pane->show();
    if (scrollView_)
        scrollView_->verticalScrollBar()->setValue(0);
}

void M6PrefsListController::resetPaneToDefault(M6PrefsPaneController* pane)
{
    if (!pane)
        return;
    PLAlertRequest request;
    request.title = QStringLiteral("Reset “%1” to default settings?").arg(pane->paneTitle());
    request.message = QStringLiteral("These settings will be restored to factory defaults. This can not be undone.");
    request.button1 = QStringLiteral("OK");
    request.button2 = QStringLiteral("Cancel");
    // Any result other than 1000 leaves the settings untouched.
    if (PLShowAlert(request).button != 1000)
        return;
    PLLog("\t\tresetting %s prefs pane to default", qPrintable(pane->paneTitle()));
    QPointer<M6PrefsPaneController> p(pane);
    // Runs from the event loop once the click handler has returned. With the pane as context, the
    // call is dropped if the pane is destroyed first.
    QTimer::singleShot(0, pane, [p] {
        if (p)
            p->resetToDefaults();
    });
}

// ---------------------------------------------------------------- window controller

M6PrefsWindowController::M6PrefsWindowController()
{
    auto* window = new M6PrefsWindow(*this);
    window_ = window;
    window->resize(860, 600);
    auto* sidebar = new QListWidget(window);
    sidebar->setObjectName(QStringLiteral("prefsSidebar"));
    sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar->setFixedWidth(190);
    sidebar->setIconSize(QSize(28, 28));
    auto* label = new QLabel(window);
    label->setObjectName(QStringLiteral("prefsPaneLabel"));
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    label->setFont(f);
    auto* scroll = new QScrollArea(window);
    scroll->setWidgetResizable(true);
    // Has no parent here because setWidget below makes the scroll area its owner.
    auto* container = new QWidget;
    auto* containerLayout = new QVBoxLayout(container);
    containerLayout->setAlignment(Qt::AlignTop);
    scroll->setWidget(container);
    auto* restore = new QPushButton(window);
    restore->setObjectName(QStringLiteral("prefsRestoreDefaults"));

    auto* right = new QVBoxLayout;
    right->addWidget(label);
    right->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(restore);
    right->addLayout(buttons);
    auto* top = new QHBoxLayout(window);
    top->addWidget(sidebar);
    top->addLayout(right, 1);

    // The list controller is a child of the window and goes with it. The container must already
    // have its layout, since the constructor's first pane switch works on it.
    listController_ = new M6PrefsListController(window, sidebar, label, container, scroll, restore);
    paneLoader_ = std::make_unique<M6PrefsPaneLoader>(container);
    listController_->setPanesArray(paneLoader_->panesArray());
    listController_->reloadData();
    if (!gShared)
        gShared = this;
}

M6PrefsWindowController::~M6PrefsWindowController()
{
    // Clears the shared pointer only if it refers to this object, so destroying a second
    // controller does not affect the first.
    if (gShared == this)
        gShared = nullptr;
    // A controller held by a static goes after the application, and the window system with it: a
    // shown child window (an alert, an editor) would crash hiding itself. The process is ending.
    if (QCoreApplication::instance())
        delete window_.data();
}

M6PrefsWindowController* M6PrefsWindowController::sharedController()
{
    return gShared;
}

QWidget* M6PrefsWindowController::window() const
{
    return window_;
}

void M6PrefsWindowController::showWindow()
{
    if (!window_)
        return;
    window_->show();
    window_->raise();
    // Gaining focus leads through changeEvent to windowDidBecomeMain, which refreshes the selected
    // pane.
    window_->activateWindow();
}

bool M6PrefsWindowController::windowShouldClose()
{
    if (!listController_)
        return true;
    // Selects the pane too, so the user can see which settings the question is about.
    M6PrefsPaneController* pane = listController_->getAndSelectFirstUnsavedPane();
    if (!pane)
        return true;
    QPointer<M6PrefsPaneController> p(pane);
    QPointer<M6PrefsWindow> w(window_);
    // Captures guarded pointers and not the controller. The second button reverts the edits, the
    // first or second then hides the window, and any other answer leaves it open.
    const bool asked = pane->showUnsavedChangesAlertIfNeededWithCompletionHandler([p, w](int response) {
        if (response == M6PrefsPaneController::kAlertSecondButton && p)
            p->revertToLastSavedState();
        if ((response == M6PrefsPaneController::kAlertFirstButton ||
             response == M6PrefsPaneController::kAlertSecondButton) && w)
            w->hide();
    });
    // Once a question is put, this close attempt is refused and the handler hides the window
    // later. It uses hide() rather than close(), which would run this check again.
    return !asked;
}

void M6PrefsWindowController::windowDidBecomeMain()
{
    if (listController_)
        listController_->refreshCurrentPane();
}
