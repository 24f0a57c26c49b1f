#pragma once
// What an observer of PLKQueueCenter answers. file() runs on the center's watcher thread with no
// lock of the center held: it may queue new requests, and hands any interface work to main itself.
#include <QString>
#include <cstdint>

// The change bits passed to file(). The values are those callers and stored code compare with.
constexpr uint32_t NOTE_DELETE = 0x1;
constexpr uint32_t NOTE_WRITE = 0x2;    // a file's contents, or a folder's entries
constexpr uint32_t NOTE_EXTEND = 0x4;
constexpr uint32_t NOTE_ATTRIB = 0x8;
constexpr uint32_t NOTE_LINK = 0x10;
constexpr uint32_t NOTE_RENAME = 0x20;
constexpr uint32_t NOTE_REVOKE = 0x40;

class PLKQueueCenterDelegate {
public:
    virtual ~PLKQueueCenterDelegate() = default;
    // `changed` holds the bits that fired for the watched `path` (as it was given).
    virtual void file(const QString& path, uint32_t changed) = 0;
    // The watch of `path` for this observer is live: changes from now on are reported. What
    // changed before it went in was reported to nobody, so an observer that read the path
    // earlier reads it again here.
    virtual void watchStarted(const QString& path) { (void)path; }
};
