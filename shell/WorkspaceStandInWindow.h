#pragma once
// The main window: the program's name and a File menu whose
// Quit item (Ctrl+Q), like the window's close button, asks the controller to quit. The window
// closes only when the quit was allowed.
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
