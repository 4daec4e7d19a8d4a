/*
 * Runs ReportDocument on layouts built from inline XML and checks the lines and positions of the
 * PageModel it lays out. Data comes either from a DataTable set as the recordset of a datacontrol
 * in Detail, or from a Recorder that answers FetchData and logs the other events. The cases cover
 * section order, grouping and repeated group headers, growing text, subreports, page breaks with
 * numbered footers, faults routed to the Error event, Cancel, and the errors raised for unknown
 * sections, controls, fields and layouts. Positions are in millimetres on an A4 page with 10 mm
 * margins.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/reporting/kiterrors.h"
#include "platform/reporting/layoutloader.h"
#include "platform/reporting/reportdocument.h"

namespace reporting {
namespace {

using platform::testing::expectedError;

// Wraps the given sections in a report named T with an A4 page and 10 mm margins on all sides,
// plus a <fields> block only when fields is not empty. loadText throws LayoutError on bad XML, so
// a mistyped case fails before it runs. The 10 mm margin is why the positions checked below start
// at 10.
std::shared_ptr<ReportDocument> documentOf(const char* sections, const char* fields = "") {
  const QByteArray text = QByteArray("<report name=\"T\" version=\"1\"><page size=\"A4\" left=\"10\" top=\"10\" right=\"10\" bottom=\"10\"/>") +
                          (*fields ? QByteArray("<fields>") + fields + "</fields>" : QByteArray()) + sections + "</report>";
  auto document = std::make_shared<ReportDocument>();
  document->setLayout(LayoutLoader::loadText(text, QStringLiteral("test.rpx")));
  return document;
}

// MoveFirst leaves the table on its first row, so the report reads every row from the start.
std::shared_ptr<DataTable> tableOf(const QStringList& columns, const QList<QVariantList>& rows) {
  auto table = std::make_shared<DataTable>(columns);
  for (const QVariantList& row : rows) table->appendRow(row);
  table->MoveFirst();
  return table;
}

// Lines of all pages in page order, so a check can ignore where the page breaks fall.
QStringList allLines(const PageModel& model) {
  QStringList lines;
  for (const Page& page : model.pages) lines << page.lines();
  return lines;
}

// Records the events and answers FetchData from a list of rows of field values.
class Recorder : public IReportEvents {
 public:
  // Registers itself with the document as soon as it is built, so the Recorder must stay alive
  // while Run goes on.
  explicit Recorder(ReportDocument& document) : m_document(document) { document.setEvents(this); }
  void ReportStart() override {
    log << QStringLiteral("ReportStart");
    if (onStart) onStart();
  }
  void DataInitialize() override { log << QStringLiteral("DataInitialize"); }
  // The run ends when a call leaves eof true. Once rows run out the call returns without touching
  // it, so two rows give three FetchData in the log.
  void FetchData(bool& eof) override {
    log << QStringLiteral("FetchData");
    if (next >= rows.size()) return;
    // Fields a row leaves out keep their earlier value, which is why the second row below prints
    // b1 again.
    for (auto it = rows[next].cbegin(); it != rows[next].cend(); ++it) m_document.Fields().setValue(it.key(), it.value());
    if (onRow) onRow(next);
    ++next;
    eof = false;
  }
  void ReportEnd() override { log << QStringLiteral("ReportEnd"); }
  // Logs the number and description as one string and sets cancel.
  void Error(int32_t number, const QString& description, int32_t, const QString&, const QString&, int32_t, bool& cancel) override {
    errors << QStringLiteral("%1 %2").arg(number).arg(description);
    cancel = true;
  }

  QStringList log;
  QStringList errors;
  QList<QHash<QString, QVariant>> rows;
  // Index of the row the next FetchData hands out.
  qsizetype next = 0;
  std::function<void()> onStart;
  std::function<void(qsizetype)> onRow;

 private:
  ReportDocument& m_document;
};

// Page header 8 mm, group header 6 mm grouped on Test, Detail 5 mm bound through datReport, group
// footer, and a page footer showing page number and page count. After XML decoding txtDose's value
// is Dose & " mIU", so 1.5 prints as 1.5 mIU.
const char* const kGrouped =
    "<section name=\"PageHeader\" height=\"8\"><label name=\"lblTitle\" x=\"0\" y=\"0\" width=\"100\" height=\"6\" caption=\"RESULTS\"/></section>"
    "<section name=\"GroupHeader1\" height=\"6\" groupby=\"Test\"><textbox name=\"txtTest\" x=\"0\" y=\"0\" width=\"60\" height=\"5\" field=\"Test\"/></section>"
    "<section name=\"Detail\" height=\"5\"><datacontrol name=\"datReport\"/>"
    "<textbox name=\"txtName\" x=\"5\" y=\"0\" width=\"40\" height=\"5\" field=\"Name\"/>"
    "<textbox name=\"txtDose\" x=\"50\" y=\"0\" width=\"30\" height=\"5\" value=\"Dose &amp; &quot; mIU&quot;\"/></section>"
    "<section name=\"GroupFooter1\" height=\"6\"><textbox name=\"txtEnd\" x=\"0\" y=\"0\" width=\"60\" height=\"5\" value=\"&quot;end &quot; &amp; Test\"/></section>"
    "<section name=\"PageFooter\" height=\"6\"><textbox name=\"txtPage\" x=\"0\" y=\"0\" width=\"60\" height=\"5\" value=\"PageNumber() &amp; &quot;/&quot; &amp; PageCount()\"/></section>";

TEST(ReportDocumentTest, ABoundReportPrintsGroupHeadersRowsAndFootersInOrder) {
  auto document = documentOf(kGrouped);
  document->Sections(QStringLiteral("Detail")).Controls(QStringLiteral("datReport"))
      .setRecordset(tableOf({QStringLiteral("Test"), QStringLiteral("Name"), QStringLiteral("Dose")},
                            {{QStringLiteral("TSH"), QStringLiteral("Ann"), 1.5},
                             {QStringLiteral("TSH"), QStringLiteral("Bob"), 2.0},
                             {QStringLiteral("FT4"), QStringLiteral("Cy"), 12.25}}));
  document->Run();
  ASSERT_EQ(document->pages().pageCount(), 1);
  EXPECT_EQ(allLines(document->pages()),
            QStringList({"RESULTS", "TSH", "Ann 1.5 mIU", "Bob 2 mIU", "end TSH", "FT4", "Cy 12.25 mIU", "end FT4", "1/1"}));
  const PageItem* name = document->pages().pages[0].find(QStringLiteral("txtName"));
  ASSERT_NE(name, nullptr);
  // Control positions are relative to the section, so the page adds the 10 mm margin: 10 + 5 = 15,
  // and the row's top is 10 + 8 + 6 = 24.
  EXPECT_DOUBLE_EQ(name->rect.left(), 15);        // margin 10 + control 5
  EXPECT_DOUBLE_EQ(name->rect.top(), 10 + 8 + 6);  // margin, page header, group header
}

// No datacontrol here, so rows come only from the Recorder's FetchData.
TEST(ReportDocumentTest, AnUnboundReportRaisesItsEventsInOrderAndFieldsKeepTheirValues) {
  auto document = documentOf(
      "<section name=\"Detail\" height=\"5\"><textbox name=\"txtA\" x=\"0\" y=\"0\" width=\"40\" height=\"5\" field=\"A\"/>"
      "<textbox name=\"txtB\" x=\"50\" y=\"0\" width=\"40\" height=\"5\" field=\"B\"/></section>",
      "<field name=\"A\"/><field name=\"B\"/>");
  Recorder events(*document);
  events.rows = {{{QStringLiteral("A"), QStringLiteral("a1")}, {QStringLiteral("B"), QStringLiteral("b1")}},
                 {{QStringLiteral("A"), QStringLiteral("a2")}}};
  document->Run();
  EXPECT_EQ(events.log, QStringList({"ReportStart", "DataInitialize", "FetchData", "FetchData", "FetchData", "ReportEnd"}));
  EXPECT_EQ(allLines(document->pages()), QStringList({"a1 b1", "a2 b1"}));
}

TEST(ReportDocumentTest, CaptionsSetByTheEventsShowInTheSectionsPrintedAfterwards) {
  auto document = documentOf(
      "<section name=\"PageHeader\" height=\"6\"><label name=\"lblDate\" x=\"0\" y=\"0\" width=\"80\" height=\"5\" caption=\"Printed\"/></section>"
      "<section name=\"Detail\" height=\"5\"><textbox name=\"txtA\" x=\"0\" y=\"0\" width=\"40\" height=\"5\" field=\"A\"/>"
      "<label name=\"lblRow\" x=\"50\" y=\"0\" width=\"40\" height=\"5\"/></section>",
      "<field name=\"A\"/>");
  Recorder events(*document);
  // The "-start" caption never shows: the handler for the first row overwrites it before the page
  // header prints.
  events.onStart = [&] {
    auto date = document->Sections(QStringLiteral("PageHeader")).Controls(QStringLiteral("lblDate"));
    date.setCaption(date.Caption() + QStringLiteral("-start"));
  };
  events.onRow = [&](qsizetype row) {
    document->Sections(QStringLiteral("PageHeader")).Controls(QStringLiteral("lblDate")).setCaption(QStringLiteral("row %1").arg(row));
    document->Sections(QStringLiteral("Detail")).Controls(QStringLiteral("lblRow")).setCaption(QStringLiteral("#%1").arg(row));
  };
  // Row indices 0 and 1 reach onRow, giving captions row 0, #0 and #1.
  events.rows = {{{QStringLiteral("A"), 1}}, {{QStringLiteral("A"), 2}}};
  document->Run();
  // The first row is read before the page header prints; the second row's caption comes later.
  EXPECT_EQ(allLines(document->pages()), QStringList({"row 0", "1 #0", "2 #1"}));
}

// Three faults in one Detail: an unknown field, an unknown method on a named object, and a working
// call fed by UserValue.
TEST(ReportDocumentTest, FaultsGoToTheErrorEventAndTheRunGoesOn) {
  auto document = documentOf(
      "<section name=\"Detail\" height=\"5\"><textbox name=\"txtA\" x=\"0\" y=\"0\" width=\"40\" height=\"5\" field=\"Nope\"/>"
      "<textbox name=\"txtB\" x=\"50\" y=\"0\" width=\"40\" height=\"5\" value=\"vbCode.Missing()\"/>"
      "<textbox name=\"txtC\" x=\"100\" y=\"0\" width=\"40\" height=\"5\" value=\"vbCode.Twice(UserValue())\"/></section>");
  Recorder events(*document);
  // One empty row, so Detail prints once and the unknown field is the only reason txtA fails.
  events.rows = {{}};
  auto code = std::make_shared<ReportFunctions>(QStringLiteral("vbCode"));
  code->add(QStringLiteral("Twice"), 1, 1, [](const QVariantList& arguments) { return arguments[0].toInt() * 2; });
  document->AddNamedObject(QStringLiteral("vbCode"), code);
  document->setUserValue(21);
  document->Run();
  // The two failing text boxes print nothing; only txtC shows 21 × 2 = 42.
  EXPECT_EQ(allLines(document->pages()), QStringList({"42"}));
  ASSERT_EQ(events.errors.size(), 2);
  EXPECT_EQ(events.errors[0], QStringLiteral("%1 The report has no field Nope").arg(KitError::NoSuchField));
  EXPECT_EQ(events.errors[1], QStringLiteral("438 Object doesn't support this property or method: vbCode.Missing"));
}

TEST(ReportDocumentTest, AnEventHandlerThatRaisesIsReportedThroughTheErrorEvent) {
  auto document = documentOf("<section name=\"Detail\" height=\"5\"/>");
  Recorder events(*document);
  // The error's third argument is the text that reaches the Error event, giving "13 Type
  // mismatch".
  events.onStart = [] { throw platform::Error(13, QStringLiteral("handler"), QStringLiteral("Type mismatch")); };
  document->Run();
  EXPECT_EQ(events.errors, QStringList({"13 Type mismatch"}));
  // The handler's throw does not stop the run: ReportEnd still comes last.
  EXPECT_EQ(events.log.last(), QStringLiteral("ReportEnd"));
}

// Detail is 12 mm high, with txtLong at y 0 and 5 mm high, txtSide at x 40 beside it, and txtBelow
// at y 6 under it.
TEST(ReportDocumentTest, AGrowingTextWrapsAndMovesTheControlsBelowIt) {
  auto document = documentOf(
      "<section name=\"Detail\" height=\"12\">"
      "<textbox name=\"txtLong\" x=\"0\" y=\"0\" width=\"30\" height=\"5\" grow=\"true\" field=\"Text\"/>"
      "<textbox name=\"txtSide\" x=\"40\" y=\"0\" width=\"30\" height=\"5\" value=\"&quot;beside&quot;\"/>"
      "<textbox name=\"txtBelow\" x=\"0\" y=\"6\" width=\"30\" height=\"5\" value=\"&quot;below&quot;\"/></section>",
      "<field name=\"Text\"/>");
  Recorder events(*document);
  events.rows = {{{QStringLiteral("Text"), QStringLiteral("one two three four five six seven eight nine ten")}}};
  document->Run();
  const Page& page = document->pages().pages.at(0);
  int lines = 0;
  double lastLineBottom = 0;
  // Each wrapped line of txtLong is a PageItem of its own, so counting them counts lines, and the
  // largest bottom is where the text ends.
  for (const PageItem& item : page.items)
    if (item.control == u"txtLong") ++lines, lastLineBottom = std::max(lastLineBottom, item.rect.bottom());
  EXPECT_GE(lines, 3);
  const PageItem* side = page.find(QStringLiteral("txtSide"));
  const PageItem* below = page.find(QStringLiteral("txtBelow"));
  ASSERT_TRUE(side && below);
  EXPECT_DOUBLE_EQ(side->rect.top(), 10);                               // beside: stays
  // txtBelow moves down by what txtLong grew beyond its 5 mm: if the last line ends at 25, the
  // growth is 25 − 10 − 5 = 10 and txtBelow's top moves from 16 to 26.
  EXPECT_NEAR(below->rect.top(), 10 + 6 + (lastLineBottom - 10 - 5), 1e-9);  // below: moved by the growth
}

TEST(ReportDocumentTest, ManyRowsBreakIntoPagesEachWithHeaderAndNumberedFooter) {
  auto document = documentOf(kGrouped);
  QList<QVariantList> rows;
  // Test changes every 7 rows (i / 7), so groups of seven keep starting and ending across the page
  // breaks.
  for (int i = 0; i < 120; ++i) rows << QVariantList{QStringLiteral("T%1").arg(i / 7), QStringLiteral("N%1").arg(i), i};
  document->Sections(QStringLiteral("Detail")).Controls(QStringLiteral("datReport"))
      .setRecordset(tableOf({QStringLiteral("Test"), QStringLiteral("Name"), QStringLiteral("Dose")}, rows));
  document->Run();
  const PageModel& model = document->pages();
  ASSERT_GE(model.pageCount(), 3);
  int names = 0;
  for (int p = 0; p < model.pageCount(); ++p) {
    SCOPED_TRACE(p);
    const QStringList lines = model.pages[static_cast<size_t>(p)].lines();
    EXPECT_EQ(lines.first(), QStringLiteral("RESULTS"));
    // The footer is the page's last line and shows page p + 1 of the final count, which is only
    // known once every page is laid out.
    EXPECT_EQ(lines.last(), QStringLiteral("%1/%2").arg(p + 1).arg(model.pageCount()));
    // A group header never ends a page: it moves on with its first row.
    EXPECT_FALSE(QRegularExpression(QStringLiteral("^T\\d+$")).match(lines.at(lines.size() - 2)).hasMatch()) << lines.join('|').toStdString();
    for (const PageItem& item : model.pages[static_cast<size_t>(p)].items) {
      if (item.control == u"txtName") ++names;
      // 297 is the A4 height and 10 the bottom margin; 1e-9 allows for sums of doubles.
      EXPECT_LE(item.rect.bottom(), 297 - 10 + 1e-9);  // nothing runs into the bottom margin
    }
  }
  EXPECT_EQ(names, 120);  // every row once
}

// A repeating group header heads every page its group runs onto, and only those: a group that starts
// on a page shows its header once; the group that ended before a page break does not come back.
TEST(ReportDocumentTest, ARepeatingGroupHeaderHeadsEveryPageItsGroupRunsOnto) {
  QByteArray layout(kGrouped);
  // Adds repeat="true" to the group header and leaves the rest of kGrouped as it is.
  layout.replace("groupby=\"Test\"", "groupby=\"Test\" repeat=\"true\"");
  auto document = documentOf(layout.constData());
  // 70 rows of group A run over a page; group B starts on the second page and runs onto the third.
  QList<QVariantList> rows;
  // Rows 0 to 69 are in group A and 70 to 129 in group B.
  for (int i = 0; i < 130; ++i) rows << QVariantList{QLatin1String(i < 70 ? "A" : "B"), QStringLiteral("N%1").arg(i), i};
  document->Sections(QStringLiteral("Detail")).Controls(QStringLiteral("datReport"))
      .setRecordset(tableOf({QStringLiteral("Test"), QStringLiteral("Name"), QStringLiteral("Dose")}, rows));
  document->Run();
  const PageModel& model = document->pages();
  ASSERT_EQ(model.pageCount(), 3);
  int names = 0;
  for (int p = 0; p < model.pageCount(); ++p) {
    SCOPED_TRACE(p);
    const QStringList lines = model.pages[static_cast<size_t>(p)].lines();
    for (const PageItem& item : model.pages[static_cast<size_t>(p)].items) names += item.control == u"txtName";
    // Right under the page header stands the header of the group whose row comes first on the page.
    ASSERT_GE(lines.size(), 3);
    // The third line is the page's first row, such as N12 12 mIU; its first word without the N
    // gives the row index, and below 70 it belongs to A.
    const QString firstName = lines.at(2).section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(lines.at(1), firstName.mid(1).toInt() < 70 ? QStringLiteral("A") : QStringLiteral("B")) << lines.join('|').toStdString();
    // Only the middle page holds two group headers: A repeated at its top and B where B starts.
    EXPECT_EQ(lines.count(QStringLiteral("A")) + lines.count(QStringLiteral("B")), p == 1 ? 2 : 1) << lines.join('|').toStdString();
  }
  EXPECT_EQ(names, 130);  // the repeated headers add no rows
  // Without the attribute the header prints once per group.
  auto plain = documentOf(kGrouped);
  plain->Sections(QStringLiteral("Detail")).Controls(QStringLiteral("datReport"))
      .setRecordset(tableOf({QStringLiteral("Test"), QStringLiteral("Name"), QStringLiteral("Dose")}, rows));
  plain->Run();
  // Without repeat the same 130 rows print exactly one header per group.
  EXPECT_EQ(allLines(plain->pages()).count(QStringLiteral("A")) + allLines(plain->pages()).count(QStringLiteral("B")), 2);
}

// The outer Detail holds the subreport at x 10 and a label at y 6 below it; the inner report has a
// 5 mm report header and three 5 mm rows, 20 mm in all.
TEST(ReportDocumentTest, ASubreportPrintsInPlaceAndPushesTheRestDown) {
  auto document = documentOf(
      "<section name=\"Detail\" height=\"12\">"
      "<subreport name=\"SubRanges1\" x=\"10\" y=\"0\" width=\"100\" height=\"5\"/>"
      "<label name=\"lblAfter\" x=\"0\" y=\"6\" width=\"40\" height=\"5\" caption=\"after\"/></section>");
  auto ranges = documentOf(
      "<section name=\"ReportHeader\" height=\"5\"><label name=\"lblHead\" x=\"0\" y=\"0\" width=\"40\" height=\"5\" caption=\"Ranges\"/></section>"
      "<section name=\"Detail\" height=\"5\"><datacontrol name=\"DatRang\"/>"
      "<textbox name=\"txtLow\" x=\"0\" y=\"0\" width=\"40\" height=\"5\" field=\"Low\"/></section>");
  ranges->Sections(QStringLiteral("Detail")).Controls(QStringLiteral("DatRang")).setRecordset(tableOf({QStringLiteral("Low")}, {{1}, {2}, {3}}));
  document->Sections(QStringLiteral("Detail")).Controls(QStringLiteral("SubRanges1")).setObject(ranges);
  document->Run();
  EXPECT_EQ(allLines(document->pages()), QStringList({"Ranges", "1", "2", "3", "after"}));
  const PageItem* after = document->pages().pages[0].find(QStringLiteral("lblAfter"));
  ASSERT_NE(after, nullptr);
  // The label moves down by the subreport's 20 mm minus its control's 5 mm: 10 + 6 + 15 = 31.
  EXPECT_DOUBLE_EQ(after->rect.top(), 10 + 6 + (20 - 5));  // the subreport is 20 mm, its control 5
  const PageItem* low = document->pages().pages[0].find(QStringLiteral("txtLow"));
  // 10 page margin + 10 subreport x + 0 control x = 20: the inner layout's own page margins are
  // not added.
  EXPECT_DOUBLE_EQ(low->rect.left(), 20);
}

// With neither a recordset nor an event handler, Detail prints once.
TEST(ReportDocumentTest, AReportWithoutDataOrHandlerPrintsItsDetailOnce) {
  auto document = documentOf("<section name=\"Detail\" height=\"5\"><textbox name=\"fldMessage\" x=\"0\" y=\"0\" width=\"100\" height=\"5\" grow=\"true\"/></section>");
  auto message = document->Sections(QStringLiteral("Detail")).Controls(QStringLiteral("fldMessage"));
  // Text builds up across calls, and each \r\n ends a line; the trailing one adds no empty line.
  message.setText(message.Text() + QStringLiteral("first\r\n"));
  message.setText(message.Text() + QStringLiteral("second\r\n"));
  document->Run();
  EXPECT_EQ(allLines(document->pages()), QStringList({"first", "second"}));
}

TEST(ReportDocumentTest, CancelStopsAtTheNextRow) {
  auto document = documentOf("<section name=\"Detail\" height=\"5\"><textbox name=\"txtA\" x=\"0\" y=\"0\" width=\"40\" height=\"5\" field=\"A\"/></section>",
                             "<field name=\"A\"/>");
  Recorder events(*document);
  for (int i = 0; i < 5; ++i) events.rows << QHash<QString, QVariant>{{QStringLiteral("A"), i}};
  events.onRow = [&](qsizetype row) {
    // Cancel from inside the row-1 fetch still lets row 1 print; rows 2 to 4 never do.
    if (row == 1) document->Cancel();
  };
  document->Run();
  EXPECT_EQ(allLines(document->pages()), QStringList({"0", "1"}));
}

TEST(ReportDocumentTest, MissingSectionsControlsAndPropertiesRaiseTheKitsErrors) {
  auto document = documentOf("<section name=\"Detail\" height=\"5\"><line name=\"linA\" x1=\"0\" y1=\"0\" x2=\"10\" y2=\"0\"/></section>");
  // expectedError runs the call and returns the platform::Error it raised, so only its number is
  // compared.
  EXPECT_EQ(expectedError([&] { document->Sections(QStringLiteral("GroupFooter1")); }).number(), KitError::NoSuchSection);
  EXPECT_EQ(expectedError([&] { document->Sections(QStringLiteral("Detail")).Controls(QStringLiteral("Label31")); }).number(),
            KitError::NoSuchControl);
  // A line control has no caption, so setting one raises NotSupported instead of being ignored.
  EXPECT_EQ(expectedError([&] { document->Sections(QStringLiteral("Detail")).Controls(QStringLiteral("linA")).setCaption(QString()); }).number(),
            KitError::NotSupported);
  EXPECT_EQ(expectedError([&] { document->Fields().setValue(QStringLiteral("Range"), 1); }).number(), KitError::NoSuchField);
  // Found without regard to case, as the layouts name them.
  EXPECT_EQ(document->Sections(QStringLiteral("detail")).Controls(QStringLiteral("LINA")).Name(), QStringLiteral("linA"));
}

// LoadLayout raises the loader's refusal as a platform::Error numbered LayoutLoad, whose
// description ends with the loader's path:line:column: message text.
TEST(ReportDocumentTest, ALayoutThatDoesNotLoadRaisesWithFileAndLine) {
  ReportDocument document;
  const platform::Error error = expectedError([&] { document.LoadLayout(QStringLiteral(VL_LAYOUT_FIXTURES "/broken/script.rpx")); });
  EXPECT_EQ(error.number(), KitError::LayoutLoad);
  EXPECT_TRUE(error.description().endsWith(QStringLiteral("broken/script.rpx:3:12: <script> is not allowed: layouts hold no code")))
      << error.description().toStdString();
}

}  // namespace
}  // namespace reporting
