/*
 * Reads and checks every value from the supplier before the first change to the editor, so a
 * refusal cannot leave it half coloured. The text attributes come from one of two maps, in the
 * order the caller prefers.
 */
#include "ui/controls/views/FieldEditorColors.h"

#include "platform/foundation/PLLog.h"
#include "ui/controls/additions/ColorAdditions.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QFont>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kFn = "ApplyFormatSupplierColorsToFieldEditor";

// A missing entry becomes an empty map, which makes the caller try the other source.
QVariantMap tableText(const FormatSupplier& s)
{
    return s.tableAttribs().value(QLatin1String(ThemeKeys::kTextAttribs)).toMap();
}
} // namespace

bool ApplyFormatSupplierColorsToFieldEditor(FormatSupplier* supplier, QWidget* fieldEditor, bool preferTableText)
{
    if (!supplier) {
        PLLog("ERR: %s nil fmt supplier", kFn);
        return false;
    }
    if (!fieldEditor) {
        PLLog("ERR: %s nil field editor", kFn);
        return false;
    }
    QVariantMap base = preferTableText ? tableText(*supplier) : supplier->textLabelAttribs();
    // The fallback is all or nothing: a preferred map with a colour but no font is not completed
    // from the other map, and is refused further down.
    if (base.isEmpty())
        base = preferTableText ? supplier->textLabelAttribs() : tableText(*supplier);
    if (base.isEmpty()) {
        PLLog("ERR: %s, format supplier (%p), but baseTextAttribs nil", kFn, static_cast<void*>(supplier));
        return false;
    }
    const QVariant fontValue = base.value(QLatin1String(ThemeKeys::kFont));
    const QVariant colorValue = base.value(QLatin1String(ThemeKeys::kColor));
    const QColor text = colorValue.value<QColor>();
    const QColor bg = supplier->bgColor();
    // A missing font would turn into a default QFont unnoticed, so its presence is tested on the
    // variant itself.
    const bool hasFont = fontValue.canConvert<QFont>() && fontValue.isValid();
    if (!hasFont || !text.isValid() || !bg.isValid()) {
        // The first three pointers are addresses of locals and only mark each value as present or
        // nil in the log.
        PLLog("ERR: %s, font (%p), text color (%p), or bg color (%p) nil, formatSupplier is %p", kFn,
              hasFont ? static_cast<const void*>(&fontValue) : nullptr,
              text.isValid() ? static_cast<const void*>(&text) : nullptr,
              bg.isValid() ? static_cast<const void*>(&bg) : nullptr, static_cast<void*>(supplier));
        return false;
    }
    const QColor inverse = invertedColor(text);
    fieldEditor->setFont(fontValue.value<QFont>());
    // Starting from the editor's own palette keeps the roles not set below, Base among them, and
    // the whole Disabled group as they were.
    QPalette pal = fieldEditor->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::WindowText, text);
        pal.setColor(group, QPalette::Highlight, text);
        pal.setColor(group, QPalette::HighlightedText, inverse);
    }
    fieldEditor->setPalette(pal);
    // Stored as a property because QPalette has no role set here for the caret.
    fieldEditor->setProperty(kInsertionPointColorProperty, inverse);
    return true;
}
