#pragma once
// Sends one program file to the analyser's start-up monitor: "L", then line by line, each line
// answered before the next goes, a line sent again on request, progress published as it goes.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace instrument {

class DownloadManager {
 public:
  // True when the analyser confirmed the download or took every line. Every failure is published
  // on the error channel and answered False.
  bool DownloadFile(const QString& sFileName);

  // The lines of a program file without their line ends (LF or CR LF), read as 8-bit text.
  static QStringList readProgramLines(const QString& sFileName);
  // The percentage published after line `lineNumber` of `lineCount`, or -1 when its whole part
  // equals the one published last.
  static int16_t progressAfter(int lineNumber, int lineCount, int16_t lastPublished);

 private:
  static void publishProgress(int16_t percent);
};

}  // namespace instrument
