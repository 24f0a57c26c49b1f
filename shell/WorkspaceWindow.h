#pragma once
// The workspace window: the workspace inspector's chain (files, video inputs, assets, presets,
// layers, plugins) under the application menu bar, titled with the project's name. Its File menu
// starts with the Quit item (Ctrl+Q), which, like the window's close button, asks the controller
// to quit; the controller puts the project items and the Edit, Workspace, Templates and Window
// menus beside it. The window closes only when the quit was allowed. Keys that none of its
// widgets used go to the key receivers, as in every window of the application.
// Main thread only.
#include <QMainWindow>
#include <functional>

class WorkspaceWindow : public QMainWindow {
    Q_OBJECT
public:
    // quitRequested answers whether the quit goes ahead.
    explicit WorkspaceWindow(std::function<bool()> quitRequested);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    std::function<bool()> quitRequested_;
};
