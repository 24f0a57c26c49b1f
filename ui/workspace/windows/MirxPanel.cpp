/*
 * A tool window whose teardown is a one-way flag: once prepareToBeDeleted sets it, setFrame
 * returns without touching the widget. Unused key presses and releases both go through
 * ModularWindow.
 */
#include "ui/workspace/windows/MirxPanel.h"

#include "ui/workspace/windows/ModularWindow.h"

#include <QKeyEvent>

MirxPanel::MirxPanel(const QRectF& contentRect, QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(contentRect.toRect());
}

MirxPanel::~MirxPanel()
{
    // Covers a panel destroyed without an earlier prepareToBeDeleted call.
    if (!deleted())
        prepareToBeDeleted();
}

void MirxPanel::setFrame(const QRectF& frame, bool display)
{
    // The check guards this entry point alone; a direct setGeometry call does not pass through it.
    if (deleted())
        return;
    setGeometry(frame.toRect());
    if (display)
        update();
}

void MirxPanel::prepareToBeDeleted()
{
    deleted_.store(true);
}

void MirxPanel::keyPressEvent(QKeyEvent* event)
{
    ModularWindow::forwardUnusedKey(this, event);
}

void MirxPanel::keyReleaseEvent(QKeyEvent* event)
{
    ModularWindow::forwardUnusedKey(this, event);
}
