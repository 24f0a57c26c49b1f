#pragma once
// The small "Show Variables" button of the expression inspector: a click opens a popover listing
// the names an expression may use (CSEIVarViewController), a second click closes it. Only one such
// popover is open in the application: opening one closes every other button's.
//
// Main thread. The popover's controller is also guarded by the button's lock, since the popover's
// completion runs later; the registry of live buttons is locked and copied before it is walked.
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <functional>
#include <mutex>

class CSEIVarViewController;
class LazyTheming;

class CSEIVarButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr unsigned kEdgeMaxX = 2;

    // A new button at (0, 0), 24 x 15.
    static CSEIVarButton* create(QWidget* parent = nullptr);
    explicit CSEIVarButton(QWidget* parent = nullptr);
    ~CSEIVarButton() override;

    // "<CSEIVarButton 0x…>"
    QString description() const;

    void buttonClicked();
    // YES when a popover was open and is now closed.
    bool closePopover();

    QStringList itemVariableNames() const { return itemVariableNames_; }
    QStringList expressionVariableNames() const { return expressionVariableNames_; }
    QStringList selectedExpressionVariableNames() const { return selectedExpressionVariableNames_; }
    void setItemVariableNames(const QStringList& names);
    void setExpressionVariableNames(const QStringList& names);
    void setSelectedExpressionVariableNames(const QStringList& names);
    void setItemVariableNames(const QStringList& items, const QStringList& expressions, const QStringList& selected);

    QWidget* popoverTargetView() const { return popoverTargetView_; }
    void setPopoverTargetView(QWidget* view) { popoverTargetView_ = view; }
    unsigned popoverTargetViewEdge() const { return popoverTargetViewEdge_; }
    void setPopoverTargetViewEdge(unsigned edge) { popoverTargetViewEdge_ = edge; }
    std::function<void()> formatSupplierChangedBlock() const { return formatSupplierChangedBlock_; }
    void setFormatSupplierChangedBlock(std::function<void()> block) { formatSupplierChangedBlock_ = std::move(block); }
    CSEIVarViewController* vc() const;

    // The themed-view notification: runs the block, which re-reads the label attributes.
    void formatSupplierMayHaveChanged();

    // Every live button (a copy).
    static QList<QPointer<CSEIVarButton>> liveButtons();

private:
    void _generalInit();
    void _applyLabelAttribs(const QVariantMap& attribs);

    QStringList itemVariableNames_, expressionVariableNames_, selectedExpressionVariableNames_;
    std::function<void()> formatSupplierChangedBlock_;
    QPointer<QWidget> popoverTargetView_;
    unsigned popoverTargetViewEdge_ = kEdgeMaxX;
    mutable std::mutex lock_;   // vc_
    QPointer<CSEIVarViewController> vc_;
    LazyTheming* theming_ = nullptr;
};
