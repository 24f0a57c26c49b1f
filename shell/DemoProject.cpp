/*
 * Opens the demo project if there is one, or else makes it from the files the launch is playing,
 * and encodes the counter movies that can serve as those files. start() polls on main until the
 * launch has finished, then opens the project, starts a new one or calls make(), which dresses up
 * the workspace and writes it out. Movies are encoded on the ad hoc queue and their paths come
 * back to main; gStopMaking is the one flag both sides share.
 */
#include "shell/DemoProject.h"

#include "app/canvas/Canvas.h"
#include "media/library/PLFile.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/core/ProjPlugins.h"
#include "project/ProjectFileManager.h"
#include "project/presets/ProjPresets.h"
#include "render/fx/ISFFXObject.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXController.h"
#include "shell/AppController.h"
#include "shell/AppDocuments.h"

#include "platform/foundation/MainThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace DemoProject {

namespace {

const QString kDemoPresetName = QStringLiteral("Demo");

QList<std::shared_ptr<Layer>> topLevelLayers()
{
    QList<std::shared_ptr<Layer>> out;
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas || !canvas->layerArray())
        return out;
    for (const auto& node : canvas->layerArray()->lockCreateArrayCopy())
        if (auto layer = std::dynamic_pointer_cast<Layer>(node))
            out.append(layer);
    return out;
}

bool hasMediaBin()
{
    const auto plugins = ProjPlugins::mainInstance();
    if (!plugins)
        return false;
    for (const auto& plugin : plugins->plugins())
        if (plugin && plugin->pluginClassName() == QStringLiteral("MediaBrowser"))
            return true;
    return false;
}

// Runs `step` on the main loop every 100 ms until it answers true, for at most `seconds`.
void pollUntil(double seconds, std::function<bool()> step, std::function<void()> gaveUp)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    // Counts tries, not time: 60 seconds are 600 tries at 100 ms. Shared, because the lambda's own
    // copies are const.
    auto left = std::make_shared<int>(int(seconds * 10));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, left, step, gaveUp] {
        // The step is tried before the count goes down, so the last try can still succeed.
        // deleteLater, not delete, because this runs inside the timer's own signal.
        if (step())
            return timer->deleteLater();
        if (--*left <= 0) {
            gaveUp();
            timer->deleteLater();
        }
    });
    timer->start(100);
}

// Runs on main once files play. A missing effect, layer or page is logged or skipped and the demo
// is still written; only an empty workspace ends it early.
void make(const QString& path, const QStringList& files, int expectedLayers)
{
    const auto layers = topLevelLayers();
    if (layers.isEmpty())
        return;
    // The played layers are the workspace; the top one gets the effect.
    const auto top = layers.first();
    const auto chain = top->fxController() ? top->fxController()->chain() : nullptr;
    const QString invert = PLResourcesFolder() + QStringLiteral("/ISF/Invert.fs");
    if (const auto effect = chain ? ISFFXObject::createWithFile(invert, top->layerSize()) : nullptr)
        chain->addObject(effect);
    else
        PLLog("err: demo project: no effect from %s", qPrintable(invert));
    if (layers.size() < expectedLayers)
        PLLog("err: demo project: %lld of %d layers play", qint64(layers.size()), expectedLayers);

    const auto pages = PLPageController::defaultController();
    const PLFileArray pageList = pages ? pages->contents() : PLFileArray();
    if (!pageList.isEmpty() && pageList.first())
        pageList.first()->copyFilesAtPaths(files, pageList.first()->contentsCount());

    const auto presets = ProjPresets::mainInstance();
    // The new preset is given no name here, so the one it got is read back and changed to "Demo";
    // an empty name, or "Demo" itself, needs no rename.
    presets->createNewPreset(false);
    const QString made = presets->lastPresetName();
    if (!made.isEmpty() && made != kDemoPresetName)
        presets->renamePresetFrom(made, kDemoPresetName, QString());
    // The workspace is the demo's preset under its new name: a save then finds the preset behind
    // what the performer adds and asks about it.
    if (presets->findPresetWithName(kDemoPresetName)) {
        // Set in the preset manager and in the defaults alike, and only if a preset of that name
        // exists, so that no name without a preset is stored.
        presets->setLastPresetName(kDemoPresetName);
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.setObject(kDemoPresetName, QString::fromLatin1(ProjPresets::kLastPresetNameKey));
        defaults.synchronize();
    }
    // The demo as made is where the performer starts, as an opened project is: an Undo would
    // rename its preset back and lose the preset behind the workspace again.
    if (const auto& clearUndo = ProjectFileManager::mainInstance()->parts().removeAllUndoActions)
        clearUndo();

    // Written beside the project, not as it: the performer's first save asks where to go.
    QDir().mkpath(QFileInfo(path).absolutePath());
    PLError error;
    if (PLPropertyList::writeFile(path, ProjectFileManager::mainInstance()->_createProjectFileDict(),
                                  PLPropertyListFormat::XML, &error))
        PLLog("demo project: made %s", qPrintable(path));
    else
        PLLog("err: demo project: %s", qPrintable(error.localizedDescription()));
}

// ---- the demo movies

constexpr int kMovieFPS = 30;
// Read by the encoding thread before each frame and again before the result is handed to main.
// Nothing clears it, so after a stop makeDemoMoviesThen calls back no more in this process.
std::atomic<bool> gStopMaking{false};

struct MovieKind {
    QString fileName;
    QList<const char*> encoders;   // the first one this FFmpeg has
    AVPixelFormat format;
    QList<std::pair<const char*, const char*>> codecOptions;
    const char* movflags;
};

const QList<MovieKind>& movieKinds()
{
    // "+faststart" moves the MP4's index to the front of the file at the end of writing; a null
    // movflags leaves the muxer at its defaults.
    static const QList<MovieKind> kinds = {
        {QStringLiteral("Counter H.264.mp4"), {"libx264", "h264"}, AV_PIX_FMT_YUV420P, {{"preset", "veryfast"}}, "+faststart"},
        {QStringLiteral("Counter Hap.mov"), {"hap"}, AV_PIX_FMT_RGBA, {{"format", "hap"}, {"chunks", "4"}}, nullptr},
    };
    return kinds;
}

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// A test pattern with the frame number in its middle and a bar that runs along the bottom.
void drawCounterFrame(QImage& image, int frame, int frames)
{
    static const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
    QPainter p(&image);
    const int w = image.width(), h = image.height();
    // Each width is the difference of two rounded edges, so the bars leave no gap: at w = 100 the
    // edges are 0, 12, 25, 37 and the widths 12, 13, 12.
    for (int i = 0; i < 8; ++i)
        p.fillRect(QRect(i * w / 8, 0, (i + 1) * w / 8 - i * w / 8, h * 3 / 4), bars[i]);
    p.fillRect(QRect(0, h * 3 / 4, w, h - h * 3 / 4), QColor(32, 32, 32));
    // At least 1, so that a one-frame movie does not divide by zero. With w = 640 and 30 frames x
    // goes from 0 to 576, where the 64 wide bar ends at the right edge.
    const int run = std::max(1, frames - 1);
    p.fillRect(QRect((w - w / 10) * frame / run, h * 3 / 4 + h / 32, w / 10, h / 6), Qt::white);
    const QRect box(w / 4, h / 4, w / 2, h / 4);
    p.fillRect(box, Qt::black);
    QFont font = p.font();
    font.setPixelSize(std::max(8, h / 6));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, QString::number(frame).rightJustified(4, QLatin1Char('0')));
}

// Writes one movie to `path`; false (logged) when it could not.
bool encodeMovie(const QString& path, const MovieKind& kind, QSize size, int frames, const std::atomic<bool>& stop)
{
    const AVCodec* codec = nullptr;
    for (const char* name : kind.encoders)
        if ((codec = avcodec_find_encoder_by_name(name)))
            break;
    if (!codec) {
        PLLog("err: demo movies: this FFmpeg has no %s encoder for %s", kind.encoders.first(), qPrintable(kind.fileName));
        return false;
    }
    const QByteArray file = QFile::encodeName(path);
    // All null from the start, so that the clean-up at the end can free them whichever step of
    // run() failed.
    AVFormatContext* out = nullptr;
    AVCodecContext* ctx = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    QString failure;
    int r = 0;
    auto fail = [&](const char* step, int code) {
        failure = QStringLiteral("%1: %2").arg(QLatin1String(step), avError(code));
        return false;
    };
    // Hands the encoder's packets to the file until it wants more input.
    auto drain = [&]() -> bool {
        for (;;) {
            r = avcodec_receive_packet(ctx, packet);
            // EAGAIN means the encoder wants another frame, EOF that it is empty after the flush;
            // both end the round without an error.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return fail("encode", r);
            // From the encoder's steps of 1/30 s to the stream's, which the muxer may have changed
            // in avformat_write_header: in steps of 1/15360 s, 1 becomes 512.
            av_packet_rescale_ts(packet, ctx->time_base, out->streams[0]->time_base);
            packet->stream_index = 0;
            // Takes over the packet's data and leaves the packet blank, ready for the next
            // receive.
            if ((r = av_interleaved_write_frame(out, packet)) < 0)
                return fail("write", r);
        }
    };
    auto run = [&]() -> bool {
        // The container follows the name's suffix (".mp4", ".mov"), not the part file's.
        const QByteArray container = QFileInfo(path).suffix().toLatin1();
        if ((r = avformat_alloc_output_context2(&out, nullptr, container.constData(), file.constData())) < 0 || !out)
            return fail("container", r);
        AVStream* stream = avformat_new_stream(out, nullptr);
        ctx = avcodec_alloc_context3(codec);
        if (!stream || !ctx)
            return fail("allocate", AVERROR(ENOMEM));
        ctx->width = size.width();
        ctx->height = size.height();
        ctx->time_base = AVRational{1, kMovieFPS};
        ctx->framerate = AVRational{kMovieFPS, 1};
        ctx->gop_size = kMovieFPS;
        ctx->pix_fmt = kind.format;
        // MP4 and MOV keep the codec's headers in the file's header, and the encoder has to know
        // that before it is opened.
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The result is not checked, so an option the encoder does not know is passed over and the
        // encoders of one kind can share a list.
        for (const auto& [key, value] : kind.codecOptions)
            av_opt_set(ctx->priv_data, key, value, 0);
        if ((r = avcodec_open2(ctx, codec, nullptr)) < 0)
            return fail("open encoder", r);
        if ((r = avcodec_parameters_from_context(stream->codecpar, ctx)) < 0)
            return fail("stream", r);
        stream->time_base = ctx->time_base;
        if ((r = avio_open(&out->pb, file.constData(), AVIO_FLAG_WRITE)) < 0)
            return fail("open file", r);
        AVDictionary* muxing = nullptr;
        if (kind.movflags)
            av_dict_set(&muxing, "movflags", kind.movflags, 0);
        r = avformat_write_header(out, &muxing);
        // Freed before the result is checked, so a failed header leaks nothing; the muxer has
        // taken out the entries it used.
        av_dict_free(&muxing);
        if (r < 0)
            return fail("header", r);
        sws = sws_getContext(size.width(), size.height(), AV_PIX_FMT_RGBA, size.width(), size.height(), kind.format,
                             SWS_BILINEAR, nullptr, nullptr, nullptr);
        picture = av_frame_alloc();
        packet = av_packet_alloc();
        if (!sws || !picture || !packet)
            return fail("allocate", AVERROR(ENOMEM));
        picture->format = kind.format;
        picture->width = size.width();
        picture->height = size.height();
        if ((r = av_frame_get_buffer(picture, 0)) < 0)
            return fail("frame", r);
        QImage image(size, QImage::Format_RGBA8888);
        for (int i = 0; i < frames; ++i) {
            if (stop.load())
                return fail("stopped", AVERROR_EXIT);
            drawCounterFrame(image, i, frames);
            // The encoder may still hold the last frame's buffer; the picture then gets a new one,
            // so that drawing the next frame does not overwrite one still being encoded.
            if ((r = av_frame_make_writable(picture)) < 0)
                return fail("frame", r);
            const uint8_t* src[1] = {image.constBits()};
            const int stride[1] = {int(image.bytesPerLine())};
            sws_scale(sws, src, stride, 0, size.height(), picture->data, picture->linesize);
            // In units of 1/30 s: frame 45 shows at 1.5 s.
            picture->pts = i;
            if ((r = avcodec_send_frame(ctx, picture)) < 0)
                return fail("encode", r);
            if (!drain())
                return false;
        }
        // A null frame starts the flush: the encoder gives out the frames it held back for
        // reordering or look-ahead, which would otherwise be missing at the end.
        if ((r = avcodec_send_frame(ctx, nullptr)) < 0)
            return fail("encode", r);
        if (!drain())
            return false;
        // Completes the index, without which players cannot open the file.
        if ((r = av_write_trailer(out)) < 0)
            return fail("trailer", r);
        return true;
    };
    const bool ok = run();
    av_packet_free(&packet);
    av_frame_free(&picture);
    sws_freeContext(sws);
    avcodec_free_context(&ctx);
    if (out) {
        // avformat_free_context does not close the file, so that is done first, while the context
        // still holds it.
        if (out->pb)
            avio_closep(&out->pb);
        avformat_free_context(out);
    }
    if (!ok)
        PLLog("err: demo movies: %s not made (%s)", qPrintable(kind.fileName), qPrintable(failure));
    return ok;
}

} // namespace

QString demoMoviesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Mirx/Demo Movies");
}

// All or nothing: the paths in the order of movieKinds(), or an empty list at the first failure.
// Movies finished before it stay in the folder, and the next call takes them as they are.
QStringList ensureDemoMovies(const QString& folder, const std::atomic<bool>& stop, QSize size, int frames)
{
    if (!QDir().mkpath(folder)) {
        PLLog("err: demo movies: cannot make the folder %s", qPrintable(folder));
        return {};
    }
    QStringList made;
    for (const MovieKind& kind : movieKinds()) {
        const QString path = folder + QLatin1Char('/') + kind.fileName;
        // The size is 0 for a missing file too, so a missing and an empty one are both made anew.
        if (QFileInfo(path).size() <= 0) {
            const QFileInfo info(path);
            // "Counter H.264.mp4" becomes "Counter H.264.part.mp4": the suffix stays last because
            // encodeMovie picks the container by it. Under this name an encoding cut short is not
            // taken for a finished movie.
            const QString part = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".part.") + info.suffix();
            PLLog("demo movies: making %s", qPrintable(path));
            if (!encodeMovie(part, kind, size, frames, stop)) {
                QFile::remove(part);
                return {};
            }
            // QFile::rename does not overwrite, so an empty file under the final name has to go
            // first.
            QFile::remove(path);
            if (!QFile::rename(part, path)) {
                PLLog("err: demo movies: cannot move %s into place", qPrintable(part));
                QFile::remove(part);
                return {};
            }
        }
        made.append(path);
    }
    return made;
}

// Calls made on main, with an empty list when the movies could not be made; once a stop has been
// seen it is not called.
void makeDemoMoviesThen(std::function<void(const QStringList&)> made)
{
    const QString folder = demoMoviesFolder();
    AppController::adHocQueue()->start([folder, made = std::move(made)] {
        const QStringList movies = ensureDemoMovies(folder, gStopMaking);
        if (!gStopMaking.load())
            runOnMain([made, movies] { made(movies); });
    });
}

void stopMakingDemoMovies()
{
    // Does not wait: an encoding under way sees the flag at its next frame and gives up, and its
    // part file is removed.
    gStopMaking.store(true);
}

QString userDemoProjectPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/mirx/Demo.mirx6");
}

void start(AppController& controller, const QStringList& playedFiles)
{
    // The lambdas run after start() has returned, so the controller has to live as long as the
    // poll, up to a minute or so.
    AppController* c = &controller;
    const QString existing = AppDocuments::demoProjectPath();
    if (!existing.isEmpty()) {
        pollUntil(
            60,
            [c, existing] {
                if (!c->finishedLaunching())
                    return false;
                ProjectFileManager::mainInstance()->_openProject(existing, std::nullopt, true);
                return true;
            },
            [] { PLLog("err: demo project: the launch did not finish"); });
        return;
    }
    if (playedFiles.isEmpty()) {
        // Nothing to open or make it from: the launch's new project, as without the option.
        PLLog("err: demo project: none in the data folders, and no files to make one from");
        pollUntil(
            60,
            [c] {
                if (!c->finishedLaunching())
                    return false;
                ProjectFileManager::mainInstance()->newProject();
                return true;
            },
            [] {});
        return;
    }
    const QString path = userDemoProjectPath();
    const int expected = int(playedFiles.size());
    // One layer is enough to go ahead, even if more files were to play; make() then logs how many
    // of the expected ones are in.
    pollUntil(
        60,
        [c, path, playedFiles, expected] {
            // The launch's plugins (a Media Bin among them) and the played layers are in.
            if (!c->finishedLaunching() || !hasMediaBin() || topLevelLayers().isEmpty())
                return false;
            make(path, playedFiles, expected);
            return true;
        },
        [] { PLLog("err: demo project: the launch did not finish"); });
}

} // namespace DemoProject
