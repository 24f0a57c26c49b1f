#pragma once
// A menu entry holding a search field (the first entry of long menus). Its handler runs with the
// item and the current text once per distinct text: after a short typing pause, on Return, or
// when the 1-second poll that runs while the menu is open finds a new text. Each opening starts
// with an empty field, so the first text typed always reaches the handler.
// Main thread only. Made from a search item model by PLSystemMenus::createNSMenuItemFromMe.
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWidgetAction>

#include <functional>

// The view of a search item. Reports through its handler when it comes into a window (the menu
// opened) and when it leaves it (the menu closed). Main thread only.
class NSMenuItemSearchView : public QWidget {
public:
    using Handler = std::function<void(NSMenuItemSearchView* view)>;

    NSMenuItemSearchView();

    Handler viewDidMoveToWindowHandler() const { return viewDidMoveToWindowHandler_; }
    void setViewDidMoveToWindowHandler(Handler handler) { viewDidMoveToWindowHandler_ = std::move(handler); }
    // True while the view is shown in an open menu.
    bool isInWindow() const { return inWindow_; }
    void viewDidMoveToWindow();

    QSize sizeHint() const override { return QSize(200, 26); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Handler viewDidMoveToWindowHandler_;
    bool inWindow_ = false;
};

class PLMenuItemSearch : public QWidgetAction {
    Q_OBJECT
public:
    // Null without a handler. The caller owns the result.
    static PLMenuItemSearch* createWithSearchHandler(const PLMenuSearchHandler& searchHandler);
    ~PLMenuItemSearch() override;

    PLMenuSearchHandler searchHandler() const { return searchHandler_; }
    void setSearchHandler(PLMenuSearchHandler searchHandler) { searchHandler_ = std::move(searchHandler); }
    QLineEdit* searchField() const { return searchField_; }
    QTimer* checkSearchStringTimer() const { return checkSearchStringTimer_; }
    QString lastSearchString() const { return lastSearchString_; }
    void setLastSearchString(const QString& lastSearchString) { lastSearchString_ = lastSearchString; }
    NSMenuItemSearchView* searchView() const { return view_; }

    // The field's action and the poll's step: hands a new text to the handler. The sender is ignored.
    void searchFieldUsed(QObject* sender = nullptr);

protected:
    // Down and Up in the field move to the first and last entry of the menu below it, so the
    // keyboard reaches the results; Return chooses the first of them (not a submenu) and closes
    // the menu, once something was typed.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PLMenuItemSearch(const PLMenuSearchHandler& searchHandler);
    void menuOpenedOrClosed(bool open);

    PLMenuSearchHandler searchHandler_;
    QPointer<NSMenuItemSearchView> view_;     // owned as the default widget
    QPointer<QLineEdit> searchField_;         // a child of the view
    QPointer<QTimer> checkSearchStringTimer_; // a child of this item, only while the menu is open
    QTimer* typingPause_ = nullptr;           // a child of this item
    QString lastSearchString_;
};
