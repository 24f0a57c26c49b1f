#pragma once
// Input devices for the menu and chooser tests, made from a line of a table: name, UID, type name
// ("Defaults" lists it with the default entries, "" has none) and whether it is hidden as input.
// Each has a thumbnail and a 2-channel input format, so it has a tool tip.
#include "audio/PLAudioManager.h"
#include "audio/tests/FakeAudioDevices.h"

#include <QImage>

#include <memory>

namespace InputMenuDevices {

struct Entry {
    const char* name;
    const char* uid;
    const char* typeName = "Audio Inputs";
    bool hiddenAsInput = false;
};

inline std::shared_ptr<FakeAudioDevice> make(const Entry& s)
{
    auto d = std::make_shared<FakeAudioDevice>(QString::fromUtf8(s.name), QString::fromUtf8(s.uid));
    d->setMirxName(QString::fromUtf8(s.name));
    d->typeName = *s.typeName ? QString::fromUtf8(s.typeName) : QStringLiteral("");
    d->hidden = s.hiddenAsInput;
    QImage thumb(32, 24, QImage::Format_ARGB32);
    thumb.fill(Qt::red);
    d->setDeviceThumbnail(thumb);
    d->setInputFormat(PLAudioPCMBuffer::standardFormat(48000, 2));
    return d;
}

inline std::shared_ptr<FakeAudioDevice> registered(const Entry& s)
{
    auto d = make(s);
    PLAudioManager::defaultManager().addInputDevice(d);
    return d;
}

inline void unregisterAll()
{
    for (const auto& d : PLAudioManager::defaultManager().allDevices().lockCreateArrayCopy())
        PLAudioManager::defaultManager().removeDevice(d);
}

} // namespace InputMenuDevices
