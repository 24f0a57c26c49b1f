#pragma once
// A text a layer can show (kind "Text", type 4): a plain-text or RTF document on disk, or a
// built-in text that lives only in the program ("mirx:/Text/..."), whose string travels in the
// attribute "TXTString". A disk text is read on first use or by the cache step; reading goes
// through PLVolumeGuard (a hung volume answers "no text"), takes at most kMaxTextBytes, and
// tells RTF from plain text and the plain text's encoding (UTF-8/16/32, else Latin-1).
// Threads as PLFile: stringValue may read the file on the calling thread; the held text is
// replaced whole under its lock, readers get the old or the new one.
#include "media/library/PLFile.h"

#include <QByteArray>
#include <QString>

#include <mutex>

class PLTextFile : public PLFile {
public:
    static constexpr qint64 kMaxTextBytes = qint64(16) << 20;
    static constexpr double kReadTimeoutSeconds = 3.0;

    static const PLFileClass& fileClass();
    // The built-in placeholder paragraph (1123 characters).
    static const QString& loremIpsum();
    // The characters of a document's bytes: RTF when it begins "{\rtf", else plain text.
    static QString plainTextOfDocument(const QByteArray& bytes);
    static QString plainTextFromRTF(const QByteArray& rtf);

    PLTextFile();

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;

    // The text; a disk text without one is read first. Null when there is none.
    QString stringValue();
    void setStringValue(const QString& string);
    void setIsDiskBased(bool on) { PLFile::setIsDiskBased(on); }
    // Reads the disk text again (nothing for a built-in text).
    void loadStringFromFilePath();

    QImage copyLockRetainedIcon() override;
    bool canBePreloaded() const override { return !deleted() && !deletedByForce(); }
    void threadedLoadMethod() override;
    bool threadedCacheMethod() override;
    void clearCache() override;
    void unload() override;

private:
    void generalInit();
    QString heldString() const;

    mutable std::mutex stringLock_;   // stringValue_
    QString stringValue_;
};
