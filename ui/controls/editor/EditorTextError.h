#pragma once
// One error marker of the code editor: a symbol expected at a character of a line (both from 0,
// the character in UTF-16 code units from the line's start, line feed the only line break) and
// the message shown for it. An immutable value, shared rather than copied.
#include "platform/foundation/MirxObject.h"

#include <QString>

#include <cstdint>
#include <memory>

class EditorTextError : public MirxObject {
public:
    // Negative numbers become 0 with a warning; null, with a log line, for an empty symbol or
    // description.
    static std::shared_ptr<EditorTextError> createWithLineNumber(std::int64_t lineNumber, std::int64_t characterIndex,
                                                                 const QString& symbol, const QString& errorDescription);

    std::int64_t lineNumber() const { return lineNumber_; }
    std::int64_t characterIndex() const { return characterIndex_; }
    const QString& symbol() const { return symbol_; }
    const QString& errorDescription() const { return errorDescription_; }

    bool isEqual(const EditorTextError& other) const;
    bool operator==(const EditorTextError& other) const { return isEqual(other); }
    std::uint64_t hash() const;
    QString description() const override;   // "<EditorTextError: line=…, char=…, symbol='…', error='…'>"

    EditorTextError(std::int64_t lineNumber, std::int64_t characterIndex, QString symbol, QString errorDescription);

private:
    std::int64_t lineNumber_ = 0;
    std::int64_t characterIndex_ = 0;
    QString symbol_;
    QString errorDescription_;
};
