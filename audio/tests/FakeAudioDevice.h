/*
 * Builds an input device from a small Spec whose values the overrides report back unchanged, and
 * can add it to the shared PLAudioManager. Registered devices stay in that manager until removed,
 * so tests that share a process need unregisterAll between them.
 */
#pragma once
// An input device of tests: a type name, a listing priority, and the flags the menus read.
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"

#include <QImage>
#include <QString>

#include <memory>

class FakeAudioDevice : public PLAudioDevice {
public:
    struct Spec {
        const char* name;
        const char* uid;
        // A null here becomes a null QString, while "" becomes an empty one that is not null.
        const char* typeName = "Audio Inputs";
        bool listedWithDefaults = false;
        bool hiddenAsInput = false;
    };
    explicit FakeAudioDevice(const Spec& s)
        : PLAudioDevice(QString::fromUtf8(s.name), QString::fromUtf8(s.uid)),
          typeName_(s.typeName ? QString::fromUtf8(s.typeName) : QString()), defaults_(s.listedWithDefaults),
          hidden_(s.hiddenAsInput)
    {
        setMirxName(QString::fromUtf8(s.name));
        QImage thumb(32, 24, QImage::Format_ARGB32);
        thumb.fill(Qt::red);
        setDeviceThumbnail(thumb);
    }

    static std::shared_ptr<FakeAudioDevice> registered(const Spec& s)
    {
        auto d = std::make_shared<FakeAudioDevice>(s);
        PLAudioManager::defaultManager().addInputDevice(d, false);
        return d;
    }
    // Empties the manager of whatever it lists, not just these fakes. The loop walks a copy
    // because removeDevice changes the list.
    static void unregisterAll()
    {
        for (const auto& d : PLAudioManager::defaultManager().allDevices().lockCreateArrayCopy())
            PLAudioManager::defaultManager().removeDevice(d, false);
    }

    QString deviceTypeName() const override { return typeName_; }
    bool listedWithDefaults() const override { return defaults_; }
    bool hiddenAsInput() const override { return hidden_; }
    QString deviceToolTip() const override { return QStringLiteral("tip of ") + MirxName(); }

private:
    QString typeName_;
    bool defaults_;
    bool hidden_;
};
