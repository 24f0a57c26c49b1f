#pragma once
// The kind registry: the class-level description of each kind of node, and how a path or a
// metadata item becomes a node of the right kind. PLFile's class-level calls (registerFileClass,
// classForFileAtPath, fileAtPath...) forward here; the kinds table is in PLFileKinds.cpp.
// Threads: any; the registry is filled at set-up and then only read (tests may append).
#include "platform/metadata/PLPredicate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PLFile;
class PLMetadataItem;

using PLFilePtr = std::shared_ptr<PLFile>;

// The class-level description of a kind (the "class" of a node), registered once, in priority
// order, with PLFile::registerFileClass. Built once and only read afterwards.
struct PLFileClass {
    QString className;            // "PLFolder"; stored data names kinds by class name
    qint64 type = 0;              // the type number
    QString kind;                 // "Folder"; null for none
    bool allowTypeCheck = true;   // takes part in typing paths
    bool isDirectoryClass = false;
    std::function<PLFilePtr()> allocate;                            // a node with its generalInit run
    std::function<bool(const QString& path)> canInitWithPath;       // unset: refuses
    std::function<bool(const PLMetadataItem& item)> canInitWithMetadataItem;   // unset: refuses
    QStringList supportedUTIs;
    QStringList supportedFileExtensions;
    PLPredicatePtr kindPredicate;                  // over metadata attributes; null: constant false
    QString mdSearchKindString = QStringLiteral("(false)");   // the same as query text

    template <class Kind> static PLFileClass make(const QString& className, qint64 type, const QString& kind)
    {
        PLFileClass c;
        c.className = className;
        c.type = type;
        c.kind = kind;
        c.allocate = [] { return std::static_pointer_cast<PLFile>(std::make_shared<Kind>()); };
        return c;
    }

    // A node of this kind made with initWithPath / initWithMetadataItem; null when that fails.
    PLFilePtr createWithPath(const QString& path) const;
    PLFilePtr createWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) const;
    // "%K in[cd] %@" over `attribute`, one term per value, ORed; constant false for no values.
    static PLPredicatePtr kindPredicateIn(const QString& attribute, const QStringList& values);
    // Query text: `attribute = "value"cd` terms, each in parentheses, joined with "||", the whole
    // in parentheses when there are several; "(false)" for no values.
    static QString mdSearchString(const QString& attribute, const QStringList& values);
};

namespace PLFileKindRegistry {
// What PLFile's class-level calls of the same names answer (PLFile.h says what each does).
void initialize();
bool registerFileClass(const PLFileClass& fileClass);
QList<const PLFileClass*> registeredFileClasses();
const PLFileClass* classForFileType(qint64 type);
const PLFileClass* classForFileAtPath(const QString& path);
const PLFileClass* classForMetadataItem(const std::shared_ptr<PLMetadataItem>& item);
PLFilePtr fileAtPath(const QString& path);
PLFilePtr fileAtPath(const QString& path, qint64 ofType);
PLFilePtr fileForMetadataItem(const std::shared_ptr<PLMetadataItem>& item);
bool canInitWithPath(const QString& path);
bool canInitWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item);
QStringList supportedKinds();
QStringList allSupportedUTIs();
PLPredicatePtr searchPredicateForKinds(const QStringList& kinds);
QString searchStringForKinds(const QStringList& kinds);
// The registered kind name of `type`; null when none.
QString kindForType(qint64 type);
// The metadata item that typing `path` made on this thread for the node being made for it, once;
// nothing when the path was not typed just now (the node then makes its own).
std::optional<std::shared_ptr<PLMetadataItem>> takeTypingItem(const QString& path);
} // namespace PLFileKindRegistry
