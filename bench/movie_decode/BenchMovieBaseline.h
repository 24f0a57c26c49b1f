#pragma once
// What the movie benches share: the baseline, FFmpeg as the ffmpeg tool runs it (the decoder's
// frame threads and the threaded conversion to RGBA on a thread of their own, beside the drawing;
// the decoder kept open from pass to pass over a file),
// each picture uploaded and drawn as one quad into a 1920x1080 texture and read back by one pixel
// so that the GL work is done, and small helpers.
#include "bench/common/BenchGL.h"
#include "platform/gpu/GLScene.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QProcess>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace benchrig {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

inline double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline bool runFFmpeg(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The baseline's GL end: a context of its own (main thread), an RGBA texture the picture is
// uploaded to, and a canvas-sized target it is drawn into as one quad.
class QuadDrawer {
public:
    bool init(int w, int h)
    {
        gl_ = benchMakeBareContext(surface_, ctx_);
        if (!gl_)
            return false;
        w_ = w;
        h_ = h;
        gl_->glCreateTextures(GL_TEXTURE_2D, 1, &picture_);
        gl_->glTextureStorage2D(picture_, 1, GL_RGBA8, w, h);
        gl_->glTextureParameteri(picture_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl_->glTextureParameteri(picture_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl_->glCreateTextures(GL_TEXTURE_2D, 1, &target_);
        gl_->glTextureStorage2D(target_, 1, GL_RGBA8, kWidth, kHeight);
        gl_->glCreateFramebuffers(1, &fbo_);
        gl_->glNamedFramebufferTexture(fbo_, GL_COLOR_ATTACHMENT0, target_, 0);
        gl_->glCreateVertexArrays(1, &vao_);
        const char* vs = "#version 450 core\nout vec2 uv;\nvoid main() {\n"
                         "  vec2 c = vec2(float(gl_VertexID >> 1), float(gl_VertexID & 1));\n"
                         "  uv = c; gl_Position = vec4(2.0 * c - 1.0, 0.0, 1.0);\n}\n";
        const char* fs = "#version 450 core\nin vec2 uv;\nout vec4 color;\n"
                         "layout(binding = 0) uniform sampler2D pic;\n"
                         "void main() { color = texture(pic, uv); }\n";
        program_ = benchLinkProgram(gl_, vs, fs);
        return program_ != 0;
    }
    // Uploads the RGBA rows and draws them; waits for the GL work by reading one pixel back.
    // Without `quad` the uploaded picture is what is shown, and the pixel is read from it.
    void draw(const uint8_t* rgba, int bytesPerRow, bool quad = true)
    {
        gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, bytesPerRow / 4);
        gl_->glTextureSubImage2D(picture_, 0, 0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (!quad) {
            unsigned char px[4];
            gl_->glGetTextureSubImage(picture_, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, sizeof px, px);
            return;
        }
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl_->glViewport(0, 0, kWidth, kHeight);
        gl_->glUseProgram(program_);
        gl_->glBindTextureUnit(0, picture_);
        gl_->glBindVertexArray(vao_);
        gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        unsigned char px[4];
        gl_->glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    }
    ~QuadDrawer()
    {
        if (gl_ && ctx_.makeCurrent(&surface_)) {
            gl_->glDeleteTextures(1, &picture_);
            gl_->glDeleteTextures(1, &target_);
            gl_->glDeleteFramebuffers(1, &fbo_);
            gl_->glDeleteVertexArrays(1, &vao_);
            gl_->glDeleteProgram(program_);
            ctx_.doneCurrent();
        }
    }

private:
    QOffscreenSurface surface_;
    QOpenGLContext ctx_;
    QOpenGLFunctions_4_5_Core* gl_ = nullptr;
    int w_ = 0, h_ = 0;
    GLuint picture_ = 0, target_ = 0, fbo_ = 0, vao_ = 0, program_ = 0;
};

// What a pass over a file keeps for the next pass over the same file, as our side keeps its movie
// loaded from pass to pass: the demuxer, the decoder with its frame threads and picture pool, the
// converter and the converted pictures. A pass then decodes into memory already in use, as a long
// play does, not into the pictures an opening makes (zeroed and faulted in, some twenty of 8 MB
// with frame threads, whose cost depended on what the heap had been given back before).
struct BaselineDecoding {
    QString path;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    SwsContext* sws = nullptr;
    int stream = -1;
    std::deque<AVFrame*> spare;   // pictures drawn, for the next to go into

    ~BaselineDecoding()
    {
        for (AVFrame* f : spare)
            av_frame_free(&f);
        sws_freeContext(sws);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
    }
    // Open on the file, at its start; false when it cannot be read or decoded.
    bool open(const QString& file)
    {
        path = file;
        if (avformat_open_input(&fmt, file.toUtf8().constData(), nullptr, nullptr) < 0)
            return false;
        stream = avformat_find_stream_info(fmt, nullptr) >= 0
                     ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                     : -1;
        const AVCodec* codec = stream >= 0 ? avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id) : nullptr;
        dec = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!dec || avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) < 0)
            return false;
        dec->thread_count = 0;
        return avcodec_open2(dec, codec, nullptr) >= 0;
    }
    bool rewind()
    {
        if (av_seek_frame(fmt, stream, 0, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(dec);
        return true;
    }
};

// The decoding of `path`, open and at its start; null when it cannot be. The last file's stays
// open to the process's end.
inline BaselineDecoding* baselineDecoding(const QString& path)
{
    static std::unique_ptr<BaselineDecoding> kept;
    if (kept && kept->path == path && kept->rewind())
        return kept.get();
    kept = std::make_unique<BaselineDecoding>();
    if (!kept->open(path))
        kept.reset();
    return kept.get();
}

// The baseline over a whole file, laid out as the ffmpeg tool runs it: FFmpeg's decoder opened as
// the tool opens it (thread_count 0: frame threads as FFmpeg picks them) on a thread of its own,
// each picture made RGBA there by swscale with slice threads (as the tool's scale filter runs it)
// when it is not already, and handed through a short queue to this thread, which uploads and draws
// it with a QuadDrawer while the next ones decode. Frames per second from the first frame drawn to
// the last, as our side counts from its first frame on screen to its last (the decoder's teardown
// is no frame's). Here the frame threads are full by the first frame; ours shows the key frame
// decoder's picture first and fills its frame threads after it, inside its count; 0 on failure.
// The decoding stays open from pass to pass over one file (BaselineDecoding). `frames` gets the
// count. Without `quad`, each picture is shown as uploaded (QuadDrawer::draw), as the canvas shows
// a sole layer's picture that fills it texel for texel.
inline double ffmpegPass(const QString& path, int* frames = nullptr, bool quad = true)
{
    BaselineDecoding* decoding = baselineDecoding(path);
    if (!decoding)
        return 0;
    AVFormatContext* fmt = decoding->fmt;
    AVCodecContext* dec = decoding->dec;
    const int stream = decoding->stream;
    QuadDrawer drawer;
    bool ok = drawer.init(dec->width, dec->height);
    // Decoded (and converted) pictures on their way to the drawing thread, and the drawn ones back
    // for reuse, as the tool's filters keep a pool of frames.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<AVFrame*> ready, &spare = decoding->spare;
    constexpr std::size_t kQueued = 4;
    bool decodeDone = false, drawStopped = false;
    std::atomic<bool> decodeOk{ok};
    std::thread decoder([&] {
        if (!ok)
            return;
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext*& sws = decoding->sws;
        const auto take = [&]() -> AVFrame* {
            std::unique_lock g(lock);
            changed.wait(g, [&] { return ready.size() < kQueued || drawStopped; });
            if (drawStopped)
                return nullptr;
            if (spare.empty())
                return av_frame_alloc();
            AVFrame* f = spare.front();
            spare.pop_front();
            return f;
        };
        const auto hand = [&](AVFrame* f) {
            std::lock_guard g(lock);
            ready.push_back(f);
            changed.notify_all();
        };
        const auto drain = [&] {
            while (decodeOk && avcodec_receive_frame(dec, frame) >= 0) {
                AVFrame* out = take();
                if (!out) {
                    decodeOk = false;
                    break;
                }
                if (frame->format == AV_PIX_FMT_RGBA || frame->format == AV_PIX_FMT_RGB0) {
                    av_frame_unref(out);
                    av_frame_move_ref(out, frame);
                } else {
                    if (!sws) {
                        sws = sws_alloc_context();
                        av_opt_set_int(sws, "srcw", frame->width, 0);
                        av_opt_set_int(sws, "srch", frame->height, 0);
                        av_opt_set_int(sws, "src_format", frame->format, 0);
                        av_opt_set_int(sws, "dstw", frame->width, 0);
                        av_opt_set_int(sws, "dsth", frame->height, 0);
                        av_opt_set_int(sws, "dst_format", AV_PIX_FMT_RGBA, 0);
                        av_opt_set_int(sws, "sws_flags", SWS_BILINEAR, 0);
                        av_opt_set_int(sws, "threads", 0, 0);   // as many slices as cores
                        if (sws_init_context(sws, nullptr, nullptr) < 0) {
                            sws_freeContext(sws);
                            sws = nullptr;
                        }
                    }
                    if (!out->data[0]) {
                        out->format = AV_PIX_FMT_RGBA;
                        out->width = frame->width;
                        out->height = frame->height;
                    }
                    const bool converted = sws && (out->data[0] || av_frame_get_buffer(out, 0) >= 0)
                                           && sws_scale_frame(sws, out, frame) >= 0;
                    av_frame_unref(frame);
                    if (!converted) {
                        av_frame_free(&out);
                        decodeOk = false;
                        break;
                    }
                }
                hand(out);
            }
        };
        while (decodeOk && av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0)
                drain();
            av_packet_unref(pkt);
        }
        if (decodeOk && avcodec_send_packet(dec, nullptr) >= 0)
            drain();
        av_frame_free(&frame);
        av_packet_free(&pkt);
        std::lock_guard g(lock);
        decodeDone = true;
        changed.notify_all();
    });
    int count = 0;
    Clock::time_point firstDrawn, lastDrawn;
    while (ok) {
        AVFrame* f = nullptr;
        {
            std::unique_lock g(lock);
            changed.wait(g, [&] { return !ready.empty() || decodeDone; });
            if (ready.empty())
                break;
            f = ready.front();
            ready.pop_front();
            changed.notify_all();
        }
        drawer.draw(f->data[0], f->linesize[0], quad);
        lastDrawn = Clock::now();
        if (++count == 1)
            firstDrawn = lastDrawn;
        std::lock_guard g(lock);
        spare.push_back(f);
    }
    {
        std::lock_guard g(lock);
        drawStopped = true;
        changed.notify_all();
    }
    decoder.join();
    ok = ok && decodeOk;
    // Pictures not drawn go back with the drawn ones, for the next pass.
    spare.insert(spare.end(), ready.begin(), ready.end());
    if (frames)
        *frames = count;
    const double s = std::chrono::duration<double>(lastDrawn - firstDrawn).count();
    return ok && count > 1 && s > 0 ? (count - 1) / s : 0;
}

} // namespace benchrig
