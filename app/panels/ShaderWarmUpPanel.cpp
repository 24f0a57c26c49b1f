/*
 * Lays a progress sheet over a click-through overlay window, and builds the warm-up's sheet with
 * its title and bar set before it is begun.
 */
#include "app/panels/ShaderWarmUpPanel.h"

#include "app/canvas/ShaderWarmUp.h"
#include "platform/basics/PLModalProgressSheet.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

bool ShaderWarmUpPanel::beginSheet(const std::shared_ptr<PLModalProgressSheet>& sheet)
{
    if (!sheet || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    // The window has no parent and no delete-on-close attribute, so the sheet's callback below is
    // what frees it.
    auto* window = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                            | Qt::WindowTransparentForInput | Qt::Tool);
    window->setAttribute(Qt::WA_TranslucentBackground);
    const QScreen* screen = QGuiApplication::primaryScreen();
    window->setGeometry(ShaderWarmUp::progressWindowFrame(screen ? QRectF(screen->geometry()) : QRectF()).toRect());
    window->show();
    window->raise();
    // Deleted later: the sheet calls back while it is still closing its dialog, a child of the window.
    QPointer<QWidget> w = window;
    // The guarded pointer covers a window destroyed before the sheet ends. Hiding comes first, so
    // nothing stays on screen until the deferred deletion runs.
    sheet->beginSheetModalForWindow(window, [w](int) {
        if (w) {
            w->hide();
            w->deleteLater();
        }
    });
    return true;
}

std::shared_ptr<PLProgressSheet> ShaderWarmUpPanel::makeSheet(const QString& title)
{
    std::shared_ptr<PLModalProgressSheet> sheet = PLModalProgressSheet::create();
    sheet->setShowTitle(true);
    sheet->setTitleLabel(title);
    sheet->setShowTopLabel(true);
    sheet->setTopLabel(QString());
    sheet->setShowTopBar(true);
    sheet->setTopBarIndeterminate(false);
    sheet->setTopBarValue(0);
    // The sheet is not null here, so false means there is no QApplication. The sheet is then begun
    // without a window, and the caller still gets a begun sheet.
    if (!beginSheet(sheet))
        sheet->beginSheetModalForWindow(nullptr, {});
    return sheet;
}
