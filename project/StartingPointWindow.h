#pragma once
// The window a launch without a file opens on: a new project, the Open panel, the last project
// (with the workspace snapshot kept under "lastWorkspaceSnapM6"), a recent project, a workspace
// template, "Don't show this again", and the "triggerPresetOnOpen" check box. It runs as the
// application's modal window; exec returns once one of its actions closed it. A chosen project
// opens 0.01 s after the window is gone. Closing removes "lastWorkspaceSnapM6" and restores the
// output mode (through the callback).
// Main thread only.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class ProjectFileManager;
class QCheckBox;
class QComboBox;
class QLineEdit;
class TOTDController;
class UserDefaults;

class StartingPointWindow : public QDialog {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> newProject;           // newUsed(nil): no question
        std::function<void()> restoreOutputMode;
        // A workspace template chosen from the pop-up (after the new project).
        std::function<void(const QVariant& item)> applyWorkspaceTemplate;
        // The templates for the pop-up: title and item, in order.
        std::function<QList<std::pair<QString, QVariant>>()> workspaceTemplates;
    };

    StartingPointWindow(ProjectFileManager& manager, Actions actions, UserDefaults* defaults = nullptr,
                        QWidget* parent = nullptr);
    ~StartingPointWindow() override;

    // Reads "showStartingPointWindow" (absent → 1). 1: fills and runs the window, returning when
    // it is closed; otherwise restores the output mode and starts a new project. Any thread: off
    // main it is run on main and waited for.
    static void openStartingPointWindow(ProjectFileManager& manager, const Actions& actions,
                                        UserDefaults* defaults = nullptr);
    // The window that is up, or null.
    static StartingPointWindow* current();
    // Closes the current window when it is the modal one; answers whether it did.
    static bool closeStartingPointWindowIfModal();

    // The window's actions (its buttons and pop-ups).
    void startingPointNew();
    void startingPointOpen();
    void startingPointOpenLast();
    void startingPointDontShowThisWindowAgain();
    void startingPointRecentItem(const QVariant& path);
    void startingPointTemplateSelected(const QVariant& item);
    void _closeStartingPointWindow();

    // What the window shows (tests).
    QString lastProjectText() const;
    QStringList recentTitles() const;
    bool triggerPresetOnOpenShown() const;
    // The tips of the day the window shows.
    TOTDController* tips() const { return tips_; }

protected:
    void reject() override;   // Escape / the close button: closes as an action does
    bool event(QEvent* event) override;

private:
    void fill();
    UserDefaults& defaults() const;
    void later(std::function<void()> fn);

    ProjectFileManager& manager_;
    Actions actions_;
    UserDefaults* defaults_;
    bool closed_ = false;
    QPointer<QCheckBox> triggerOnOpen_;
    QPointer<QLineEdit> lastProject_;
    QPointer<QComboBox> recent_;
    QPointer<QComboBox> templates_;
    TOTDController* tips_ = nullptr;   // child of this
};
