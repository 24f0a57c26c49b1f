/*
 * Sets the process-wide GL defaults that must be in place before Qt starts, and reports which GPU
 * vendors the machine has. The vendor queries read PCI ids from /sys/class/drm afresh on each call
 * and also consult the render device: gpuVendorArray when no adapter is found, integratedGPUFlag
 * before it looks at the adapters.
 */
#include "platform/gpu/GLScene.h"

#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/RenderProperties.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>

QSurfaceFormat GLScene::defaultPixelFormat()
{
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setVersion(4, 5);
    f.setProfile(QSurfaceFormat::CoreProfile);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setAlphaBufferSize(8);
    f.setDepthBufferSize(24);
    f.setStencilBufferSize(8);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    f.setSwapInterval(1);
    return f;
}

void GLScene::installDefaultPixelFormat()
{
    QSurfaceFormat::setDefaultFormat(defaultPixelFormat());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QByteArray GLScene::softwareRendererThreads(int cores, const QByteArray& userSet)
{
    if (!userSet.isEmpty() || cores <= 1)
        return {};
    // With 15 cores this is 2 + 1 = 3, leaving 12 threads. With 2 cores nothing would be left, so
    // the result is raised to 1.
    const int keptFree = 2 + cores / 8;
    return QByteArray::number(std::max(1, cores - keptFree));
}

void GLScene::limitSoftwareRendererThreads()
{
    // qgetenv answers the same for an unset and an empty variable, so an empty LP_NUM_THREADS
    // counts as no choice by the user.
    const QByteArray threads = softwareRendererThreads(QThread::idealThreadCount(), qgetenv("LP_NUM_THREADS"));
    if (!threads.isEmpty())
        qputenv("LP_NUM_THREADS", threads);
}

namespace {

QString vendorName(const QByteArray& pciId)
{
    // The sysfs file ends in a newline, which would defeat the comparisons below if it were kept.
    const QByteArray id = pciId.trimmed().toLower();
    if (id == "0x10de")
        return QStringLiteral("NVIDIA");
    if (id == "0x1002" || id == "0x1022")
        return QStringLiteral("AMD");
    if (id == "0x8086")
        return QStringLiteral("Intel");
    if (id == "0x1af4" || id == "0x15ad" || id == "0x1234")
        return QStringLiteral("Virtual");
    // An unknown vendor is reported by its id, and empty input stays empty, which adapterVendors
    // drops.
    return QString::fromLatin1(id);
}

QStringList adapterVendors()
{
    QStringList out;
    const QDir drm(QStringLiteral("/sys/class/drm"));
    const QStringList cards = drm.entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::System);
    for (const QString& card : cards) {
        if (card.contains(QLatin1Char('-')))   // connectors such as card0-HDMI-A-1
            continue;
        QFile f(drm.filePath(card + QStringLiteral("/device/vendor")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString name = vendorName(f.read(16));
        // Two cards of one vendor give one entry.
        if (!name.isEmpty() && !out.contains(name))
            out << name;
    }
    return out;
}

}

QStringList GLScene::gpuVendorArray()
{
    QStringList vendors = adapterVendors();
    if (vendors.isEmpty()) {
        if (auto device = RenderProperties::global().device())
            if (!device->vendor().isEmpty())
                vendors << device->vendor();
    }
    return vendors;
}

bool GLScene::integratedGPUFlag()
{
    // Asked first because software GL may run on a machine that has a discrete card; the answer is
    // then true whatever the adapters are.
    if (auto device = RenderProperties::global().device())
        if (device->isSoftwareRenderer())
            return true;
    const QStringList vendors = adapterVendors();
    return !vendors.contains(QStringLiteral("NVIDIA")) && !vendors.contains(QStringLiteral("AMD"));
}
