#pragma once
// Small helpers of the editor's tests: keys typed through the view's own key handling and the
// character formats the text ends up with.
#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

inline void pressKey(QWidget* view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(view, &release);
}

inline void typeText(QWidget* view, const QString& text)
{
    for (const QChar c : text)
        pressKey(view, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier, QString(c));
}

// The format of the character at `position` (none for a separator between blocks).
inline QTextCharFormat formatAt(const QTextEdit& view, int position)
{
    const QTextBlock block = view.document()->findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (position >= f.position() && position < f.position() + f.length())
            return f.charFormat();
    }
    return {};
}

inline QColor foregroundAt(const QTextEdit& view, int position)
{
    const QTextCharFormat f = formatAt(view, position);
    return f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor();
}

inline QColor backgroundAt(const QTextEdit& view, int position)
{
    const QTextCharFormat f = formatAt(view, position);
    return f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color() : QColor();
}

inline bool underlinedAt(const QTextEdit& view, int position)
{
    return formatAt(view, position).underlineStyle() == QTextCharFormat::SingleUnderline;
}

inline void placeCursor(QTextEdit& view, int position)
{
    QTextCursor c = view.textCursor();
    c.setPosition(position);
    view.setTextCursor(c);
}
