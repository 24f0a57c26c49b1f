#pragma once
// The workspace window's "Vid In" tab: the input-kind pop-up ("AVFoundation-compatible
// digitizers", "Windows in other Applications", "BlackMagic capture devices", "Displays", "NDI®")
// over the kind's list. The capture page lists the capture inputs (name, enable box, status:
// "Running!", "Ready...", "Used by other app", "Unplugged"); ticking a box starts the input,
// unticking stops it. Below the list, the selected input's format pop-up and smoothing box.
// The window page has window capture's on/off box over the windows (name, enable box, the size
// padding and limit leave); the selected window's rate, padding and size limit sit below. The
// display page lists the screens (name, run box) with the selected one's format pop-up.
// The other kinds have no inputs in this build and show an empty list.
// Main thread; made once at launch and installed as the workspace inspector's Vid In tab.
#include "ui/workspace/InspWorkspace.h"

#include <QPointer>

#include <memory>

class CaptureInput;
class CaptureInputSoundPopUp;
class DisplayInput;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class ProjVideoInputs;
class WindowInput;

class ProjVideoInputsPane : public WorkspaceTabList {
public:
    static std::shared_ptr<ProjVideoInputsPane> installOnWorkspaceInspector(WorkspaceInspector& workspaceInspector,
                                                                              std::shared_ptr<ProjVideoInputs> registry);
    explicit ProjVideoInputsPane(std::shared_ptr<ProjVideoInputs> registry);
    ~ProjVideoInputsPane() override;

    QWidget* listView() override { return view_; }
    void refreshForTab() override { reloadData(); }
    void showAndInspectNamed(const QString& kind, const QString& name) override;

    void reloadData();
    QTableWidget* table() const { return table_; }
    std::shared_ptr<CaptureInput> selectedInput() const;
    std::shared_ptr<WindowInput> selectedWindowInput() const;
    std::shared_ptr<DisplayInput> selectedDisplayInput() const;

private:
    struct Row {
        QString name;
        bool on = false;
        QString status;
        std::shared_ptr<CaptureInput> capture;
        std::shared_ptr<WindowInput> window;
        std::shared_ptr<DisplayInput> display;
    };
    QList<Row> rowsForKind(int kind) const;
    void rowToggled(const Row& row, bool on);
    void inputTypeChanged(int index);
    void selectionChanged();
    void inspectSelected();
    void windowFieldsUsed();
    std::shared_ptr<ProjVideoInputs> registry_;
    QPointer<QWidget> view_;
    QPointer<QComboBox> typeButton_;
    QPointer<QTableWidget> table_;
    QPointer<QComboBox> formatButton_;
    QPointer<CaptureInputSoundPopUp> soundButton_;
    std::shared_ptr<int> soundAlive_ = std::make_shared<int>();
    QPointer<QCheckBox> smoothBox_;
    QPointer<QCheckBox> windowCaptureToggle_;
    QPointer<QWidget> windowSettings_;
    QPointer<QLineEdit> fpsField_;
    QPointer<QSpinBox> padBoxes_[4];   // left, right, top, bottom
    QPointer<QCheckBox> sizeButton_;
    QPointer<QSpinBox> wField_, hField_;
    QList<Row> rows_;
    bool reloading_ = false;
    uint64_t tokens_[6] = {0, 0, 0, 0, 0, 0};
};
