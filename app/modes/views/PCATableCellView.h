#pragma once
// The cells of the advanced output table, one per column of a row: each shows one field of its
// row's output window and edits it through the mode (one undo step per edit). Cells hold their
// window and the mode weakly; a cell whose window is gone shows zero values.
// Main thread only; reloadData from another thread moves itself to the main thread.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class CanvasWindowPtr;
class ProjCanvasAdvancedController;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

class PCATableCellView : public QWidget {
public:
    // Made for a column's identifier ("PCAEnabled", "PCASource", "PCASourceRect",
    // "PCAWindowFrame", "PCASizeMode", "PCAFlipH", "PCAFlipV"); null for any other.
    static PCATableCellView* create(const QString& identifier, QWidget* parent = nullptr);
    // The adjust button of the rectangle cells asks for the pop-over here.
    using AdjustHandler = std::function<void(PCATableCellView* cell)>;

    QString identifier() const { return identifier_; }
    std::shared_ptr<CanvasWindowPtr> canvasWindowPtr() const { return window_.lock(); }
    void setCanvasWindowPtr(const std::shared_ptr<CanvasWindowPtr>& window) { window_ = window; }
    std::shared_ptr<ProjCanvasAdvancedController> advController() const { return controller_.lock(); }
    void setAdvController(const std::shared_ptr<ProjCanvasAdvancedController>& c) { controller_ = c; }
    void setAdjustHandler(AdjustHandler handler) { adjust_ = std::move(handler); }

    // Refreshes the controls from the window.
    void reloadData();

protected:
    explicit PCATableCellView(const QString& identifier, QWidget* parent);
    virtual void reloadControls() {}
    void adjustClicked() { if (adjust_) adjust_(this); }

private:
    QString identifier_;
    std::weak_ptr<CanvasWindowPtr> window_;
    std::weak_ptr<ProjCanvasAdvancedController> controller_;
    AdjustHandler adjust_;
};

// The three check-box cells.
class PCATCToggle : public PCATableCellView {
public:
    PCATCToggle(const QString& identifier, QWidget* parent);
    QCheckBox* toggle() const { return toggle_; }

protected:
    void reloadControls() override;

private:
    void toggleUsed();
    QCheckBox* toggle_;
};

class PCATCSource : public PCATableCellView {
public:
    explicit PCATCSource(QWidget* parent);
    QPushButton* sourcePUB() const { return sourcePUB_; }

protected:
    void reloadControls() override;

private:
    void sourcePUBUsed(const QString& tapName);
    QPushButton* sourcePUB_;
};

// The two rectangle cells: a text field and the button that opens the pop-over.
class PCATCRect : public PCATableCellView {
public:
    PCATCRect(const QString& identifier, QWidget* parent);
    QLineEdit* textField() const { return field_; }
    QToolButton* adjustButton() const { return adjustButton_; }

protected:
    void reloadControls() override;

private:
    void textFieldUsed();
    QLineEdit* field_;
    QToolButton* adjustButton_;
};

class PCATCSizeMode : public PCATableCellView {
public:
    explicit PCATCSizeMode(QWidget* parent);
    QComboBox* modePUB() const { return modePUB_; }

protected:
    void reloadControls() override;

private:
    void modePUBUsed(int index);
    QComboBox* modePUB_;
};
