#pragma once
// One entry of the cube LUT library: a colour table (from a .cube file, or the built-in
// identity) and the 3D texture the LUT compute scenes sample, made once when the entry is made.
// The class side is the library itself (M5CubeLUTLibrary::shared()): luts() answers its list,
// whose element 0 is always the identity entry.
// Entries are made on whichever thread rebuilds the library (main, after the first rebuild) and
// never change afterwards; texture() is safe from any thread (render threads read it).
#include "render/fx/lut/PLCubeLUT.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <mutex>

class PLMTLTextureLUT;

inline const QString kCubeLUTReloadNotification = QStringLiteral("kCubeLUTReloadNotification");

class M5CubeLUT : public PLCubeLUT {
public:
    // Reads the file; nullptr (one log line with the reason) when it is not a valid table.
    static std::shared_ptr<M5CubeLUT> createWithURL(const QUrl& url);
    // nullptr for no table.
    static std::shared_ptr<M5CubeLUT> createWithLUT(std::shared_ptr<PLLUT> lut, const QString& title);

    // Nil when no render device is configured or the upload failed.
    std::shared_ptr<PLMTLTextureLUT> texture() const;
    void setTexture(std::shared_ptr<PLMTLTextureLUT> texture);

    // ---- Class side
    // An immutable copy of the shared library's list; the first use builds the library.
    static QList<std::shared_ptr<M5CubeLUT>> luts();
    // The "Identity" entry (order 3, 3 × 3 × 3), made once for the process.
    static std::shared_ptr<M5CubeLUT> identity();
    // The LUT folders: the user folder's "LUTs", the machine-wide ones (ours and the one
    // installed with the program), then the default user data folder's.
    static QStringList lutFolders();

private:
    M5CubeLUT(QUrl url, QString title, std::shared_ptr<PLLUT> lut);
    void makeTexture();

    mutable std::mutex textureLock_;
    std::shared_ptr<PLMTLTextureLUT> texture_;
};
