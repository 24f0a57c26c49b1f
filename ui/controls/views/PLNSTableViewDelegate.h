#pragma once
// The optional calls a themed table or outline makes to its owner, beyond Qt's model and item
// delegate. A view holds its delegate weakly: once the delegate is destroyed the view calls
// nothing. Calls that a delegate does not answer are never made.
#include <memory>

class PLNSTableView;
class PLNSOutlineView;
class QKeyEvent;
class QMouseEvent;
class QWidget;

// Zeroing weak reference to a delegate, read by the views.
class PLNSViewDelegateBase {
public:
    virtual ~PLNSViewDelegateBase() = default;
    std::weak_ptr<void> lifeToken() const { return life_; }

private:
    std::shared_ptr<void> life_ = std::make_shared<char>(0);
};

// A view's weak hold on its delegate: null once the delegate is gone.
template <class T>
class PLNSDelegateRef {
public:
    void set(T* delegate)
    {
        delegate_ = delegate;
        life_ = delegate ? delegate->lifeToken() : std::weak_ptr<void>();
    }
    T* get() const { return life_.expired() ? nullptr : delegate_; }

private:
    T* delegate_ = nullptr;
    std::weak_ptr<void> life_;
};

class PLNSTableViewDelegate : public PLNSViewDelegateBase {
public:
    // Return or keypad Enter: the table sends it here instead of to the key router (and sends
    // nothing on their key up) while this answers true.
    virtual bool answersReturnKeyPressed() const { return false; }
    virtual void tableViewReturnKeyPressed(PLNSTableView* table, QKeyEvent* event) { (void)table, (void)event; }
    // Every mouse down in the table, before the table handles it.
    virtual void tableViewMouseDown(PLNSTableView* table, QMouseEvent* event) { (void)table, (void)event; }
    // A view-based table: the delegate makes the view of each cell (owned by the table). A
    // cell-based table (the default) draws its model with its item delegates and is reloaded
    // by a theme change.
    virtual bool isViewBased() const { return false; }
    virtual QWidget* tableViewViewForTableColumn(PLNSTableView* table, int column, int row) { (void)table, (void)column, (void)row; return nullptr; }
};

class PLNSOutlineViewDelegate : public PLNSViewDelegateBase {
public:
    virtual void outlineViewMouseDown(PLNSOutlineView* outline, QMouseEvent* event) { (void)outline, (void)event; }
};
