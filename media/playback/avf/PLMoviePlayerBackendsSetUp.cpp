/*
 * Builds the table of movie backends and registers it at launch. Each entry pairs a class name
 * with a factory, and the candidates also carry a test for the URLs they play. Making the table is
 * separate from registering it, so a caller can get the same classes with a clock of its own and
 * leave the global registry alone.
 */
#include "media/playback/avf/PLMoviePlayerBackendsSetUp.h"

#include "media/library/PLFFmpegLog.h"
#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "media/playback/static/PLGIFPlayerBackend.h"
#include "media/playback/static/PLPDFPlayerBackend.h"

PLMoviePlayerBackendClasses PLMoviePlayerBackendClassesMake(const PLMoviePlayerBackendsSettings& settings)
{
    // The factories capture this copy by value, so they can run long after `settings` is gone.
    const PLSecondsClock hostSeconds = settings.hostSeconds;
    PLMoviePlayerBackendClasses classes;
    classes.candidates.append({QStringLiteral("PLGIFPlayerBackend"), &PLGIFPlayerBackend::canPlayURL,
                               [hostSeconds]() -> std::shared_ptr<PLMoviePlayerBackend> {
                                   PLStaticMediaBackend::Settings s;
                                   s.hostSeconds = hostSeconds;
                                   return PLGIFPlayerBackend::create(s);
                               }});
    classes.candidates.append({QStringLiteral("PLPDFPlayerBackend"), &PLPDFPlayerBackend::canPlayURL,
                               [hostSeconds]() -> std::shared_ptr<PLMoviePlayerBackend> {
                                   // The PDF settings nest the shared ones in `base`, so the clock
                                   // goes one level deeper than for the GIF backend.
                                   PLPDFPlayerBackend::PDFSettings s;
                                   s.base.hostSeconds = hostSeconds;
                                   return PLPDFPlayerBackend::create(s);
                               }});
    // Used without asking: it takes whatever the candidates leave.
    classes.fallback = {QStringLiteral("PLAVFPlayerBackend"), {},
                        [hostSeconds]() -> std::shared_ptr<PLMoviePlayerBackend> {
                            PLAVFPlayerBackend::Settings s;
                            s.hostSeconds = hostSeconds;
                            return std::make_shared<PLAVFPlayerBackend>(s);
                        }};
    return classes;
}

void PLMoviePlayerBackendsSetUp()
{
    // Installed before the classes are registered, and so before the registry can make an FFmpeg
    // backend from them.
    PLFFmpegLogInstall();
    // Default settings leave the clock empty.
    const PLMoviePlayerBackendClasses classes = PLMoviePlayerBackendClassesMake();
    auto& registry = PLMoviePlayerBackendRegistry::global();
    // Registered in list order, GIF before PDF. The fallback is set separately because its URL
    // test is empty and it must not be asked like a candidate.
    for (const PLMoviePlayerBackendClass& c : classes.candidates)
        registry.registerCandidate(c);
    registry.setFallback(classes.fallback);
}
