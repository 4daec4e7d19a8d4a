/*
 * Checks that LayoutLoader turns .rpx layout text into a ReportLayout and refuses broken text with
 * a LayoutError placed at file, line and column. Fixture files come from the folder named by
 * VL_LAYOUT_FIXTURES; the other cases build their text in memory and pass it to loadText with a
 * file name of their own. Layouts saved by LayoutWriter are loaded back and compared with
 * ReportLayout's operator==, so a save and a load must lose nothing, down to the last digit of a
 * double. File names are also matched without regard to case.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/reporting/layoutloader.h"
#include "platform/reporting/layoutwriter.h"

namespace reporting {
namespace {

// VL_LAYOUT_FIXTURES must expand to a string literal, since it is pasted onto "/" at compile time;
// fixture("sample.rpx") gives that folder followed by /sample.rpx.
QString fixture(const QString& name) { return QStringLiteral(VL_LAYOUT_FIXTURES "/") + name; }

// One broken layout per kind of refusal, with the exact line, column and text.
TEST(LayoutLoaderTest, RefusesEachKindOfBrokenLayoutWithFileLineAndColumn) {
  // One fixture under broken/ and the place and words of its refusal; the message is compared
  // whole, so any change to the loader's wording breaks these cases.
  struct Case {
    const char* file;
    int line;
    int column;
    const char* message;
  };
  const Case cases[] = {
      {"malformed", 4, 12, "Opening and ending tag mismatch."},
      {"wrongtop", 1, 20, "<report> expected, found <layout>"},
      {"script", 3, 12, "<script> is not allowed: layouts hold no code"},
      {"unknownelement", 3, 24, "unknown element <chart>"},
      {"unknownattribute", 3, 70, "<label> has no attribute 'onclick'"},
      {"missingattribute", 3, 59, "<textbox> needs the attribute 'width'"},
      {"badnumber", 2, 40, "'height' of <section> is not a number: 'five'"},
      {"nan", 2, 39, "'height' of <section> is not a number: 'nan'"},
      {"infinity", 3, 59, "'width' of <label> is not a number: 'inf'"},
      {"badflag", 2, 51, "'visible' of <section> must be true or false, not 'yes'"},
      {"badsection", 2, 35, "'Body' is not a section name"},
      {"duplicatesection", 3, 37, "section 'Detail' appears twice"},
      {"duplicatecontrol", 6, 58, "control name 'LBLA' is used twice"},
      {"badexpression", 3, 89, "in value 'vbCode.SetDateRange(' at character 21: the expression ends early"},
      {"fieldandvalue", 3, 80, "a text box takes 'field' or 'value', not both"},
      {"version", 1, 20, "layout version 2 is not supported (1 is)"},
      {"datacontrolplace", 3, 35, "a data control belongs in the Detail section"},
      {"grouppairing", 4, 9, "GroupFooter1 has no GroupHeader1"},
      {"straytext", 2, 42, "text 'hello' outside an attribute"},
  };
  for (const Case& c : cases) {
    // Adds the fixture name to every failure in this pass, so a wrong column names its file.
    SCOPED_TRACE(c.file);
    const QString path = fixture(QStringLiteral("broken/%1.rpx").arg(QLatin1String(c.file)));
    // A load that returns instead of throwing reaches ADD_FAILURE; an exception other than
    // LayoutError escapes and fails the test.
    try {
      LayoutLoader::loadFile(path);
      ADD_FAILURE() << "loaded";
    } catch (const LayoutError& error) {
      EXPECT_EQ(error.file().toStdString(), path.toStdString());
      EXPECT_EQ(error.line(), c.line);
      EXPECT_EQ(error.column(), c.column);
      EXPECT_EQ(error.message().toStdString(), c.message);
      // text() joins the parts as path:line:column: message, for example
      // .../broken/malformed.rpx:4:12: Opening and ending tag mismatch.
      EXPECT_EQ(error.text(), QStringLiteral("%1:%2:%3: %4").arg(path).arg(c.line).arg(c.column).arg(QLatin1String(c.message)));
    }
  }
}

TEST(LayoutLoaderTest, AMissingFileIsRefusedWithItsName) {
  try {
    LayoutLoader::loadFile(QStringLiteral("/nonexistent/Control.rpx"));
    ADD_FAILURE() << "loaded";
  } catch (const LayoutError& error) {
    EXPECT_EQ(error.line(), 0);
    EXPECT_TRUE(error.text().startsWith(QStringLiteral("/nonexistent/Control.rpx:0:0: cannot read the file")));
  }
}

TEST(LayoutLoaderTest, ReadsSectionsControlsAndPage) {
  const ReportLayout layout = LayoutLoader::loadFile(fixture(QStringLiteral("sample.rpx")));
  EXPECT_EQ(layout.name, QStringLiteral("Sample"));
  EXPECT_DOUBLE_EQ(layout.page.width, 297);  // landscape A4
  EXPECT_DOUBLE_EQ(layout.page.left, 10);
  EXPECT_EQ(layout.fields, QStringList({QStringLiteral("Name"), QStringLiteral("Result")}));
  // section() gives null for an unknown name; ASSERT_NE ends the test before a null pointer is
  // followed.
  const LayoutSection* header = layout.section(QStringLiteral("GroupHeader1"));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->groupBy, QStringLiteral("Test"));
  EXPECT_TRUE(header->repeat);
  const LayoutSection* detail = layout.section(QStringLiteral("Detail"));
  ASSERT_NE(detail, nullptr);
  ASSERT_EQ(detail->controls.size(), 3u);
  EXPECT_EQ(detail->controls[0].kind, ControlKind::TextBox);
  EXPECT_EQ(detail->controls[0].field, QStringLiteral("Name"));
  // source() returns the expression as written, so its quotes and & survive parsing.
  EXPECT_EQ(detail->controls[1].value.source(), QStringLiteral("\"= \" & Result"));
  EXPECT_EQ(detail->controls[1].align, TextAlign::Right);
  EXPECT_TRUE(detail->controls[1].font.bold);
}

// Round trip through a real file: the layout that saveFile writes must load back equal under
// operator== to the one read from the fixture.
TEST(LayoutLoaderTest, ASavedLayoutLoadsBackEqual) {
  const ReportLayout layout = LayoutLoader::loadFile(fixture(QStringLiteral("sample.rpx")));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Saved.rpx"));
  LayoutWriter::saveFile(layout, path);
  EXPECT_EQ(LayoutLoader::loadFile(path), layout);
}

// Round trip in memory with values a short decimal would round: 0.1 + 0.2 needs 17 significant
// digits, 200/3 never ends and 1e-7 vanishes at a few decimals. The separate EXPECT_EQ on x and
// page.left checks the doubles bit for bit, apart from operator==.
TEST(LayoutLoaderTest, ASavedLayoutLoadsBackEqualToTheLastDigit) {
  ReportLayout layout = LayoutLoader::loadFile(fixture(QStringLiteral("sample.rpx")));
  layout.page.left = 12.345678901234567;
  LayoutControl& name = layout.sections[2].controls[0];
  name.x = 0.1 + 0.2;  // 0.30000000000000004
  name.width = 200.0 / 3.0;
  name.font.size = 8.25;
  layout.sections[0].controls[1].pen = 1e-7;  // the line under the title
  layout.sections[2].height = 5.000000000000001;
  const ReportLayout loaded = LayoutLoader::loadText(LayoutWriter::toText(layout), QStringLiteral("Saved.rpx"));
  EXPECT_EQ(loaded, layout);
  EXPECT_EQ(loaded.sections[2].controls[0].x, 0.1 + 0.2);
  EXPECT_EQ(loaded.page.left, 12.345678901234567);
}

// An expression nested far deeper than any layout needs is refused, whatever the depth, and does
// not take the program's stack with it.
TEST(LayoutLoaderTest, AnExpressionNestedTooDeepIsRefused) {
  // Both depths must give the same message: the refusal comes at the first bracket past the limit,
  // however many follow it.
  for (const int depth : {Expression::kMaxNesting, 20000}) {
    SCOPED_TRACE(depth);
    // The value is depth opening brackets around 1 and depth closing ones, on the third line of
    // the text.
    const QByteArray line = "    <textbox name=\"txtDeep\" x=\"0\" y=\"0\" width=\"10\" height=\"5\" value=\"" +
                            QByteArray(depth, '(') + "1" + QByteArray(depth, ')') + "\"/>";
    const QByteArray text = "<report version=\"1\">\n  <section name=\"Detail\" height=\"5\">\n" + line +
                            "\n  </section>\n</report>\n";
    try {
      LayoutLoader::loadText(text, QStringLiteral("Deep.rpx"));
      ADD_FAILURE() << "loaded";
    } catch (const LayoutError& error) {
      // The column equals the length of the line, and the value is quoted only by its first 57
      // characters and "...". Character 101 is the 101st bracket; with kMaxNesting refused here
      // and kMaxNesting - 1 read below, these checks hold only if kMaxNesting is 101.
      EXPECT_EQ(error.text(), QStringLiteral("Deep.rpx:3:%1: in value '%2...' at character 101: expressions nest deeper "
                                             "than 100 levels")
                                  .arg(line.size())
                                  .arg(QString(57, QLatin1Char('('))));
    }
  }
  // One level less is read.
  const QString inside = QString(Expression::kMaxNesting - 1, QLatin1Char('(')) + QLatin1Char('1') +
                         QString(Expression::kMaxNesting - 1, QLatin1Char(')'));
  // Parsed straight through Expression::parse, outside any layout; source() must give the text
  // back unchanged.
  EXPECT_EQ(Expression::parse(inside).source(), inside);
}

// The file on disk is PatientLong.RPX. A load by the all-lower-case name must find it, and
// findFile must return the name spelled as it is on disk, not as asked.
TEST(LayoutLoaderTest, FindsTheFileWhateverTheCaseOfItsName) {
  QTemporaryDir dir;
  ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("sample.rpx")), dir.filePath(QStringLiteral("PatientLong.RPX"))));
  EXPECT_EQ(LayoutLoader::loadFile(dir.filePath(QStringLiteral("patientlong.rpx"))).name, QStringLiteral("Sample"));
  EXPECT_EQ(LayoutLoader::findFile(dir.filePath(QStringLiteral("PATIENTLONG.rpx"))), dir.filePath(QStringLiteral("PatientLong.RPX")));
}

}  // namespace
}  // namespace reporting
