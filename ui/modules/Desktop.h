// The end of a run as the desktop hears and sees it: the end sound and the notification. They
// live in a module of their own ("libbrevlon-desktop.so"), loaded at the first run's end: Qt
// Multimedia, the sound servers' libraries and the session bus cost nothing at start-up.
#pragma once

#include <QString>
#include <QtPlugin>

#include <string>

class QObject;

namespace brevlon {

// What the module makes: its plugin's root object has this interface.
class DesktopKit {
public:
    virtual ~DesktopKit() = default;
    // A sound that plays the WAV file `file`, owned by `parent`.
    virtual QObject* MakeSound(QObject* parent, const QString& file) = 0;
    // Plays a sound made by MakeSound.
    virtual void Play(QObject* sound) = 0;
    // Shows a notification through the desktop's notification service, without waiting for
    // it. Without a session bus nothing is shown.
    virtual void Notify(const QString& summary, const QString& body) = 0;
};

// Loads the module (once) from beside the program, or from lib/brevlon/modules/ beside the bin/
// of an installed program. Null, with the reason in `error`, when it cannot be loaded.
DesktopKit* LoadDesktopKit(std::string* error = nullptr);

} // namespace brevlon

#define BREVLON_DESKTOP_KIT_IID "org.brevlon.DesktopKit/1.0"
Q_DECLARE_INTERFACE(brevlon::DesktopKit, BREVLON_DESKTOP_KIT_IID)
