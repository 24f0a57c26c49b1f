/*
 * Builds a plain main window with the version in its middle, and sends both the Quit item and the
 * close button through the one quitRequested callback.
 */
#include "shell/WorkspaceStandInWindow.h"

#include "MirxVersion.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>

WorkspaceStandInWindow::WorkspaceStandInWindow(std::function<bool()> quitRequested)
    : quitRequested_(std::move(quitRequested))
{
    setWindowTitle(QStringLiteral("Mirx"));
    auto* label = new QLabel(QStringLiteral("Mirx %1").arg(QStringLiteral(MIRX_VERSION_STRING)), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    QAction* quit = file->addAction(QStringLiteral("Quit Mirx"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Ctrl+Q works from the program's other windows too, not just this one.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, [this] {
        if (quitRequested_)
            quitRequested_();
    });
    resize(640, 360);
}

// Without a callback the window refuses to close, and the menu item does nothing.
void WorkspaceStandInWindow::closeEvent(QCloseEvent* event)
{
    // Closing the main window is a quit, and a quit asks first.
    if (quitRequested_ && quitRequested_())
        event->accept();
    else
        event->ignore();
}
