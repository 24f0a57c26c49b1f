#pragma once
// A colour table read from a Cube LUT text file (".cube"), or one made in code, with where it came
// from and its title. The reader takes the 3D form of the format: TITLE, LUT_3D_SIZE 2…256,
// DOMAIN_MIN / DOMAIN_MAX (or LUT_3D_INPUT_RANGE), "#" comment lines, other upper-case keyword
// lines ignored, then exactly size³ rows of three finite numbers, red varying fastest. A table
// whose domain is not 0…1 is resampled onto 0…1, so every table maps 0…1 inputs. A file that
// breaks any of that is refused with one log line naming the file, the line and the reason.
// Immutable once made; any thread.
#include "render/fx/lut/PLLUT.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

class QIODevice;

class PLCubeLUT {
public:
    virtual ~PLCubeLUT() = default;

    // The file the table was read from; empty for a table made in code.
    QUrl url() const { return url_; }
    QString title() const { return title_; }
    std::shared_ptr<PLLUT> lut() const { return lut_; }

    static constexpr int64_t kMaxSize = 256;

    // The table of a .cube file, or nullptr with `error` set to the reason (not logged).
    static std::shared_ptr<PLLUT> readCube(QIODevice& in, QString* error);
    static std::shared_ptr<PLLUT> readCube(const QByteArray& text, QString* error);
    // The same for a file; the reason names the file. nullptr for a folder or an unreadable file.
    static std::shared_ptr<PLLUT> readCubeFile(const QString& path, QString* error);

protected:
    PLCubeLUT(QUrl url, QString title, std::shared_ptr<PLLUT> lut)
        : url_(std::move(url)), title_(std::move(title)), lut_(std::move(lut))
    {
    }

private:
    const QUrl url_;
    const QString title_;
    const std::shared_ptr<PLLUT> lut_;
};
