#pragma once
// Keyed archives: the "NSKeyedArchiver" property-list form ("$archiver", "$objects", "$top",
// "$version", UID references) that project files, presets, templates and pasteboards store.
// Only plain values are read and written: strings, numbers, booleans, data, dates, arrays and
// dictionaries (NSString, NSMutableString, NSNumber, NSData, NSMutableData, NSDate, NSArray,
// NSMutableArray, NSDictionary, NSMutableDictionary). Any other class is refused by name unless
// the caller allows it, and then comes back as a PLKeyedObject for the caller to interpret.
// Out-of-range references and reference cycles are refused. Any thread.
#include "platform/foundation/PLError.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <vector>

// An archived object of a class the caller allowed (a colour, an index set): its class and its
// keyed fields. Reading resolves references in the fields with the same rules as everywhere else.
// Writing puts booleans, numbers and data inline and every other field value as a reference; a
// nil field (an invalid QVariant) is written as the "$null" reference it is read from.
struct PLKeyedObject {
    QString className;
    QStringList classes;   // the class chain; empty writes {className, "NSObject"}
    QVariantMap fields;    // keys must not begin with "$"
    bool operator==(const PLKeyedObject&) const = default;
};
Q_DECLARE_METATYPE(PLKeyedObject)

class PLKeyedArchive {
public:
    enum ErrorCode {
        ErrorNotAnArchive = 1,
        ErrorClassNotAllowed = 2,   // userInfo "className" names it
        ErrorBadReference = 3,
        ErrorCycle = 4,
        ErrorMalformed = 5,
        ErrorTooDeep = 6,
        ErrorTooManyObjects = 7,
        ErrorUnsupportedValue = 8,
    };
    static const QString& errorDomain();   // "PLKeyedArchive"

    // A binary keyed archive whose root object is `root`; empty and *error when the tree holds
    // something an archive of plain values cannot carry (a missing value inside a container).
    static QByteArray archivedDataWithRootObject(const QVariant& root, PLError* error = nullptr);

    // The root object (XML or binary archives). Invalid and *error when the data is not an
    // archive or breaks the rules above; invalid without an error when the root is nil.
    // Property-list errors keep their "PLPropertyList" domain.
    static QVariant unarchiveObjectWithData(const QByteArray& data, PLError* error = nullptr,
                                            const QStringList& allowedClasses = {});

    // While one lives, its thread reads a large archive it has read before (the very buffer, which
    // the scope keeps alive, not merely equal bytes) from the first reading instead of again: an
    // open checks a preset's archive before the presets read it. A small archive is answered so
    // when its bytes equal one read before (clips of a kind carry the same attributes). An inner
    // scope shares the outer's.
    class ReadReuseScope {
    public:
        ReadReuseScope();
        ~ReadReuseScope();
        ReadReuseScope(const ReadReuseScope&) = delete;
        ReadReuseScope& operator=(const ReadReuseScope&) = delete;
        // Reads those of `archives` the scope would keep and does not hold yet, side by side on
        // a few threads of their own, and keeps them (with no allowed classes) for this thread.
        void readAhead(const QList<QByteArray>& archives);
        struct Entry;

    private:
        std::vector<Entry>* entries_;
        bool owner_;
    };

    PLKeyedArchive() = delete;
};
