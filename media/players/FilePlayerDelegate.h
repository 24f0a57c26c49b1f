#pragma once
// What a FilePlayer tells its owner (the layer's source tab): size, frame rate and clean-aperture
// changes, the load and eject steps and the first frame of a new file. Optional calls have empty
// defaults. The player holds its delegate weakly.
// Threads: each call says where it arrives; the load and eject calls always on the main thread,
// the first-frame call on the render thread inside allocAndRenderFrameInCommandBuffer.
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class FilePlayer;
class PLFile;

class FilePlayerDelegate {
public:
    virtual ~FilePlayerDelegate() = default;

    // The caller's thread (the one that changed the size or rate).
    virtual void filePlayerSizeChanged(FilePlayer* player, const QSizeF& oldSize, const QSizeF& newSize)
    {
        (void)player, (void)oldSize, (void)newSize;
    }
    virtual void filePlayerFpsChanged(FilePlayer* player, double oldFPS, double newFPS)
    {
        (void)player, (void)oldFPS, (void)newFPS;
    }
    virtual void filePlayerCleanApertureSettingsChanged(FilePlayer* player, const QRectF& oldRect,
                                                        const QRectF& newRect)
    {
        (void)player, (void)oldRect, (void)newRect;
    }

    // Main thread, in this order for a load over a settled file: will eject, did eject (the old
    // file), will load, loaded (the new one). `file` may be a clip.
    virtual void filePlayerWillLoadFile(FilePlayer* player, const std::shared_ptr<PLFile>& file)
    {
        (void)player, (void)file;
    }
    // Null after a load that failed (the player is then empty).
    virtual void filePlayerLoadedNewFile(FilePlayer* player, const std::shared_ptr<PLFile>& file)
    {
        (void)player, (void)file;
    }
    virtual void filePlayerWillEjectFile(FilePlayer* player, const std::shared_ptr<PLFile>& file)
    {
        (void)player, (void)file;
    }
    virtual void filePlayerDidEjectFile(FilePlayer* player, const std::shared_ptr<PLFile>& file)
    {
        (void)player, (void)file;
    }
    // The performer pressed eject (FilePlayer::userEject): in place of filePlayerDidEjectFile.
    virtual void filePlayerUserEjectedFile(FilePlayer* player, const std::shared_ptr<PLFile>& file)
    {
        (void)player, (void)file;
    }

    // Render thread: the first new texture after a load. Only set flags here.
    virtual void filePlayerRenderingFirstFrameOfNewFile(FilePlayer* player) { (void)player; }

    // Asked in layer mode (any thread): the name of the layer the player plays in.
    virtual QString layerName() const { return {}; }
};
