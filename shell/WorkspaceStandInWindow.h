#pragma once
// The main window, until the workspace's own windows take its place: the program's name and
// the application menu bar. Its File menu starts with the Quit item (Ctrl+Q), which, like the
// window's close button, asks the controller to quit; the controller puts the project items and
// the Edit, Workspace and Window menus beside it. The window closes only when the quit was allowed.
// Main thread only.
#include <QMainWindow>
#include <functional>

class WorkspaceStandInWindow : public QMainWindow {
    Q_OBJECT
public:
    // quitRequested answers whether the quit goes ahead.
    explicit WorkspaceStandInWindow(std::function<bool()> quitRequested);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> quitRequested_;
};
