/*
 * Draws the looper panel's background and keeps one child widget, the content, fitted below the
 * top strip. Setting the content and resizing both take the frame from contentFrame(), so the two
 * cannot disagree. Key events go to the base class while an item view has focus, otherwise to
 * UIItemKeyRouter.
 */
#include "plugins/sequencing/DataLooperGLView.h"

#include "app/services/TheApplication.h"
#include "ui/controls/UIItemKeyRouter.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

DataLooperGLView::DataLooperGLView(QWidget* parent, PLSecondsClock clock) : ThreadedCallbackSpriteMTLView(parent, std::move(clock))
{
    setObjectName(QStringLiteral("dataLooperGLView"));
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(250, 80);
    formatSupplierMayHaveChanged();
}

DataLooperGLView::~DataLooperGLView()
{
    prepareToBeDeleted();
}

QRect DataLooperGLView::contentFrame() const
{
    // A 300 by 200 view gives (0, 17, 300, 183) before the inset and (1, 18, 298, 181) after it.
    return QRect(0, kTopStripHeight, width(), height() - kTopStripHeight).adjusted(1, 1, -1, -1);
}

void DataLooperGLView::formatSupplierMayHaveChanged()
{
    const FormatSupplier* supplier = nearestFormatSupplier(this);
    const QColor bg = supplier ? supplier->bgColor() : QColor();
    setClearColor(bg.isValid() ? bg : QColor(32, 32, 34));
    setSpritesNeedUpdate(true);
}

void DataLooperGLView::setContentWidget(QWidget* widget)
{
    // The previous content widget is neither hidden nor deleted here; it stays a child and merely
    // stops following resizes.
    content_ = widget;
    if (widget) {
        widget->setParent(this);
        widget->setGeometry(contentFrame());
        widget->show();
    }
}

void DataLooperGLView::resizeEvent(QResizeEvent* event)
{
    ThreadedCallbackSpriteMTLView::resizeEvent(event);
    if (content_)
        content_->setGeometry(contentFrame());
}

void DataLooperGLView::mousePressEvent(QMouseEvent* event)
{
    ThreadedCallbackSpriteMTLView::mousePressEvent(event);
    // A press on no sprite and no subview clears what the inspector shows of the UI items.
    if (!spriteManager() || !spriteManager()->spriteInUse())
        TheApplication::uninspectLowLevelUIItems();
}

namespace {
bool tableHasFocus()
{
    // Lists, tables and trees all derive from QAbstractItemView; with no focus widget the cast
    // gives null.
    return qobject_cast<QAbstractItemView*>(QApplication::focusWidget()) != nullptr;
}
} // namespace

void DataLooperGLView::keyPressEvent(QKeyEvent* event)
{
    if (tableHasFocus()) {
        ThreadedCallbackSpriteMTLView::keyPressEvent(event);
        return;
    }
    UIItemKeyRouter::keyPressed(event);
}

void DataLooperGLView::keyReleaseEvent(QKeyEvent* event)
{
    if (tableHasFocus()) {
        ThreadedCallbackSpriteMTLView::keyReleaseEvent(event);
        return;
    }
    UIItemKeyRouter::keyPressed(event);
}
