#pragma once
// A row of the fullscreen mode's display table: whether the selected window model uses this
// screen ("Display n") and how the screen is mirrored. It holds its display model strongly (the
// very object of the window model when it has one, else a placeholder that an edit appends) and
// the controller weakly, as the delegate it tells of every edit.
// Main thread only; pushModelToUI and reloadData move themselves there.
#include "app/modes/views/ProjCanvasFullscreenControllerTableViewAdditions.h"

#include <QWidget>

#include <memory>

class PCFDisplayModel;
class ProjCanvasFullscreenDisplayTableCellViewDelegate;
class QCheckBox;

class PCFDisplayTableCellView : public QWidget, public PCFReloadableCell {
public:
    explicit PCFDisplayTableCellView(QWidget* parent = nullptr);

    void setModel(const std::shared_ptr<PCFDisplayModel>& model,
                  const std::weak_ptr<ProjCanvasFullscreenDisplayTableCellViewDelegate>& fullscreenController);
    void pushModelToUI();
    // One of the three checkboxes changed.
    void toggleUsed(QCheckBox* sender);
    void reloadData() override { pushModelToUI(); }

    QCheckBox* enableToggle() const { return enableToggle_; }
    QCheckBox* flipHToggle() const { return flipHToggle_; }
    QCheckBox* flipVToggle() const { return flipVToggle_; }
    std::shared_ptr<PCFDisplayModel> model() const { return model_; }

protected:
    // Keys its controls leave go to the UI items (Escape frees the main screen), not to the table.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QCheckBox* enableToggle_;
    QCheckBox* flipHToggle_;
    QCheckBox* flipVToggle_;
    std::shared_ptr<PCFDisplayModel> model_;
    std::weak_ptr<ProjCanvasFullscreenDisplayTableCellViewDelegate> fullscreenController_;
};
