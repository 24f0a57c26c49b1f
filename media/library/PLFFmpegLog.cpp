/*
 * Turns each FFmpeg message into a bounded key, line and text, then hands them to the innermost
 * capture on the calling thread or, when there is none, to the process-wide repeat counter. The
 * thread-local capture pointer joins the callback to the captures, so it needs no lock. A
 * capture's destructor sends what it still holds to the same counter, so captured and direct
 * repeats add up together.
 */
#include "media/library/PLFFmpegLog.h"

#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLLogRepeats.h"

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdarg>
#include <mutex>

namespace {

// Never destroyed: decoder threads may still log while the program exits.
PLLogRepeats& repeats()
{
    static PLLogRepeats* r = new PLLogRepeats(std::chrono::seconds(30), 16);
    return *r;
}

// The context's name ("h264", "mov,mp4,m4a,3gp,3g2,mj2"), as FFmpeg's own logger prints it.
const char* contextName(void* avcl)
{
    // A context's first member is the pointer to its AVClass, hence the read through AVClass**.
    const AVClass* avc = avcl ? *static_cast<AVClass**>(avcl) : nullptr;
    if (!avc)
        return "ffmpeg";
    const char* name = avc->item_name ? avc->item_name(avcl) : avc->class_name;
    return name ? name : "ffmpeg";
}

thread_local PLFFmpegLogCapture* tCapture = nullptr;

void logCallback(void* avcl, int level, const char* format, va_list args)
{
    const char* prefix = PLFFmpegLogPrefix(level);
    if (!prefix || level > av_log_get_level() || !format)
        return;
    const QByteArray name = PLLogBoundedUtf8(contextName(avcl), 40);
    const QByteArray text = PLLogBoundedFormat(format, args, 300);
    // Keyed by the raw format: "error at %d" with 5 and with 9 is one kind. The NUL keeps name and
    // format apart.
    const QByteArray key = name + '\0' + format;
    const QByteArray line = QByteArray(prefix) + " [" + name + "] " + text;
    if (tCapture)
        tCapture->keep(key, line, text);
    else
        repeats().logLine(key, line);
}

} // namespace

const char* PLFFmpegLogPrefix(int level)
{
    if (level <= AV_LOG_ERROR)   // panic, fatal, error
        return "\t\terr: FFmpeg";
    if (level <= AV_LOG_WARNING)
        return "FFmpeg warning";
    return nullptr;
}

void PLFFmpegLogInstall()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(logCallback);
    });
}

PLFFmpegLogCapture::PLFFmpegLogCapture() : previous_(tCapture)
{
    tCapture = this;
}

PLFFmpegLogCapture::~PLFFmpegLogCapture()
{
    // The outer capture comes back first; the leftovers go straight to the counter, not into it.
    tCapture = previous_;
    for (const Kept& k : kept_)
        repeats().logLine(k.key, k.line);
    if (dropped_ > 0)
        repeats().logLine(QByteArrayLiteral("capture-dropped"),
                          QByteArray("FFmpeg warning: ") + QByteArray::number(dropped_) + " more messages");
}

QString PLFFmpegLogCapture::take()
{
    QString first = kept_.isEmpty() ? QString() : QString::fromUtf8(kept_.first().text).trimmed();
    kept_.clear();
    dropped_ = 0;
    return first;
}

void PLFFmpegLogCapture::keep(const QByteArray& key, const QByteArray& line, const QByteArray& text)
{
    // With eight kept, a ninth message only raises dropped_.
    if (kept_.size() >= kMaxKept) {
        ++dropped_;
        return;
    }
    kept_.append({key, line, text});
}
