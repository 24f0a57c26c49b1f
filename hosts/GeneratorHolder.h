#pragma once
// The shape the generator holders share. They have no common base class: each user holds a
// holder of a known class and calls operations that every holder spells alike (setSize,
// setUIItemDescription, prepareToBeDeleted, deleted, and, where the holder has them, useFile,
// renderToIOSurface, the generator and the effect entries). The concepts below state that shape
// so that code written against one holder compiles against another, and the tests check each
// holder against them. Also here: the holder type numbers, which differ per engine, and the two
// checks every initialiser makes.
#include <QList>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QStringList>

#include <cmath>
#include <concepts>
#include <memory>
#include <optional>

class PLFrame;
class PLMTLCommandBuffer;

namespace GeneratorHolder {

// What a holder is used as, per engine (the ISF and Core Image holders have no type).
enum class QCType : qint64 { Generator = 0, Effect = 1, CompositionMode = 2, TextSource = 3, ImageSource = 4, Plugin = 5 };
enum class VuoType : qint64 { Generator = 0, Effect = 1, TextSource = 3, Plugin = 4 };
enum class TDType : qint64 { Plugin = 0, Generator = 1, TextSource = 2, Effect = 3 };

// Layer sources and plugins make their holder at this size; the first setSize changes it.
inline constexpr double kDefaultWidth = 320.0;
inline constexpr double kDefaultHeight = 240.0;

// A render size a holder can be made at: finite and at least 1 in both directions.
inline bool usableSize(const QSizeF& s)
{
    return std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() >= 1.0 && s.height() >= 1.0;
}

// The line every initialiser logs before it gives no holder; `method` names the initialiser.
void logBail(const char* method);

// A finite number out of a stored or outside value (numbers only: strings and bools are refused);
// nullopt for anything else.
inline std::optional<double> finiteNumber(const QVariant& v)
{
    const auto t = v.typeId();
    if (t != QMetaType::Double && t != QMetaType::Int && t != QMetaType::LongLong && t != QMetaType::Float &&
        t != QMetaType::UInt && t != QMetaType::ULongLong)
        return std::nullopt;
    const double d = v.toDouble();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// A list of exactly n finite numbers; nullopt for anything else.
inline std::optional<QList<double>> finiteNumbers(const QVariant& v, qsizetype n)
{
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = v.toList();
    if (list.size() != n)
        return std::nullopt;
    QList<double> out;
    for (const auto& e : list) {
        const auto d = finiteNumber(e);
        if (!d)
            return std::nullopt;
        out.append(*d);
    }
    return out;
}

// Whether a stored builder snapshot is of the form kept before the holders had a builder: some
// entry other than the grid's holds a plain value where the builder keeps a dictionary.
inline bool isPlainValueSnapshot(const QVariantMap& snapshot, const QStringList& gridKeys)
{
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it)
        if (!gridKeys.contains(it.key()) && it.value().typeId() != QMetaType::QVariantMap)
            return true;
    return false;
}

} // namespace GeneratorHolder

// Every holder: size, item description and two-step retirement.
template <class H>
concept GeneratorHolderShape = requires(H& h, const H& ch, const QSizeF& size, const QString& s) {
    h.setSize(size);
    h.setUIItemDescription(s);
    h.prepareToBeDeleted();
    { ch.deleted() } -> std::convertible_to<bool>;
};

// Holders that load files.
template <class H>
concept FileHolderShape = GeneratorHolderShape<H> && requires(H& h, const QString& path) { h.useFile(path); };

// Holders with an effect entry that replaces a frame's texture.
template <class H>
concept EffectHolderShape = GeneratorHolderShape<H> &&
    requires(H& h, const std::shared_ptr<PLFrame>& frame, const std::shared_ptr<PLMTLCommandBuffer>& cb, bool b) {
        h.applyFilterToFrame(frame, cb);
        h.setRenderToIOSurface(b);
        { h.renderToIOSurface() } -> std::convertible_to<bool>;
        { h.wantsIOSurface() } -> std::convertible_to<bool>;
    };

// Holders with a generator entry that renders a new frame.
template <class H>
concept GeneratorEntryShape = GeneratorHolderShape<H> &&
    requires(H& h, const QSizeF& size, const std::shared_ptr<PLMTLCommandBuffer>& cb) {
        { h.allocAndRenderFrameSized(size, cb) } -> std::convertible_to<std::shared_ptr<PLFrame>>;
    };
