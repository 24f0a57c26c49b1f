#pragma once
// Content types of files as dotted type identifiers ("public.png"), each with the types it
// conforms to ("public.image", "public.data", ...), so that media kinds and queries test a file's
// type tree instead of its extension. A table of the types this program deals in, and for any
// other type the MIME database's answer, made into a dynamic identifier ("dyn.mime.…",
// "dyn.ext.…") placed under the nearest known type.
// Class operations; any thread (the dynamic types made so far are kept under a lock).
#include <QString>
#include <QStringList>

class PLUniformType {
public:
    PLUniformType() = delete;

    // From the name alone, without touching the disk. Null for an empty extension.
    static QString typeForExtension(const QString& extension);
    static QString typeForPath(const QString& path, bool isDirectory = false);
    static QString typeForMimeType(const QString& mimeType);
    // As the file system reports it: "public.folder" for a folder, else by extension, else by
    // the file's first bytes. Touches the disk and is not bounded: callers on volumes that may
    // hang run it through PLVolumeGuard. Null when there is no file.
    static QString typeForFile(const QString& path);

    // Every type `type` conforms to, nearest first, without duplicates; empty for an unknown type.
    static QStringList supertypes(const QString& type);
    // The type itself followed by its supertypes: the "kMDItemContentTypeTree" of a file.
    static QStringList typeTree(const QString& type);
    static bool conformsTo(const QString& type, const QString& to);

    // "PNG image", "Folder"; the MIME database's comment for a type of its own; null when unknown.
    static QString descriptionForType(const QString& type);
    // The type's own extensions, the preferred first (lower case, without the dot).
    static QStringList extensionsForType(const QString& type);
    static QString preferredMimeTypeForType(const QString& type);
    // Whether the table or the MIME database gave the type (dynamic types count once made).
    static bool isKnownType(const QString& type);
};
