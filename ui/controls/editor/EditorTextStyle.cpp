/*
 * Builds and compares the styles that pair a word list with two colours. Both createWithName
 * overloads end in the QVariantList one, which checks the name and words, logs what it refuses and
 * returns null, so a style obtained from it has a name and at least one word, none of them empty.
 * Equality and hash are computed from the same four fields.
 */
#include "ui/controls/editor/EditorTextStyle.h"

#include "platform/foundation/PLLog.h"

#include <QHash>

namespace {
std::size_t colorHash(const QColor& c)
{
    // Equal colours have equal components, so the components alone keep the hash consistent.
    return c.isValid() ? qHash(c.rgba64().toArgb32()) : 0;
}
} // namespace

// Checks nothing: the rules on names and words are kept by createWithName, so a style built
// directly can break them.
EditorTextStyle::EditorTextStyle(QString name, QStringList words, QColor foregroundColor, QColor backgroundColor)
    : name_(std::move(name)), words_(std::move(words)), foregroundColor_(foregroundColor), backgroundColor_(backgroundColor)
{
}

std::shared_ptr<EditorTextStyle> EditorTextStyle::createWithName(const QString& name, const QStringList& words,
                                                                 const QColor& foregroundColor, const QColor& backgroundColor)
{
    // Wrapping the strings as variants keeps the checks in a single overload.
    QVariantList list;
    list.reserve(words.size());
    for (const QString& w : words)
        list.append(w);
    return createWithName(name, list, foregroundColor, backgroundColor);
}

std::shared_ptr<EditorTextStyle> EditorTextStyle::createWithName(const QString& name, const QVariantList& words,
                                                                 const QColor& foregroundColor, const QColor& backgroundColor)
{
    if (name.isEmpty()) {
        PLLog("Err: EditorTextStyle: name cannot be nil or empty");
        return nullptr;
    }
    if (words.isEmpty()) {
        PLLog("Err: EditorTextStyle: words array cannot be nil or empty");
        return nullptr;
    }
    QStringList copy;
    copy.reserve(words.size());
    for (const QVariant& w : words) {
        // The type must be exactly QString, with no conversion: a variant holding the number 5 is
        // refused although toString would give "5".
        if (w.typeId() != QMetaType::QString) {
            PLLog("ERR: EditorTextStyle: words array must contain only NSString objects");
            return nullptr;
        }
        copy.append(w.toString());
    }
    for (const QString& w : copy) {
        if (w.isEmpty()) {
            PLLog("ERR: EditorTextStyle: words array cannot contain empty strings");
            return nullptr;
        }
    }
    return std::make_shared<EditorTextStyle>(name, copy, foregroundColor, backgroundColor);
}

bool EditorTextStyle::isEqualToStyle(const EditorTextStyle& other) const
{
    // Word order counts: {"if", "for"} and {"for", "if"} make unequal styles.
    return this == &other
           || (name_ == other.name_ && words_ == other.words_ && foregroundColor_ == other.foregroundColor_
               && backgroundColor_ == other.backgroundColor_);
}

std::size_t EditorTextStyle::hash() const
{
    // XOR ignores which colour is which, so two styles with their colours swapped share a hash;
    // isEqualToStyle has to tell them apart.
    return qHash(name_) ^ qHash(words_) ^ colorHash(foregroundColor_) ^ colorHash(backgroundColor_);
}

QString EditorTextStyle::description() const
{
    // The two-string arg replaces both places in one pass, so a name containing "%1" is printed as
    // it is.
    return QStringLiteral("<EditorTextStyle: %1; name=%2;>").arg(QStringLiteral("0x%1").arg(quintptr(this), 0, 16), name_);
}
