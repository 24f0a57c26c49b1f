/*
 * Opens a movie container through FFmpeg and then probes its streams, both under limits held in a
 * Guard. open() fills the Guard before it touches the context, then hangs it there for the two
 * callbacks: one vets each file FFmpeg wants to open, the other ends work that runs late.
 * findStreamInfo() takes a context made by open() and stays under the same callbacks.
 */
#include "media/library/PLGuardedMovieOpen.h"

#include "media/library/PLFFmpegLog.h"
#include "platform/files/PLNativeFileName.h"

#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
}

#include <vector>

namespace PLGuardedMovieOpen {

namespace {

int interruptWhenLate(void* opaque)
{
    const auto* guard = static_cast<const Guard*>(opaque);
    return guard && std::chrono::steady_clock::now() > guard->deadline ? 1 : 0;
}

// Only the file we were asked to open, read-only, through the "file" protocol.
int openOnlyTheFile(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
{
    // FFmpeg passes the context itself here, so the Guard comes from its opaque field. The match
    // is on the exact string, "file:" prefix included; another spelling of the same path is
    // refused.
    const auto* guard = static_cast<const Guard*>(s->opaque);
    if (!guard || !url || guard->url != url || (flags & AVIO_FLAG_WRITE))
        return AVERROR(EPERM);
    // avio_open2 is not handed the context's own whitelist, so the limit is repeated in the
    // options.
    av_dict_set(options, "protocol_whitelist", "file", 0);
    return avio_open2(pb, url, flags, &s->interrupt_callback, options);
}

} // namespace

void FormatCloser::operator()(AVFormatContext* c) const
{
    avformat_close_input(&c);
}

FormatPtr open(const QString& path, Guard& guard, int seconds, QString* message, AVDictionary** demuxerOptions)
{
    PLFFmpegLogInstall();
    // The real bytes of the name, so a name that is not UTF-8 opens too.
    guard.url = "file:" + PLNativeFileName::encode(QFileInfo(path).absoluteFilePath()).toStdString();
    // The deadline is a point in time, not a limit for each call: with 10 seconds given and 4
    // spent opening, 6 are left for findStreamInfo().
    guard.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) {
        *message = QStringLiteral("no memory");
        return nullptr;
    }
    ctx->opaque = &guard;
    ctx->io_open = openOnlyTheFile;
    ctx->interrupt_callback.callback = interruptWhenLate;
    ctx->interrupt_callback.opaque = &guard;
    // The context frees its whitelists itself, so they must be av_strdup copies, not literals.
    ctx->protocol_whitelist = av_strdup("file");
    ctx->format_whitelist = av_strdup(kFormatWhitelist);
    PLFFmpegLogCapture capture;
    const int rc = avformat_open_input(&ctx, guard.url.c_str(), nullptr, demuxerOptions);   // frees ctx on failure
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        *message = QString::fromUtf8(text);
        const QString reason = capture.take();
        if (!reason.isEmpty())
            *message += QStringLiteral(" (") + reason + QLatin1Char(')');
        return nullptr;
    }
    return FormatPtr(ctx);
}

int findStreamInfo(AVFormatContext* ctx, long long maxPixels, QString* reason)
{
    PLFFmpegLogCapture capture;
    // FFmpeg expects one dictionary for each stream present at the call; entries it leaves behind
    // are still ours to free.
    std::vector<AVDictionary*> options(ctx->nb_streams, nullptr);
    for (AVDictionary*& d : options)
        av_dict_set_int(&d, "max_pixels", maxPixels, 0);
    const int rc = avformat_find_stream_info(ctx, options.empty() ? nullptr : options.data());
    for (AVDictionary*& d : options)
        av_dict_free(&d);
    if (rc < 0 && reason)
        *reason = capture.take();
    return rc;
}

} // namespace PLGuardedMovieOpen
