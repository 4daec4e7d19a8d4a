#pragma once
// What the tests of the report contents share: the report fixture, ratio pairs, logged numbers and the
// lines of the printed pages.
#include <gtest/gtest.h>

#include "reports/reportmanager.h"
#include "reports/tests/reportfixture.h"

namespace docuforge::testing {

// The text lines of every printed page, in order.
inline QStringList modelLines(const ReportManager& manager) {
  QStringList lines;
  for (const reporting::Page& page : manager.lastPrintedPages().pages) lines << page.lines();
  return lines;
}

inline QString lineStarting(const QStringList& lines, const QString& start) {
  for (const QString& line : lines)
    if (line.startsWith(start)) return line;
  return {};
}

class ContentsTest : public ::testing::Test {
 protected:
  ReportFixture data;

  QString lastPdfText() {
    const QStringList files = data.printouts();
    return files.isEmpty() ? QString() : ReportFixture::pdfText(files.last());
  }
  // A ratio pair of two results of a sample under the demo definition FPSA/TPSA.
  void ratioPair(int sample, int first, int second, int status = 20) {
    data.main().Execute(QStringLiteral("INSERT INTO RatioResults (RR_SampleID, RR_RatioDefConfigID, RR_Test1ResID, RR_Test2ResID, "
                                       "RR_Status) VALUES (?, 1, ?, ?, ?)"),
                        {sample, first, second, status});
  }
  int resultOf(int sample, int kit) {
    return data.main()
        .scalar(QStringLiteral("SELECT Res_ID FROM Results WHERE Res_SamplesID = ? AND Res_KitsID = ?"), {sample, kit})
        .toInt();
  }
  // A connection of the test's own to the main database, as the report writer opens one.
  static std::shared_ptr<platform::db::Connection> mainConnection() {
    return platform::db::Connection::open(
        platform::SettingsStore::value(QStringLiteral("Paths"), QStringLiteral("PATH_TO_MAINDB")).value_or(QString()));
  }
  int loggedCount(int32_t number) {
    return data.errors().scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Number = ?"), {number}).toInt();
  }
};

}  // namespace docuforge::testing
