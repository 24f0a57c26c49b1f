#pragma once
// Theme data as it sits in a ".mirxcolors" file and in the "colors" user default: a keyed archive
// whose root is a dictionary of the fourteen colour families. Files come from anywhere (imports,
// other machines), so a file is decoded completely - every family a dictionary, every leaf a
// colour, a font, text attributes or a number - before any of it may reach "colors". A file that
// fails anywhere is refused as a whole. Any thread.
#include "platform/foundation/PLError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class M6ThemeFile {
public:
    static constexpr const char* kExtension = "mirxcolors";
    static constexpr const char* kStandardThemeTitle = "Standard Theme";

    enum ErrorCode {
        ErrorUnreadable = 1,    // not a keyed archive, truncated, cyclic, a class not allowed
        ErrorNotAFamilyDict = 2, // the root is not a dictionary, or a family is not one
        ErrorBadValue = 3,      // a leaf that is not a theme value; userInfo "paths" lists them
    };
    static const QString& errorDomain();   // "M6ThemeFile"

    // The fourteen family keys, in the order of the theme data (and of capturing).
    static const QStringList& familyKeys();
    // The classes a theme archive may hold besides plain values.
    static const QStringList& allowedClasses();

    // The decoded families (colours as QColor, fonts as QFont); keys that are not family keys are
    // dropped. None and *error when anything is wrong.
    static std::optional<QVariantMap> decode(const QByteArray& data, PLError* error = nullptr);
    // The archive of decoded families (what "colors" and files hold).
    static QByteArray encode(const QVariantMap& families);

    // Whether a title may name a theme file: not empty, no "/", no leading ".", no control
    // characters (a title is a file name inside the themes folder and nothing else).
    static bool isAcceptableTitle(const QString& title);

    M6ThemeFile() = delete;
};
