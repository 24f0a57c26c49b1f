#pragma once
// The output settings window: a tab view with the three output modes (0 "Window", 1
// "Fullscreen", 2 "Advanced"), each tab with its use-on-launch checkbox, the window mode's 2 x 2
// sizing matrix on tab 0, and a button for the system's display settings. The fullscreen and
// advanced modes bring their own pages (setModePage); until then their tabs show a placeholder.
// Choosing a tab is reported to the model, which decides what the outputs show; the model tells
// the window back what to select and at which level to float. While the window is active the Edit
// menu undoes in the selected mode's own history.
// Main thread only. Made by ProjCanvasSetUp; the model holds it weakly.
#include "ui/workspace/models/PLWindowUndoDelegate.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class ProjCanvas;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QTabWidget;

class ProjCanvasWindow : public QWidget, public PLWindowUndoDelegate {
    Q_OBJECT
public:
    // The model outlives the window (the singleton lives for the process).
    explicit ProjCanvasWindow(ProjCanvas& model, QWidget* parent = nullptr);
    ~ProjCanvasWindow() override;

    // Puts a mode's page on tab 1 or 2 in place of what is there (the window owns it from then
    // on); other indexes and a null page are refused.
    void setModePage(int tabIndex, QWidget* page);
    QWidget* modePage(int tabIndex) const;

    QTabWidget* tabView() const { return tabView_; }
    QCheckBox* useOnLaunchButton(int tabIndex) const;
    // The sizing matrix's cell (row 0 "Stretch", "Copy"; row 1 "Fit", "Fill").
    QRadioButton* sizeModeCell(int row, int column) const;
    QPushButton* displaySettingsButton() const { return displaySettingsButton_; }
    // The level the model set last (1011, 3).
    int windowLevel() const { return level_; }

    PLUndoManager* windowWillReturnUndoManager() override;

private:
    class ModelView;
    class MatrixView;
    friend class ModelView;
    friend class MatrixView;

    QWidget* makeWindowTab();
    QWidget* makeModeTab(int tabIndex);
    void applyLevel(int level);
    void showLaunchButtons(const std::array<bool, 3>& checked);
    void showSizingMode(qint64 mode);

    ProjCanvas& model_;
    QTabWidget* tabView_ = nullptr;
    std::array<QCheckBox*, 3> launchButtons_{};
    std::array<QWidget*, 3> modePages_{};   // tab 0's is the matrix
    std::array<QRadioButton*, 4> cells_{};  // row * 2 + column
    QButtonGroup* matrix_ = nullptr;
    QPushButton* displaySettingsButton_ = nullptr;
    int level_ = 0;
    bool updating_ = false;   // set while the model's state is shown, so it is not reported back
    std::shared_ptr<ModelView> modelView_;
    std::shared_ptr<MatrixView> matrixView_;
};
