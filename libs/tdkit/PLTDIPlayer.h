#pragma once
// The TouchEngine player: one engine instance running one component. There is no TouchEngine
// on this platform, so a player is never made (createWithDevice answers null, as it does when the
// engine cannot create an instance) and no component is ever loaded or run. The delegate
// interface stays, so that users are written against the one the engine would call.
// Any thread.
#include "libs/tdkit/PLTDKeys.h"

#include <QString>

#include <memory>

class PLTDISimplePlayer;

// Every message carries the player; all optional.
class PLTD_EXPORT PLTDISimplePlayerDelegate {
public:
    virtual ~PLTDISimplePlayerDelegate() = default;
    virtual void configureCompleted(PLTDISimplePlayer* player) { (void)player; }
    virtual void loadCompleted(PLTDISimplePlayer* player) { (void)player; }
    virtual void engineError(PLTDISimplePlayer* player, const QString& error) { (void)player, (void)error; }
    virtual void linkValueChanged(PLTDISimplePlayer* player, const QString& identifier) { (void)player, (void)identifier; }
};

class PLTD_EXPORT PLTDISimplePlayer {
public:
    virtual ~PLTDISimplePlayer() = default;
    // Whether an engine exists to run components: never here.
    static bool available() { return false; }
    // Null: there is no engine to make an instance in. `device` is the GPU device it would use.
    static std::shared_ptr<PLTDISimplePlayer> createWithDevice(void* device);
};

// The component player (parameters, values and textures on top of the instance player).
class PLTD_EXPORT PLTDIPlayer : public PLTDISimplePlayer {
public:
    static std::shared_ptr<PLTDIPlayer> createWithDevice(void* device);
};
