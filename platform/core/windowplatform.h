#pragma once
// Whether the window system Qt will use can be had, asked before any QApplication exists: Qt ends the
// process with SIGABRT when its platform plugin cannot connect, which leaves no reason and no exit code
// for whoever started the program (a user without a display, the bus starting a server, the host asked
// for a window). The platform is the
// one QT_QPA_PLATFORM names first, else xcb: xcb needs DISPLAY and, for a display on this machine, its
// X server's socket answering; wayland needs its compositor's socket; the others (offscreen, minimal,
// vnc, eglfs, linuxfb, ...) need nothing we can check beforehand.
#include <QString>

namespace platform {

class WindowPlatform {
 public:
  // Empty when the platform can be had, else why not, in words.
  static QString unavailable();

  // The check above cannot see everything: a display whose socket accepts and then drops the
  // connection (an X server going away, one refusing the client) passes it, and Qt then aborts. So a
  // program that can go on without windows hands Qt its platform list with offscreen after it, before
  // the application object is made: Qt takes the next platform instead of aborting.
  static void fallBackToOffscreen();
  // After the application object is made, with the platform Qt took (QGuiApplication::platformName()):
  // empty when it is a window system or offscreen was asked for first, else why no window can be shown.
  static QString fellBack(const QString& taken);
};

}  // namespace platform
