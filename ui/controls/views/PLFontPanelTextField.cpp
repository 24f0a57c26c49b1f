/*
 * Ties font-name fields to one shared font dialog, in both directions. Focus makes a field the
 * target and selects the font it names in the panel; the panel's change signal then goes to the
 * target, which updates its text and size controls and runs its action. Losing focus does not
 * clear the target, so the last focused field keeps receiving choices.
 */
#include "ui/controls/views/PLFontPanelTextField.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QSlider>

#include <cmath>

namespace {
QPointer<PLFontPanelTextField>& target()
{
    // Turns null by itself when the field is destroyed, so a later choice in the panel goes
    // nowhere.
    static QPointer<PLFontPanelTextField> t;
    return t;
}
} // namespace

PLFontPanelTextField::PLFontPanelTextField(QWidget* parent) : QLineEdit(parent)
{
}

PLFontPanelTextField::~PLFontPanelTextField() = default;

QFontDialog* PLFontPanelTextField::sharedFontPanel()
{
    static QPointer<QFontDialog> panel;
    if (!panel) {
        panel = new QFontDialog;
        // Closing hides the panel, which keeps its connection for the next use.
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
        panel->setOption(QFontDialog::NoButtons);
        panel->setModal(false);
        panel->setAttribute(Qt::WA_ShowWithoutActivating);   // the field keeps the keyboard
        QObject::connect(panel, &QFontDialog::currentFontChanged, panel, [](const QFont& font) {
            if (PLFontPanelTextField* t = target().data())
                t->changeFont(font);
        });
    }
    return panel;
}

PLFontPanelTextField* PLFontPanelTextField::fontPanelTarget()
{
    return target().data();
}

std::optional<QFont> PLFontPanelTextField::fontNamed(const QString& name, double pointSize)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    const QStringList families = QFontDatabase::families();
    const auto sized = [pointSize](QFont f) {
        // A zero, negative or non-finite size keeps the font's own size; focusInEvent passes 0
        // when there is no slider.
        if (pointSize > 0 && std::isfinite(pointSize))
            f.setPointSizeF(pointSize);
        return f;
    };
    for (const QString& family : families)
        if (family.compare(wanted, Qt::CaseInsensitive) == 0)
            return sized(QFont(family));
    // "Family Style": the longest family the name starts with, and one of its styles.
    QString best;
    // The added space stops a match in the middle of a word. With "Noto Sans" and "Noto Sans Mono"
    // installed, "Noto Sans Mono Bold" picks the second and leaves "Bold" as the style.
    for (const QString& family : families)
        if (family.size() > best.size() && wanted.startsWith(family + QLatin1Char(' '), Qt::CaseInsensitive))
            best = family;
    if (best.isEmpty())
        return std::nullopt;
    const QString style = wanted.mid(best.size() + 1);
    for (const QString& s : QFontDatabase::styles(best))
        if (s.compare(style, Qt::CaseInsensitive) == 0) {
            // The 12 stays in force when no usable size was given.
            QFont f = QFontDatabase::font(best, s, 12);
            f.setStyleName(s);
            return sized(f);
        }
    return std::nullopt;
}

QString PLFontPanelTextField::displayName(const QFont& font)
{
    const QString style = font.styleName();
    if (style.isEmpty() || style.compare(QLatin1String("Regular"), Qt::CaseInsensitive) == 0)
        return font.family();
    return font.family() + QLatin1Char(' ') + style;
}

void PLFontPanelTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    target() = this;
    QFontDialog* panel = sharedFontPanel();
    const double size = fontSizeSlider_ ? fontSizeSlider_->value() : 0;
    if (const auto font = fontNamed(text(), size)) {
        // Selecting it is not a choice of the user's: nothing comes back to the field.
        target() = nullptr;
        // The change signal fires inside this call; with a target set, merely gaining focus would
        // rewrite the text and send the action.
        panel->setCurrentFont(*font);
        target() = this;
    }
    panel->show();
    panel->raise();
}

void PLFontPanelTextField::changeFont(const QFont& font)
{
    if (font.family().isEmpty())
        return;
    setText(displayName(font));
    // Not positive when the font is sized in pixels, and then both size controls stay as they are.
    // For 12.5 the slider goes to 13 and the field shows "12.500000".
    const double size = font.pointSizeF();
    if (fontSizeSlider_ && size > 0)
        fontSizeSlider_->setValue(int(std::lround(size)));
    if (fontSizeField_ && size > 0)
        fontSizeField_->setText(QString::asprintf("%f", size));
    // Sent last, so the receiver reads the updated text and sizes.
    if (action_)
        action_(this);
}
