#include "shell/WorkspaceWindow.h"

#include "ui/workspace/windows/ModularWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>

WorkspaceWindow::WorkspaceWindow(std::function<bool()> quitRequested)
    : quitRequested_(std::move(quitRequested))
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    QAction* quit = file->addAction(QStringLiteral("Quit Mirx"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, [this] {
        if (quitRequested_)
            quitRequested_();
    });
    resize(340, 420);
}

void WorkspaceWindow::closeEvent(QCloseEvent* event)
{
    // Closing the workspace window is a quit, and a quit asks first.
    if (quitRequested_ && quitRequested_())
        event->accept();
    else
        event->ignore();
}

// The output window never takes the keyboard: keys typed at it come here while this window has it.
void WorkspaceWindow::keyPressEvent(QKeyEvent* event)
{
    ModularWindow::forwardUnusedKey(this, event);
}

void WorkspaceWindow::keyReleaseEvent(QKeyEvent* event)
{
    ModularWindow::forwardUnusedKey(this, event);
}
