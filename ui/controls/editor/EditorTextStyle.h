#pragma once
// One named word list of the code editor with the colours its whole-word occurrences get. An
// immutable value: copies are equal. Invalid colours stand for "sets no colour".
#include "platform/foundation/MirxObject.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstddef>
#include <memory>

class EditorTextStyle : public MirxObject {
public:
    // Null, with a log line, for an empty name, an empty word list or an empty word.
    static std::shared_ptr<EditorTextStyle> createWithName(const QString& name, const QStringList& words,
                                                           const QColor& foregroundColor, const QColor& backgroundColor);
    // Words read from a property list: also null when an element is not a string.
    static std::shared_ptr<EditorTextStyle> createWithName(const QString& name, const QVariantList& words,
                                                           const QColor& foregroundColor, const QColor& backgroundColor);

    const QString& name() const { return name_; }
    const QStringList& words() const { return words_; }
    const QColor& foregroundColor() const { return foregroundColor_; }
    const QColor& backgroundColor() const { return backgroundColor_; }

    bool isEqualToStyle(const EditorTextStyle& other) const;
    bool operator==(const EditorTextStyle& other) const { return isEqualToStyle(other); }
    std::size_t hash() const;
    QString description() const override;   // "<EditorTextStyle: 0x…; name=…;>"

    EditorTextStyle(QString name, QStringList words, QColor foregroundColor, QColor backgroundColor);

private:
    QString name_;
    QStringList words_;
    QColor foregroundColor_;
    QColor backgroundColor_;
};
