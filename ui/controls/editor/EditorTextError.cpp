/*
 * Holds an error's position, symbol and description, with checked creation, comparison, a hash and
 * a printable form. createWithLineNumber() repairs negative positions but refuses empty texts, so
 * its callers must expect null. isEqual() and hash() use the same four fields, which keeps equal
 * errors at equal hashes; a new field belongs in both or in isEqual() alone.
 */
#include "ui/controls/editor/EditorTextError.h"

#include "platform/foundation/PLLog.h"

#include <QHash>

// Stores the values unchecked; the checks are in createWithLineNumber().
EditorTextError::EditorTextError(std::int64_t lineNumber, std::int64_t characterIndex, QString symbol, QString errorDescription)
    : lineNumber_(lineNumber), characterIndex_(characterIndex), symbol_(std::move(symbol)), errorDescription_(std::move(errorDescription))
{
}

std::shared_ptr<EditorTextError> EditorTextError::createWithLineNumber(std::int64_t lineNumber, std::int64_t characterIndex,
                                                                       const QString& symbol, const QString& errorDescription)
{
    if (lineNumber < 0) {
        PLLog("Warning: EditorTextError lineNumber should be >= 0, got %ld. Setting to 0.", long(lineNumber));
        lineNumber = 0;
    }
    if (characterIndex < 0) {
        PLLog("Warning: EditorTextError characterIndex should be >= 0, got %ld. Setting to 0.", long(characterIndex));
        characterIndex = 0;
    }
    // isEmpty() also holds for a null QString, so both are refused.
    if (symbol.isEmpty()) {
        PLLog("Error: EditorTextError symbol must not be nil or empty");
        return nullptr;
    }
    if (errorDescription.isEmpty()) {
        PLLog("Error: EditorTextError errorDescription must not be nil or empty");
        return nullptr;
    }
    return std::make_shared<EditorTextError>(lineNumber, characterIndex, symbol, errorDescription);
}

bool EditorTextError::isEqual(const EditorTextError& other) const
{
    return lineNumber_ == other.lineNumber_ && characterIndex_ == other.characterIndex_ && symbol_ == other.symbol_
           && errorDescription_ == other.errorDescription_;
}

std::uint64_t EditorTextError::hash() const
{
    // Unsigned: the wrap-around is defined.
    std::uint64_t h = std::uint64_t(lineNumber_) * 31u + std::uint64_t(characterIndex_);
    h = h * 31u + std::uint64_t(qHash(symbol_));
    return h * 31u + std::uint64_t(qHash(errorDescription_));
}

QString EditorTextError::description() const
{
    // The two texts are filled in by a single arg() call, so a "%4" inside the symbol is not
    // replaced by the description.
    return QStringLiteral("<EditorTextError: line=%1, char=%2, symbol='%3', error='%4'>")
        .arg(lineNumber_)
        .arg(characterIndex_)
        .arg(symbol_, errorDescription_);
}
