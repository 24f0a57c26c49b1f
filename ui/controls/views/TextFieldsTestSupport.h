#pragma once
// Fixtures of the text-field tests: a supplier window with settable theme maps, a bounded wait for
// the event loop, and a shown, active window.
#include "ui/controls/theme/FormatSupplier.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <functional>

class TestSupplier : public QWidget, public FormatSupplier {
public:
    explicit TestSupplier(QWidget* parent = nullptr) : QWidget(parent)
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(40, 40, 40));
        setPalette(pal);
    }
    QVariantMap textLabelAttribs() const override { return label; }
    QColor bgColor() const override { return bg; }
    QColor bgColorAtPoint(const QPointF&) override { return bg; }
    QVariantMap tableAttribs() const override { return table; }

    // Label text `text`, table fill, frame, selection and table text `tableText`.
    void setTheme(const QColor& text, const QColor& tableText, const QColor& selection, const QColor& fill = QColor(20, 20, 20))
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(11);
        label = {{QLatin1String(ThemeKeys::kColor), text}, {QLatin1String(ThemeKeys::kFont), font}};
        table = {{QLatin1String(ThemeKeys::kFill), fill},
                 {QLatin1String(ThemeKeys::kFrame), QColor(90, 90, 90)},
                 {QLatin1String(ThemeKeys::kSelection), selection},
                 {QLatin1String(ThemeKeys::kTextAttribs),
                  QVariantMap{{QLatin1String(ThemeKeys::kColor), tableText}, {QLatin1String(ThemeKeys::kFont), font}}}};
        bg = QColor(40, 40, 40);
    }

    QVariantMap label;
    QVariantMap table;
    QColor bg;
};

// Runs the event loop until `done` answers YES, at most `ms` milliseconds; answers `done()`.
inline bool waitUntil(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// Each of the three components within `tolerance`.
inline bool nearColor(const QColor& a, const QColor& b, int tolerance = 30)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Shows the window and makes it the active one. The X server's keyboard focus is shared with the
// test programs running beside this one, so the window never asks the server for it: it is made
// active inside this process only, where no other program's focus change reaches it.
inline bool showActive(QWidget& window)
{
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.show();
    return waitUntil([&] {
        QApplication::setActiveWindow(&window);
        return window.isActiveWindow();
    });
}
