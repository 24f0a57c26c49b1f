/*
 * Keeps the blend modes and the GLSL text behind them: a fixed built-in list whose functions share
 * one source string, then modes read from files into an array of fixed size. Reading a folder
 * checks each file, compiles its step program when a GL context can be had, fills the next free
 * slot and then raises count_. Lookups load count_ and look at the slots below it, so they take no
 * lock. A name is accepted once across both lists, which is what makes a second reading of a
 * folder harmless.
 */
#include "platform/blend/MSLCompModeController.h"

#include "platform/blend/MSLCompScene.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLMTLPipelineState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Helpers first, then one function per mode. Premultiplied maths inside, straight alpha out.
const char* kFunctions = R"(
vec4 plPremul(vec4 c) { return vec4(c.rgb * c.a, c.a); }
vec4 plUnpremul(vec4 c) { return c.a > 0.0 ? vec4(clamp(c.rgb / c.a, 0.0, 1.0), clamp(c.a, 0.0, 1.0)) : vec4(0.0); }
// A separable blend B(src, dst) composited source-over (the W3C compositing formula).
vec4 plSeparable(vec4 s, vec4 d, vec3 B)
{
    float ao = s.a + d.a * (1.0 - s.a);
    vec3 co = s.a * (1.0 - d.a) * s.rgb + s.a * d.a * clamp(B, 0.0, 1.0) + (1.0 - s.a) * d.a * d.rgb;
    return ao > 0.0 ? vec4(clamp(co / ao, 0.0, 1.0), ao) : vec4(0.0);
}
vec3 plHardLight(vec3 s, vec3 d)
{
    return mix(d * 2.0 * s, 1.0 - (1.0 - d) * (1.0 - (2.0 * s - 1.0)), step(0.5, s));
}
vec3 plSoftLightD(vec3 d) { return mix(((16.0 * d - 12.0) * d + 4.0) * d, sqrt(d), step(0.25, d)); }

vec4 SourceOver(vec4 s, vec4 d) { return plSeparable(s, d, s.rgb); }
vec4 SourceAtop(vec4 s, vec4 d)
{
    vec4 ps = plPremul(s), pd = plPremul(d);
    return plUnpremul(vec4(ps.rgb * d.a + pd.rgb * (1.0 - s.a), d.a));
}
vec4 Addition(vec4 s, vec4 d)
{
    vec4 ps = plPremul(s), pd = plPremul(d);
    return plUnpremul(min(ps + pd, vec4(1.0)));
}
vec4 Subtract(vec4 s, vec4 d) { return plSeparable(s, d, max(d.rgb - s.rgb, 0.0)); }
vec4 Multiply(vec4 s, vec4 d) { return plSeparable(s, d, s.rgb * d.rgb); }
vec4 Screen(vec4 s, vec4 d) { return plSeparable(s, d, s.rgb + d.rgb - s.rgb * d.rgb); }
vec4 Overlay(vec4 s, vec4 d) { return plSeparable(s, d, plHardLight(d.rgb, s.rgb)); }
vec4 Darken(vec4 s, vec4 d) { return plSeparable(s, d, min(s.rgb, d.rgb)); }
vec4 Lighten(vec4 s, vec4 d) { return plSeparable(s, d, max(s.rgb, d.rgb)); }
vec4 Difference(vec4 s, vec4 d) { return plSeparable(s, d, abs(s.rgb - d.rgb)); }
vec4 Exclusion(vec4 s, vec4 d) { return plSeparable(s, d, s.rgb + d.rgb - 2.0 * s.rgb * d.rgb); }
vec4 ColorDodge(vec4 s, vec4 d)
{
    vec3 B = mix(min(vec3(1.0), d.rgb / max(1.0 - s.rgb, 1e-6)), vec3(1.0), step(1.0, s.rgb));
    B = mix(B, vec3(0.0), step(d.rgb, vec3(0.0)));
    return plSeparable(s, d, B);
}
vec4 ColorBurn(vec4 s, vec4 d)
{
    vec3 B = mix(1.0 - min(vec3(1.0), (1.0 - d.rgb) / max(s.rgb, 1e-6)), vec3(0.0), step(s.rgb, vec3(0.0)));
    B = mix(B, vec3(1.0), step(1.0, d.rgb));
    return plSeparable(s, d, B);
}
vec4 HardLight(vec4 s, vec4 d) { return plSeparable(s, d, plHardLight(s.rgb, d.rgb)); }
vec4 SoftLight(vec4 s, vec4 d)
{
    vec3 cs = s.rgb, cb = d.rgb;
    vec3 B = mix(cb - (1.0 - 2.0 * cs) * cb * (1.0 - cb), cb + (2.0 * cs - 1.0) * (plSoftLightD(cb) - cb), step(0.5, cs));
    return plSeparable(s, d, B);
}
vec4 Maximum(vec4 s, vec4 d) { return plUnpremul(max(plPremul(s), plPremul(d))); }
vec4 Minimum(vec4 s, vec4 d) { return plUnpremul(min(plPremul(s), plPremul(d))); }
)";

} // namespace

// Each name must match a function in kFunctions letter for letter, since the step shader calls the
// function by the mode's name. The array is allocated whole here, so slots never move and a
// pointer from _added stays good while modes are added.
MSLCompModeController::MSLCompModeController()
    : modes_{
          {QStringLiteral("Addition"), QStringLiteral("adds the layer's colours to what is below")},
          {QStringLiteral("SourceOver"), QStringLiteral("the layer over what is below")},
          {QStringLiteral("SourceAtop"), QStringLiteral("the layer over what is below, only where that is opaque")},
          {QStringLiteral("Subtract"), QStringLiteral("subtracts the layer's colours from what is below")},
          {QStringLiteral("Multiply"), QStringLiteral("multiplies the colours: darkens")},
          {QStringLiteral("Screen"), QStringLiteral("inverse of multiplying the inverses: lightens")},
          {QStringLiteral("Overlay"), QStringLiteral("multiply or screen by the colour below")},
          {QStringLiteral("Darken"), QStringLiteral("the darker of the two colours")},
          {QStringLiteral("Lighten"), QStringLiteral("the lighter of the two colours")},
          {QStringLiteral("Difference"), QStringLiteral("the absolute difference of the colours")},
          {QStringLiteral("Exclusion"), QStringLiteral("a softer difference")},
          {QStringLiteral("ColorDodge"), QStringLiteral("brightens what is below by the layer")},
          {QStringLiteral("ColorBurn"), QStringLiteral("darkens what is below by the layer")},
          {QStringLiteral("HardLight"), QStringLiteral("multiply or screen by the layer's colour")},
          {QStringLiteral("SoftLight"), QStringLiteral("a gentle hard light")},
          {QStringLiteral("Maximum"), QStringLiteral("the larger of each channel")},
          {QStringLiteral("Minimum"), QStringLiteral("the smaller of each channel")},
      },
      added_(std::make_unique<std::array<Added, kMaxAddedModes>>())
{
}

MSLCompModeController& MSLCompModeController::global()
{
    // Built on the first call; the language makes that safe when several threads arrive at once.
    static MSLCompModeController controller;
    return controller;
}

QList<MSLCompModeController::CompMode> MSLCompModeController::compModes() const
{
    QList<CompMode> all = modes_;
    // Pairs with the release store in addCompModeDirectoryURL: seeing n makes slots 0 to n - 1
    // visible in full. Slot n may be in the middle of being written, so the loop must stop short
    // of it.
    const int n = count_.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        all << (*added_)[i].mode;
    return all;
}

QStringList MSLCompModeController::compModeNames() const
{
    QStringList names;
    for (const auto& m : compModes())
        names << m.name;
    return names;
}

// Null for a built-in as well as for an unknown name, so callers that must tell them apart ask
// hasCompModeNamed.
const MSLCompModeController::Added* MSLCompModeController::_added(const QString& name) const
{
    const int n = count_.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if ((*added_)[i].mode.name == name)
            return &(*added_)[i];
    return nullptr;
}

// The comparison is case-sensitive: "screen" is free although "Screen" is built in.
bool MSLCompModeController::hasCompModeNamed(const QString& name) const
{
    for (const auto& m : modes_)
        if (m.name == name)
            return true;
    return _added(name) != nullptr;
}

QString MSLCompModeController::pathOfCompModeNamed(const QString& name) const
{
    const Added* a = _added(name);
    return a ? a->path : QString();
}

QByteArray MSLCompModeController::glslFunctionsForMode(const QString& name) const
{
    // The newlines keep the file's text apart from the library before it and from whatever is put
    // after it, even when its last line has no end.
    if (const Added* a = _added(name))
        return glslFunctionLibrary() + '\n' + a->function + '\n';
    // The empty answer for an unknown name is what MSLCompScene::pipelineForMode tests for before
    // it tries to compile.
    return hasCompModeNamed(name) ? glslFunctionLibrary() : QByteArray();
}

// On null, MSLCompScene::pipelineForMode compiles the mode from glslFunctionsForMode and keeps the
// result in its own cache.
std::shared_ptr<PLMTLRenderPipelineState> MSLCompModeController::stepPipelineOfAddedMode(const QString& name) const
{
    const Added* a = _added(name);
    return a ? a->pipeline : nullptr;
}

// The cheap checks come first and the compile last. A file that fails is passed over, and the
// modes added before it stay. The duplicate check and the slot index both rely on no other thread
// adding meanwhile.
QStringList MSLCompModeController::addCompModeDirectoryURL(const QString& folder)
{
    QStringList made;
    // QDir takes an empty path for the current directory, so an empty one is turned away first.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return made;
    // The name goes unescaped into a regular expression and into shader text further down, so this
    // test must precede both. "9lives" fails on its digit, "My Mode" on its space.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // This order becomes the order of the list: "apple" comes before "Swap", where plain character
    // order would reverse them. QDir::Files leaves out a folder named like a blend file.
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.glsl")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : files) {
        // Drops just the last suffix: "a.b.glsl" gives "a.b", which is then refused, instead of
        // passing as "a".
        const QString name = fi.completeBaseName();
        const auto skip = [&](const char* why) {
            PLLog("\t\terr: blend file %s skipped: %s", qPrintable(fi.filePath()), why);
        };
        if (!identifier.match(name).hasMatch() || name.startsWith(QLatin1String("pl"))) {
            skip("its name is no GLSL function name");
            continue;
        }
        if (hasCompModeNamed(name)) {
            // The same path means an earlier scan read this file, which is no error and is not
            // logged. A built-in's path is empty, so a file with its name is logged.
            if (pathOfCompModeNamed(name) != fi.absoluteFilePath())
                skip("a mode of that name exists");
            continue;
        }
        // A full table ends the loop, as no later file could fit. Coming after the duplicate
        // check, it stays quiet on a rescan that finds nothing new.
        if (count_.load(std::memory_order_relaxed) >= kMaxAddedModes) {
            skip("too many blend files");
            break;
        }
        QFile f(fi.filePath());
        if (fi.size() > kMaxFileBytes || !f.open(QIODevice::ReadOnly)) {
            skip("too large or unreadable");
            continue;
        }
        // The file may have grown since its size was taken, so one byte past the limit is asked
        // for: 65536 bytes pass, 65537 show it is too large.
        const QByteArray text = f.read(kMaxFileBytes + 1);
        if (text.size() > kMaxFileBytes) {
            skip("too large or unreadable");
            continue;
        }
        // A decoder remembers errors, so each file gets a fresh one. NUL is valid UTF-8 and needs
        // its own test.
        auto decode = QStringDecoder(QStringDecoder::Utf8);
        const QString source = decode(text);
        if (decode.hasError() || source.contains(QChar(0))) {
            skip("not UTF-8 text");
            continue;
        }
        // Looks at the text alone: "vec4 NotOther(" does not count for "Other", but wrong
        // parameters are left for the compile to find.
        const QRegularExpression defines(QStringLiteral("\\bvec4\\s+%1\\s*\\(").arg(name));
        if (!defines.match(source).hasMatch()) {
            skip("it does not define its function");
            continue;
        }
        QString summary;
        // Trimming also removes the carriage return of a CRLF line. Without a leading "//" the
        // summary stays empty.
        if (source.startsWith(QLatin1String("//")))
            summary = source.section(QLatin1Char('\n'), 0, 0).mid(2).trimmed();
        // Compiled here, off the render thread, in a context of the render device's share group.
        // Read before the render device exists (the launch reads the libraries first), it is
        // compiled at its first use as the built-in modes are, and a failure there only skips it.
        const QByteArray function = source.toUtf8();
        std::shared_ptr<PLMTLRenderPipelineState> pipeline;
        if (const PLGLContextGuard gl; gl) {
            QString error;
            // Joined by hand just as glslFunctionsForMode does it, because that lookup cannot find
            // the name until the slot is published.
            pipeline = MSLCompScene::makeStepPipeline(name, glslFunctionLibrary() + '\n' + function + '\n', &error);
            if (!pipeline) {
                PLLog("\t\terr: blend file %s skipped: its program does not compile, %s", qPrintable(fi.filePath()),
                      qPrintable(error));
                continue;
            }
        }
        // Relaxed is enough, as this thread is the one that writes the count.
        const int i = count_.load(std::memory_order_relaxed);
        (*added_)[i] = Added{{name, summary}, function, fi.absoluteFilePath(), std::move(pipeline)};
        // Must follow the slot's assignment: raised earlier, the count would let a reader on
        // another thread see half-written strings.
        count_.store(i + 1, std::memory_order_release);
        made << name;
    }
    return made;
}

QByteArray MSLCompModeController::glslFunctionLibrary()
{
    return QByteArray(kFunctions);
}
