#pragma once
// The preferences window: a sidebar of panes under five group headings, a header "%@ Settings",
// the shown pane and its restore button. Made once while the application launches (which makes
// and loads every pane) and kept for the process. Main thread only.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class M6PrefsListController;
class M6PrefsPaneLoader;
class M6PrefsPaneController;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;

class M6PrefsWindow;

class M6PrefsListController : public QObject {
    Q_OBJECT
public:
    M6PrefsListController(M6PrefsWindow* window, QListWidget* sidebar, QLabel* paneLabel,
                          QWidget* paneView, QScrollArea* scrollView, QPushButton* restoreDefaultsButton);

    void setPanesArray(std::vector<M6PrefsPaneController*> panes);
    const std::vector<M6PrefsPaneController*>& panesArray() const { return panes_; }

    // Selects the row of that title alone (switching as a click would); nothing for no title or
    // a title no row has.
    void switchToPaneWithTitle(const QString& title);
    M6PrefsPaneController* findPaneByTitle(const QString& title) const;
    M6PrefsPaneController* selectedPane() const;
    M6PrefsPaneController* firstUnsavedPane() const;
    M6PrefsPaneController* getAndSelectFirstUnsavedPane();
    void refreshCurrentPane();
    // Rebuilds the sidebar; from another thread it runs on the main thread and waits.
    void reloadData();
    M6PrefsPaneController* currentPrefsPaneController() const { return current_; }

    void resetToDefaultsButtonUsed();
    void switchToSelectedPaneWithUnsaveCheck();
    void switchViewToPrefsPane(M6PrefsPaneController* pane);
    // Asks "Reset “%@” to default settings?"; on OK queues the pane's resetToDefaults.
    void resetPaneToDefault(M6PrefsPaneController* pane);

private:
    void selectRow(int row);
    int rowOf(const M6PrefsPaneController* pane) const;

    std::vector<M6PrefsPaneController*> panes_;
    QPointer<M6PrefsWindow> prefsWindow_;
    QPointer<QListWidget> paneSidebar_;
    QPointer<QLabel> paneLabel_;
    QPointer<QWidget> paneView_;
    QPointer<QScrollArea> scrollView_;
    QPointer<QPushButton> restoreDefaultsButton_;
    QPointer<M6PrefsPaneController> current_;
    bool reselecting_ = false;
};

class M6PrefsWindowController : public QObject {
    Q_OBJECT
public:
    // Makes the window and the pane loader (every pane, loaded and applied).
    M6PrefsWindowController();
    ~M6PrefsWindowController() override;

    // The one made at launch, or null.
    static M6PrefsWindowController* sharedController();

    void showWindow();
    M6PrefsListController* prefsListController() const { return listController_; }
    QWidget* window() const;

    // The unsaved-changes check of closing: true when the window may close now.
    bool windowShouldClose();
    void windowDidBecomeMain();

private:
    QPointer<M6PrefsWindow> window_;
    QPointer<M6PrefsListController> listController_;
    std::unique_ptr<M6PrefsPaneLoader> paneLoader_;
};
