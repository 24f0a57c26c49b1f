#pragma once
// The popover of an expression's "Show Variables" button: a read-only listing of the variable
// names an expression may use, the edited expression's own names marked. It only shows names.
// The popover closes itself when the user clicks elsewhere and then calls its closed handler.
//
// Main thread; calls from elsewhere are queued to it.
#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>

class CSEIVarButton;
class QPlainTextEdit;

class CSEIVarViewController : public QFrame {
    Q_OBJECT

public:
    using ClosedHandler = std::function<void()>;

    // Null for a null button.
    static CSEIVarViewController* createWithButton(CSEIVarButton* button);
    explicit CSEIVarViewController(CSEIVarButton* button);
    ~CSEIVarViewController() override;

    // Shows the popover beside `rect` of `view` on `edge` (0 left, 1 below, 2 right, 3 above); the
    // handler runs once it has closed. Logs when it could not be shown.
    void openPickerRelativeToRect(const QRect& rect, QWidget* view, unsigned edge, ClosedHandler completion);
    void closeClicked();
    bool isPopoverOpen() const { return isVisible(); }

    QStringList itemVariableNames() const { return itemVariableNames_; }
    QStringList expressionVariableNames() const { return expressionVariableNames_; }
    QStringList selectedExpressionVariableNames() const { return selectedExpressionVariableNames_; }
    void setItemVariableNames(const QStringList& names);
    void setExpressionVariableNames(const QStringList& names);
    void setSelectedExpressionVariableNames(const QStringList& names);
    void setItemVariableNames(const QStringList& items, const QStringList& expressions, const QStringList& selected);

    // "UI Items:\n    …\nExpressions:\n    …", the selected names first and marked.
    static QString variableListing(const QStringList& items, const QStringList& expressions, const QStringList& selected);
    QString listingText() const;
    CSEIVarButton* parentButton() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void _updateVariableNamesUI();

    QStringList itemVariableNames_, expressionVariableNames_, selectedExpressionVariableNames_;
    QPlainTextEdit* variableNamesTextView_ = nullptr;
    QPointer<CSEIVarButton> parentButton_;
    ClosedHandler popoverClosedHandler_;
};
