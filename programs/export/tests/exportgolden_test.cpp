// The export file of a fixed set of results, byte for byte: every kind of sample, cups of one to four
// digits and none, names with a comma, a quote and blanks, values inside, below and above the assay
// range, a dilution, a result of a later status and one never analysed, each kind's flags, sorted by
// time, by name and by accession. The expected files were written by the export as it stood before the
// row building was made cheaper; any change to what a lab's file holds shows here as a changed line.
// With VL_WRITE_EXPORT_GOLDEN set the test writes the files instead (to make them anew on purpose).
#include "programs/export/exportfile.h"
#include "programs/export/exportrowgatherer.h"
#include "programs/export/tests/exportfixture.h"

#include <QFile>

namespace outfeed::testing {
namespace {

class ExportGoldenTest : public ExportFixture {
 protected:
  void aMixedDay() {
    const int smith = patient(QStringLiteral("Smith"), QStringLiteral("Ann"), 3, QStringLiteral("P-300"), at(14, 8));
    result(smith, 1, 1.25, 1000, at(14, 10, 5));
    result(smith, 2, 12345.678, 2000, at(14, 10, 1), 20, 4);
    result(smith, 1, 0.0001, 1001, at(14, 10, 7));
    result(smith, 1, 7.5, 1003, at(14, 10, 9), 33);
    result(smith, 1, 1, 1004, 0);
    const int quoted = patient(QStringLiteral(" O\"Neil, Jr "), QStringLiteral("Bob "), 1234, QStringLiteral("P,100"), at(14, 8, 30));
    result(quoted, 1, 2.5, 1100, at(14, 10, 3));
    result(quoted, 2, 0.04, 1101, at(14, 10, 3));
    const int nameless = patient(QString(), QStringLiteral("Eve"), 0, QString(), at(14, 9));
    result(nameless, 1, 99999.5, 1200, at(14, 11));
    const int lastOnly = patient(QStringLiteral("Zed"), QString(), 7, QStringLiteral("Z-7"), at(14, 9, 15));
    result(lastOnly, 2, 3.333333, 1300, at(14, 11, 30), 20, 2);
    result(control(31, at(14, 7)), 1, 8.1, 352000, at(14, 9, 10));
    result(adjustor(51, at(14, 6)), 1, 0, 4301, at(14, 9, 0));
    result(verifier(40, QStringLiteral("V-40"), at(14, 7, 30)), 2, 3.02, 141000, at(14, 9, 20));
    // Another day: not exported.
    result(patient(QStringLiteral("Early"), QStringLiteral("Eve"), 5, QStringLiteral("P-200"), at(13, 8)), 1, 3.5, 1400, at(13, 10));
  }

  QByteArray exported(int sortBy, int dataType) {
    ExportRowGatherer gatherer;
    ExportList list;
    ExportSelection selection;
    selection.dtStartDate = at(14, 0);
    selection.dtEndDate = at(14, 23, 59);
    selection.nDataType = dataType;
    selection.nSortBy = sortBy;
    EXPECT_TRUE(gatherer.GetSampleRecords(selection, list));
    list.Sort(SortColumnFor(selection.nSortBy));
    const QString file = folderPath(QStringLiteral("export.txt"));
    const ExportFileOutcome outcome =
        ExportFileWriter::Write(file, PopulateCollection(list, false, Globals().g_enNumberFormat), QStringLiteral("\t"), true);
    EXPECT_EQ(outcome.kind, ExportFileOutcome::Written);
    QFile written(file);
    EXPECT_TRUE(written.open(QIODevice::ReadOnly));
    return written.readAll();
  }
};

TEST_F(ExportGoldenTest, TheFileOfAMixedDayIsTheSameByteForByte) {
  aMixedDay();
  const struct {
    int sortBy;
    int dataType;
    const char* file;
  } cases[] = {{-1, 0, "golden-all-by-time.txt"}, {0, 1, "golden-patients-by-name.txt"}, {1, 1, "golden-patients-by-accession.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const QByteArray bytes = exported(c.sortBy, c.dataType);
    QFile expected(QStringLiteral(VL_EXPORT_TESTS "/") + QString::fromLatin1(c.file));
    if (qEnvironmentVariableIsSet("VL_WRITE_EXPORT_GOLDEN")) {
      ASSERT_TRUE(expected.open(QIODevice::WriteOnly));
      ASSERT_EQ(expected.write(bytes), bytes.size());
      continue;
    }
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << expected.fileName().toStdString();
    const QByteArray want = expected.readAll();
    const QList<QByteArray> got = bytes.split('\n'), wanted = want.split('\n');
    for (qsizetype i = 0; i < std::max(got.size(), wanted.size()); ++i)
      EXPECT_EQ(i < got.size() ? got[i] : QByteArray("(none)"), i < wanted.size() ? wanted[i] : QByteArray("(none)"))
          << "line " << i + 1;
    EXPECT_EQ(bytes, want);
  }
}

}  // namespace
}  // namespace outfeed::testing
