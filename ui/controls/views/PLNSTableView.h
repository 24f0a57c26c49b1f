#pragma once
// The themed table of the interface's lists: a QTableView that takes its colours and fonts from
// the nearest format supplier (again on every tables' redraw notification), reloads only on the
// main thread whatever thread asks (a burst is one reload), shows empty cells while a reload is
// due, sends the keys it does not use to the UI-item key router, and draws focus rings round the
// table and round an edited cell. Its default cell is NSTextFieldTableFormatSuppliedCell; its
// header a ColorTableHeaderView; its scroll bars PLScrollers.
// Main thread only, except reloadData.
#include "ui/controls/views/PLNSTableViewBase.h"
#include "ui/controls/views/PLNSTableViewDelegate.h"

#include <QTableView>


class PLNSTableView : public PLNSTableViewBase<QTableView> {
public:
    explicit PLNSTableView(QWidget* parent = nullptr);
    ~PLNSTableView() override;

    // Held weakly.
    void setTableDelegate(PLNSTableViewDelegate* delegate) { delegate_.set(delegate); }
    PLNSTableViewDelegate* tableDelegate() const { return delegate_.get(); }

    using QTableView::rowHeight;
    int rowHeight() const;   // every row's
    int headerHeight() const;
    // Ends the cell edit without keeping what was typed.
    void abortEditing();

protected:
    // Rows and columns counted again, everything laid out and drawn again (view-based tables make
    // the cell views they lack).
    void platformReloadData() override;
    bool delegateAnswersReturnKeyPressed() const override;
    void tellDelegateReturnKeyPressed(QKeyEvent* event) override;
    void tellDelegateMouseDown(QMouseEvent* event) override;
    bool isOutline() const override { return false; }

    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installCellView(QWidget* view, const QModelIndex& index);

    PLNSDelegateRef<PLNSTableViewDelegate> delegate_;
    int rowHeight_ = -1;
};
