#pragma once
// The file inspector's panel: the live preview, the description, path and info fields, the lock,
// revert-on-eject and FX-chain switches, the set-icon, apply, cancel and revert buttons, and a tab
// view of the source rows, the private FX chain (tab 1), the composition rows and the attribute
// outline. It shows what the inspector holds and hands every click back to it.
//
// Main thread only; the inspector holds it weakly (QPointer) and asks it to reload.
#include <QPointer>
#include <QWidget>

#include <memory>

class FileInspector;
class LayerFXControllerPanel;
class PLNSOutlineView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

class FileInspPanel : public QWidget {
public:
    FileInspPanel(const std::shared_ptr<FileInspector>& inspector, QWidget* parent);
    ~FileInspPanel() override;

    void reloadFields();
    void chainsRebuilt();
    void clearChain(bool source);
    void previewChanged();
    void prepareToBeDeleted();

    QLineEdit* descriptionField() const { return description_; }
    QLabel* selectedFilePathField() const { return path_; }
    QCheckBox* lockedStateButton() const { return locked_; }
    QCheckBox* revertSettingsStateButton() const { return revert_; }
    QCheckBox* enableFXChainAttributeButton() const { return fxChain_; }
    QTabWidget* tabView() const { return tabs_; }
    PLNSOutlineView* outlineView() const { return outline_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _fillChain(bool source);
    bool _recentUserAction() const;

    std::weak_ptr<FileInspector> inspector_;
    QLabel* preview_ = nullptr;
    QLineEdit* description_ = nullptr;
    QLabel* path_ = nullptr;
    QLabel* info_ = nullptr;
    QCheckBox* locked_ = nullptr;
    QCheckBox* revert_ = nullptr;
    QCheckBox* fxChain_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QScrollArea* srcScroll_ = nullptr;
    QScrollArea* compScroll_ = nullptr;
    QPointer<QWidget> srcDoc_;
    QPointer<QWidget> compDoc_;
    PLNSOutlineView* outline_ = nullptr;
    std::shared_ptr<LayerFXControllerPanel> fxPanel_;
    qint64 lastInputMs_ = -1;   // the last press, release, drag or key in the workspace window
};
