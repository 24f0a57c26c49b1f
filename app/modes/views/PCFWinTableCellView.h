#pragma once
// A row of the fullscreen mode's window table: which screens the window model uses ("Displays:
// 1, 2", "(No Displays)" when none of them is attached and enabled) and its sizing-mode pop-up.
// It holds its model and the controller weakly: the controller owns the models.
// Main thread only; reloadData moves itself there.
#include "app/modes/views/ProjCanvasFullscreenControllerTableViewAdditions.h"

#include <QWidget>

#include <memory>

class PCFWinModel;
class ProjCanvasFullscreenController;
class QComboBox;
class QLabel;

class PCFWinTableCellView : public QWidget, public PCFReloadableCell {
public:
    explicit PCFWinTableCellView(QWidget* parent = nullptr);

    void reloadData() override;
    // The pop-up's choice: the row's model takes the mode, and the models are applied.
    void sizingModePUBUsed(int itemIndex);

    // The label of a model given the number of attached screens.
    static QString labelForModel(const PCFWinModel* model, qint64 screenCount);

    QLabel* textField() const { return textField_; }
    QComboBox* sizingModePUB() const { return sizingModePUB_; }
    std::shared_ptr<PCFWinModel> repObj() const { return repObj_.lock(); }
    void setRepObj(const std::shared_ptr<PCFWinModel>& model) { repObj_ = model; }
    std::shared_ptr<ProjCanvasFullscreenController> fullscreenController() const { return fullscreenController_.lock(); }
    void setFullscreenController(const std::weak_ptr<ProjCanvasFullscreenController>& c) { fullscreenController_ = c; }

protected:
    // Keys its controls leave go to the UI items (Escape frees the main screen), not to the table.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QLabel* textField_;
    QComboBox* sizingModePUB_;
    std::weak_ptr<PCFWinModel> repObj_;
    std::weak_ptr<ProjCanvasFullscreenController> fullscreenController_;
};
