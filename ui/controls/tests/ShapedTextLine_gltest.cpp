// A text shaped once measures and draws exactly as the painter's own calls do, for texts that take
// the shortcut and texts that do not, in every font, room and turn a slider draws with; one line
// reused for text after text never shows a stale one.
#include "ui/controls/ShapedTextLine.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>

namespace {

QImage blank(qreal dpr)
{
    QImage img(int(160 * dpr), int(40 * dpr), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(QColor(40, 60, 80));
    return img;
}

TEST(ShapedTextLineTest, MeasuresAndDrawsAsThePainterDoes)
{
    const QStringList texts{QStringLiteral("S12"), QStringLiteral("0.123"), QStringLiteral("-250.00"),
                            QStringLiteral("AVAV To Wa ffi"), QStringLiteral("Ünïcödé ñ"),
                            QStringLiteral("A long slider name that will not fit"),
                            // These are drawn by the painter itself.
                            QStringLiteral("tab\there"), QStringLiteral("A&B"), QStringLiteral("trailing  "),
                            QStringLiteral("  lead"), QString::fromUtf8("\u0639\u0631\u0628\u0649 1"),
                            QStringLiteral("line\nbreak"), QStringLiteral("a\u2028b")};
    QFont bold = QApplication::font();
    bold.setBold(true);
    bold.setPointSizeF(13);
    QFont spaced = QApplication::font();
    spaced.setItalic(true);
    spaced.setPixelSize(11);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    QFont underlined = QApplication::font();
    underlined.setUnderline(true);
    const QList<QFont> fonts{QApplication::font(), bold, spaced, underlined};
    struct Room {
        const char* what;
        QRectF rect;
        std::function<void(QPainter&)> turn;
        qreal dpr;
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;   // the painter's
    };
    const Room rooms[] = {
        {"room to spare", QRectF(4, 6, 150, 24), nullptr, 1},
        {"fractional place", QRectF(3.37, 5.5, 149.2, 17.25), nullptr, 1},
        {"too narrow: clipped", QRectF(10, 4, 22.5, 20), nullptr, 1},
        {"too low: clipped", QRectF(2, 12, 150, 6.5), nullptr, 1},
        {"turned as a vertical slider", QRectF(2, 3, 34, 140),
         [](QPainter& p) {
             p.translate(0, 40);
             p.rotate(-90);
         },
         1},
        {"backing scale 2", QRectF(4.25, 6, 150, 20), nullptr, 2},
        {"painter set left to right", QRectF(4, 6, 150, 24), nullptr, 1, Qt::LeftToRight},
        {"painter set right to left", QRectF(4, 6, 150, 24), nullptr, 1, Qt::RightToLeft},
    };
    const int plain = 6;   // the texts above that take the shortcut
    ShapedTextLine line;   // one line for every case: nothing of the last text may stay
    for (const QFont& font : fonts)
        for (qsizetype t = 0; t < texts.size(); ++t)
            for (const Room& room : rooms) {
                const QString& text = texts.at(t);
                SCOPED_TRACE(testing::Message() << room.what << ", font " << font.toString().toStdString() << ", \""
                                                << text.toStdString() << "\"");
                QImage want = blank(room.dpr), got = blank(room.dpr);
                for (QImage* img : {&want, &got}) {
                    QPainter p(img);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setFont(font);
                    p.setPen(QColor(250, 240, 120));
                    p.setLayoutDirection(room.direction);
                    if (room.turn)
                        room.turn(p);
                    if (img == &want) {
                        p.drawText(room.rect, Qt::AlignLeft | Qt::AlignVCenter, text);
                        EXPECT_EQ(QFontMetricsF(p.font()).horizontalAdvance(text), [&] {
                            line.setText(text, p.font());
                            return line.width();
                        }());
                    } else {
                        line.setText(text, p.font());
                        line.draw(p, room.rect);
                        // Or the comparison proves nothing.
                        EXPECT_EQ(line.shaped(), t < plain && font != underlined && font != spaced);
                    }
                }
                EXPECT_TRUE(want == got);
            }
}

} // namespace
