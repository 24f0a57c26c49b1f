/*
 * Wraps a line edit as a menu entry and passes its text to a handler. Showing or hiding the view
 * flips a flag and calls back into the item, which starts or deletes the poll timer and empties
 * the field. The typing pause, the poll and the keys caught in eventFilter lead to
 * searchFieldUsed, where a comparison with lastSearchString_ drops repeats, so a reset must keep
 * that string and the field in step.
 */
#include "ui/workspace/PLMenuItemSearch.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QLineEdit>
#include <QTimer>

namespace {
// The typing pause after which the field reports its text.
constexpr int kTypingPauseMs = 300;
constexpr int kPollIntervalMs = 1000;
} // namespace

// ---- NSMenuItemSearchView

NSMenuItemSearchView::NSMenuItemSearchView()
{
    resize(200, 26);
    setMinimumSize(200, 26);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);   // width-sizable
}

void NSMenuItemSearchView::viewDidMoveToWindow()
{
    if (viewDidMoveToWindowHandler_)
        viewDidMoveToWindowHandler_(this);
}

void NSMenuItemSearchView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (inWindow_)
        return;
    // Set before the callback, which reads isInWindow() to tell an opening from a closing.
    inWindow_ = true;
    viewDidMoveToWindow();
}

void NSMenuItemSearchView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!inWindow_)
        return;
    inWindow_ = false;
    viewDidMoveToWindow();
}

// ---- PLMenuItemSearch

PLMenuItemSearch* PLMenuItemSearch::createWithSearchHandler(const PLMenuSearchHandler& searchHandler)
{
    if (!searchHandler)
        return nullptr;
    return new PLMenuItemSearch(searchHandler);
}

PLMenuItemSearch::PLMenuItemSearch(const PLMenuSearchHandler& searchHandler)
    : QWidgetAction(nullptr), searchHandler_(searchHandler)
{
    setText(QStringLiteral("Search"));
    lastSearchString_ = QString(QLatin1String(""));

    auto* view = new NSMenuItemSearchView();
    QPointer<PLMenuItemSearch> weakSelf(this);
    view->setViewDidMoveToWindowHandler([weakSelf](NSMenuItemSearchView* v) {
        if (weakSelf)
            weakSelf->menuOpenedOrClosed(v->isInWindow());
    });

    // 10 points in from the left and right, 1 from the top and bottom; grows with the view.
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(10, 1, 10, 1);
    auto* field = new QLineEdit(view);
    field->setPlaceholderText(QStringLiteral("Search"));
    field->setClearButtonEnabled(true);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(field);
    searchField_ = field;
    view_ = view;

    typingPause_ = new QTimer(this);
    typingPause_->setSingleShot(true);
    typingPause_->setInterval(kTypingPauseMs);
    connect(typingPause_, &QTimer::timeout, this, [this]() { searchFieldUsed(searchField_); });
    // Starting a running timer restarts it: changes at 0, 100 and 200 ms give one report at 500
    // ms.
    connect(field, &QLineEdit::textChanged, typingPause_, qOverload<>(&QTimer::start));
    // Inside a QMenu, eventFilter consumes Return before the field sees it; this serves a field
    // whose view has no menu as its parent.
    connect(field, &QLineEdit::returnPressed, this, [this]() { searchFieldUsed(searchField_); });
    field->installEventFilter(this);

    setDefaultWidget(view);
}

PLMenuItemSearch::~PLMenuItemSearch()
{
    if (checkSearchStringTimer_) {
        checkSearchStringTimer_->stop();
        delete checkSearchStringTimer_;
    }
}

void PLMenuItemSearch::menuOpenedOrClosed(bool open)
{
    if (open && !checkSearchStringTimer_) {
        auto* timer = new QTimer(this);
        timer->setInterval(kPollIntervalMs);
        QPointer<PLMenuItemSearch> weakSelf(this);
        connect(timer, &QTimer::timeout, this, [weakSelf]() {
            if (weakSelf)
                weakSelf->searchFieldUsed(weakSelf->searchField_);
        });
        timer->start();
        checkSearchStringTimer_ = timer;
    } else if (!open && checkSearchStringTimer_) {
        checkSearchStringTimer_->stop();
        delete checkSearchStringTimer_;
    }
    // Were "hel" kept here, typing it again after reopening would compare equal and go unreported.
    lastSearchString_ = QString(QLatin1String(""));
    if (searchField_) {
        searchField_->setText(lastSearchString_);
        // Typing goes to the field as soon as the menu is open.
        if (open)
            searchField_->setFocus(Qt::PopupFocusReason);
    }
    // Comes last because setText can start the pause through textChanged. Text still waiting when
    // the menu closes is dropped unreported.
    typingPause_->stop();
}

void PLMenuItemSearch::searchFieldUsed(QObject*)
{
    QString text = searchField_ ? searchField_->text() : QString();
    if (text.isNull())
        text = QString(QLatin1String(""));
    if (text == lastSearchString_)
        return;
    // Stored before the handler runs, so a nested call finds the text already known. The handler
    // is copied so that replacing it from within does not destroy the function being run.
    lastSearchString_ = text;
    if (const PLMenuSearchHandler handler = searchHandler_)
        handler(this, text);
}

bool PLMenuItemSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != searchField_.data() || event->type() != QEvent::KeyPress)
        return QWidgetAction::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The default widget of a QWidgetAction becomes a child of the menu showing it, so the parent
    // is the menu to walk; without one the key passes through.
    auto* menu = view_ ? qobject_cast<QMenu*>(view_->parentWidget()) : nullptr;
    const bool choose = key == Qt::Key_Return || key == Qt::Key_Enter;
    if ((key != Qt::Key_Down && key != Qt::Key_Up && !choose) || !menu)
        return QWidgetAction::eventFilter(watched, event);
    // The results of what was typed so far, without waiting for the typing pause.
    typingPause_->stop();
    searchFieldUsed(searchField_);
    QAction* next = nullptr;
    for (QAction* a : menu->actions()) {
        if (a == this || a->isSeparator() || !a->isVisible() || !a->isEnabled())
            continue;
        // Down and Return stop at the first usable entry; Up goes on overwriting and keeps the
        // last. With A, a disabled B and C, Down gives A and Up gives C.
        next = a;
        if (key != Qt::Key_Up)
            break;
    }
    // Return takes the first match as a click would; with nothing typed it chooses nothing.
    if (choose && (!next || next->menu() || lastSearchString_.isEmpty()))
        return true;
    if (!next)
        return true;
    menu->setFocus(Qt::PopupFocusReason);
    menu->setActiveAction(next);
    if (choose) {
        // The menu's own Return: the choice reaches every menu above, and they all close.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // The menu's Return acts on the active entry, so setActiveAction must come first.
        // sendEvent returns only after delivery, so the event can live on the stack.
        QCoreApplication::sendEvent(menu, &press);
    }
    return true;
}
