#pragma once
// The header of an ISF shader as the library reads it for a node's description and keywords.
// Pure functions of the text, apart from the file node so that they build on their own.
#include <QByteArray>
#include <QString>
#include <QVariantMap>

class PLISFGeneratorFileHeader {
public:
    // "CATEGORIES" (a list, whenever the header is a JSON object), "DESCRIPTION" and "CREDIT"
    // (strings, when the header has them as strings) of a shader's text; empty when there is no
    // readable header.
    static QVariantMap metadataForISFText(const QByteArray& text);
    // The description, credit and category lines of the metadata; empty for none.
    static QString extendedDescriptionForISFMetadata(const QVariantMap& metadata);
};
