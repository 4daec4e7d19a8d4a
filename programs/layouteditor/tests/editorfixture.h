#pragma once
// What the layout editor's tests share: the report writer's data folder (demo databases, settings in
// the folder, printing to PDF files there), a copy of the report layouts in a folder of the test's own
// named by PATH_TO_REPORTS (the editor saves there), patients with ratio pairs, the event log, and
// window screenshots.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/core/testing/screenshotfolder.h"
#include "reports/tests/contentsfixture.h"

namespace layoutsmith::testing {

class EditorTest : public docuforge::testing::ContentsTest {
 protected:
  QTemporaryDir layouts;

  void SetUp() override {
    ASSERT_TRUE(layouts.isValid());
    const QDir source(QStringLiteral(VL_REPORT_LAYOUTS));
    for (const QString& name : source.entryList({QStringLiteral("*.rpx")}, QDir::Files))
      ASSERT_TRUE(QFile::copy(source.filePath(name), layouts.filePath(name)));
    docuforge::testing::ReportFixture::setPath(QStringLiteral("PATH_TO_REPORTS"), layoutsFolder());
  }

  QString layoutsFolder() const { return layouts.path() + QLatin1Char('/'); }
  QString layoutPath() const { return layouts.filePath(QStringLiteral("PatientLong.rpx")); }

  static QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static void writeAll(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }

  // A patient with TSH, FT4, TPSA and FPSA results and the FPSA/TPSA ratio pair.
  int patientWithPair(const QString& name = QStringLiteral("Ash"), int cup = 1) {
    const int sample = data.patient(name, cup, {1, 2, 3, 4});
    ratioPair(sample, resultOf(sample, 4), resultOf(sample, 3));
    return sample;
  }

  int eventCount(int32_t number) { return loggedCount(number); }

  // Saves the window's picture (kept where VL_SCREENSHOTS says); answers whether it was written.
  static bool screenshot(QWidget& window, const QString& name) {
    QCoreApplication::processEvents();  // pending layout requests first, as a shown window has them done
    return window.grab().save(platform::testing::screenshotPath(name + QStringLiteral(".png")));
  }
};

}  // namespace layoutsmith::testing
