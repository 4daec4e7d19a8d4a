#include "instrument/downloadmanager.h"

#include "instrument/answerwait.h"
#include "instrument/datatype.h"
#include "instrument/iperror.h"
#include "instrument/singletons.h"
#include "platform/core/variantconvert.h"

#include <QCoreApplication>
#include <QFile>
#include <cmath>
#include <limits>

namespace instrument {

namespace {
const QString kSource = QStringLiteral("DownloadManager");
constexpr int kResendLimit = 3;
constexpr int32_t kFileNotFound = 53;
constexpr QChar kLineEnd(26);

bool isLineAnswer(const QString& text) {
  return text.contains(QLatin1Char('0')) || text.contains(QLatin1Char('1')) || text.contains(QLatin1Char('R'));
}
}  // namespace

QStringList DownloadManager::readProgramLines(const QString& sFileName) {
  QFile file(sFileName);
  if (!file.open(QIODevice::ReadOnly)) {
    throw platform::Error(kFileNotFound, QString::fromLatin1(Singletons::kLibrary),
                          QStringLiteral("Cannot open %1: %2").arg(sFileName, file.errorString()));
  }
  const QByteArray content = file.readAll();
  QStringList lines;
  qsizetype start = 0;
  while (start < content.size()) {
    qsizetype end = content.indexOf('\n', start);
    const qsizetype next = end < 0 ? content.size() : end + 1;
    if (end < 0) end = content.size();
    qsizetype stop = end;
    if (stop > start && content.at(stop - 1) == '\r') --stop;
    lines.append(QString::fromLatin1(content.constData() + start, stop - start));
    start = next;
  }
  // Line numbers and counts are 16-bit on the analyser's side.
  if (lines.size() > std::numeric_limits<int16_t>::max()) {
    throw platform::Error::runtime(platform::RuntimeError::Overflow, QString::fromLatin1(Singletons::kLibrary));
  }
  return lines;
}

int16_t DownloadManager::progressAfter(int lineNumber, int lineCount, int16_t lastPublished) {
  const double percent = static_cast<double>(lineNumber) / lineCount * 100.0;
  if (static_cast<int>(std::floor(percent)) == lastPublished) return -1;
  return platform::VariantConvert::roundToInteger(percent);
}

void DownloadManager::publishProgress(int16_t percent) {
  QVariant data = QVariant::fromValue(percent);
  Singletons::newDataChannel()->Publish(DownloadFileProgress, data);
  // Let the host's pending events run, as a long download would otherwise freeze it.
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

bool DownloadManager::DownloadFile(const QString& sFileName) {
  try {
    const auto wrapper = Singletons::commWrapper();
    Singletons::newDataChannel();  // missing: fail before anything goes out
    const IPTimings timings = Singletons::timings();
    wrapper->SendText(QStringLiteral("L"));
    if (!AnswerWait::forText(*wrapper, timings.downloadReadyWait,
                             [](const QString& text) { return text.contains(QLatin1Char('l')); })) {
      Singletons::PublishError(IPError::DownloadNotReady, kSource, QString());
      return false;
    }
    const QStringList lines = readProgramLines(sFileName);
    const int lineCount = static_cast<int>(lines.size());
    int lineNumber = 0;
    int resends = 0;
    bool unanswered = false;
    int16_t lastPercent = 0;
    QString additional;
    for (const QString& line : lines) {
      if (resends == kResendLimit || unanswered) break;
      ++lineNumber;
      resends = 0;
      const QString framedLine = line + kLineEnd;
      wrapper->SendText(framedLine);
      const double exactPercent = static_cast<double>(lineNumber) / lineCount * 100.0;
      const int16_t percent = progressAfter(lineNumber, lineCount, lastPercent);
      if (percent >= 0) {
        lastPercent = percent;
        publishProgress(percent);
      }
      for (;;) {
        const auto answer = AnswerWait::forText(*wrapper, timings.downloadLineWait, isLineAnswer);
        if (!answer) {
          unanswered = true;
          break;
        }
        if (answer->contains(QLatin1Char('0'))) break;
        if (answer->contains(QLatin1Char('1'))) {
          publishProgress(platform::VariantConvert::roundToInteger(exactPercent));
          return true;
        }
        wrapper->SendText(framedLine);
        additional = QString::number(lineNumber);
        Singletons::PublishError(IPError::LineResendRequested, kSource, additional);
        if (++resends == kResendLimit) break;
      }
    }
    if (resends == kResendLimit) {
      Singletons::PublishError(IPError::LineRefused, kSource, QString::number(lineNumber));
      return false;
    }
    if (unanswered) {
      Singletons::PublishError(IPError::LineUnanswered, kSource, additional);
      return false;
    }
    return true;
  } catch (const platform::Error& e) {
    Singletons::publishCaught(e, platform::trailEntry(kSource, QStringLiteral("DownLoadFile")));
    return false;
  }
}

}  // namespace instrument
