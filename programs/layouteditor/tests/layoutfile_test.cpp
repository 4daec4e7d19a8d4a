// The long patient layout on disk: load, save, load gives the same layout; a save replaces the very
// file the report writer loads, whole, and keeps the one before it; what does not load, or what the
// report writer could not print, is refused with the reason and the file stays as it was.
#include "programs/layouteditor/layoutfile.h"

#include <QDir>
#include <QRegularExpression>

#include "platform/core/testing/errorcapture.h"
#include "platform/core/testing/fullfolder.h"
#include "platform/reporting/layoutloader.h"
#include "platform/reporting/layoutwriter.h"
#include "programs/layouteditor/layoutsmitherrors.h"
#include "programs/layouteditor/tests/editorfixture.h"

namespace layoutsmith {
namespace {

using platform::testing::expectedError;

class LayoutFileTest : public testing::EditorTest {
 protected:
  // The layout files of the folder whose names say PatientLong, whatever their case.
  QStringList patientLongFiles() const {
    QStringList found;
    for (const QString& name : QDir(layouts.path()).entryList(QDir::Files))
      if (name.startsWith(QStringLiteral("patientlong."), Qt::CaseInsensitive)) found << name;
    return found;
  }
};

TEST_F(LayoutFileTest, ALayoutLoadedSavedAndLoadedAgainIsTheSame) {
  const LayoutFile file(layoutsFolder());
  const reporting::ReportLayout first = file.load();
  ASSERT_FALSE(first.sections.empty());
  file.save(first);
  const reporting::ReportLayout second = file.load();
  EXPECT_EQ(second, first);
  // A second save writes the same bytes: nothing drifts from save to save.
  const QByteArray written = readAll(layoutPath());
  file.save(second);
  EXPECT_EQ(readAll(layoutPath()), written);
  EXPECT_EQ(file.load(), first);
}

TEST_F(LayoutFileTest, ASaveReplacesTheFileTheReportWriterLoadsAndKeepsThePreviousOneAsBackup) {
  // The report writer asks for "PatientLong.rpx" and takes a file whose name differs only in case.
  for (const char* onDisk : {"PatientLong.rpx", "patientlong.RPX", "PATIENTLONG.Rpx"}) {
    SCOPED_TRACE(onDisk);
    const QString previous = layouts.filePath(QLatin1String(onDisk));
    for (const QString& name : patientLongFiles()) QFile::remove(layouts.filePath(name));
    QFile::copy(QStringLiteral(VL_REPORT_LAYOUTS "/PatientLong.rpx"), previous);
    const QByteArray before = readAll(previous);
    const LayoutFile file(layoutsFolder());
    EXPECT_EQ(file.path(), reporting::LayoutLoader::findFile(layoutsFolder() + QStringLiteral("PatientLong.rpx")));
    reporting::ReportLayout design = file.load();
    design.section(QStringLiteral("PageHeader"))->controls.front().x = 12.5;
    file.save(design);
    // One layout file, the one that was there, now holding the new design; the old one beside it.
    EXPECT_EQ(patientLongFiles(), (QStringList{QLatin1String(onDisk), QLatin1String(onDisk) + QStringLiteral(".bak")}));
    EXPECT_EQ(reporting::LayoutLoader::loadFile(previous), design);
    EXPECT_EQ(readAll(previous + QStringLiteral(".bak")), before);
    EXPECT_EQ(file.backupPath(), previous + QStringLiteral(".bak"));
  }
}

TEST_F(LayoutFileTest, ALayoutThatDoesNotLoadIsRefusedWithItsFileAndReason) {
  const struct {
    const char* name;
    QByteArray text;  // empty: no file at all
    const char* reason;
  } cases[] = {
      {"no file", {}, "PatientLong.rpx:0:0: cannot read the file"},
      {"not XML", "<report version=\"1\"><section", "PatientLong.rpx:1:"},
      {"code in it", "<report version=\"1\">\n  <script>run()</script>\n</report>", "PatientLong.rpx:2:10: <script> is not allowed"},
      {"another format", "<report version=\"2\"/>", "layout version 2 is not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(layoutPath());
    if (!c.text.isEmpty()) writeAll(layoutPath(), c.text);
    const platform::Error error = expectedError([&] { LayoutFile(layoutsFolder()).load(); });
    EXPECT_EQ(error.number(), kEditReportError);
    EXPECT_TRUE(error.description().contains(QLatin1String(c.reason))) << error.description().toStdString();
    EXPECT_TRUE(error.description().contains(layoutPath())) << error.description().toStdString();
  }
}

TEST_F(LayoutFileTest, ADesignTheReportWriterCouldNotPrintIsRefusedAndTheFileStaysAsItWas) {
  const struct {
    const char* section;
    const char* control;  // nullptr: the whole section goes
    const char* reason;
  } cases[] = {
      {"PageHeader", "lblDate", "section PageHeader has no control lblDate"},
      {"GroupHeader1", "Label21", "section GroupHeader1 has no control Label21"},
      {"GroupFooter1", "SubRanges3", "section GroupFooter1 has no control SubRanges3"},
      {"PageFooter", nullptr, "the layout has no section PageFooter"},
  };
  const QByteArray before = readAll(layoutPath());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    const LayoutFile file(layoutsFolder());
    reporting::ReportLayout design = file.load();
    if (c.control) {
      auto& controls = design.section(QLatin1String(c.section))->controls;
      std::erase_if(controls, [&](const reporting::LayoutControl& control) { return control.name == QLatin1String(c.control); });
    } else {
      std::erase_if(design.sections, [&](const reporting::LayoutSection& section) { return section.name == QLatin1String(c.section); });
    }
    const platform::Error error = expectedError([&] { file.save(design); });
    EXPECT_EQ(error.number(), kEditReportError);
    EXPECT_TRUE(error.description().contains(QLatin1String(c.reason))) << error.description().toStdString();
    EXPECT_EQ(readAll(layoutPath()), before);
    EXPECT_FALSE(QFile::exists(file.backupPath()));
  }
}

TEST_F(LayoutFileTest, ASaveThatCannotWriteIsRefusedAndTheFileStaysAsItWas) {
  const QByteArray before = readAll(layoutPath());
  const LayoutFile file(layoutsFolder());
  reporting::ReportLayout design = file.load();
  design.sections.front().controls.front().caption = QStringLiteral("Changed");
  // The backup copy's place is taken by a folder: nothing can be written there.
  ASSERT_TRUE(QDir().mkpath(file.backupPath()));
  const platform::Error error = expectedError([&] { file.save(design); });
  EXPECT_EQ(error.number(), kEditReportError);
  EXPECT_TRUE(error.description().contains(file.backupPath() + QStringLiteral(" cannot be written: it is a folder")))
      << error.description().toStdString();
  EXPECT_EQ(readAll(layoutPath()), before);
}

// On a full disk the save is refused whatever stage it reaches, and neither the layout nor its backup
// copy is touched; once there is room again the same save goes through.
TEST_F(LayoutFileTest, ASaveOnAFullDiskKeepsTheLayoutAndItsBackupCopyAsTheyWere) {
  const struct {
    const char* name;
    QByteArray earlierBackup;  // empty: none
    bool roomForTheLayout;     // room for the new layout but not for its backup copy
    const char* reason;
  } cases[] = {
      {"no room, no earlier backup", {}, false, "PatientLong.rpx not saved: the disk is full; the previous layout stays"},
      {"no room, an earlier backup", "the layout before the last", false,
       "PatientLong.rpx not saved: the disk is full; the previous layout stays"},
      {"room for the layout alone", "the layout before the last", true,
       "PatientLong.rpx.bak cannot be written: the disk is full; the layout and its backup copy stay as they were"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::FullFolder full(512 * 1024);
    const QString target = full.filePath(QStringLiteral("PatientLong.rpx"));
    ASSERT_TRUE(QFile::copy(layoutPath(), target));
    if (!c.earlierBackup.isEmpty()) writeAll(target + QStringLiteral(".bak"), c.earlierBackup);
    const QByteArray before = readAll(target);
    const LayoutFile file(full.path() + QLatin1Char('/'));
    reporting::ReportLayout design = file.load();
    design.section(QStringLiteral("PageHeader"))->controls.front().x = 12.5;
    const QStringList present = full.entries();
    if (c.roomForTheLayout)
      full.leaveRoom(reporting::LayoutWriter::toText(design).size());
    else
      full.fill();
    const platform::Error error = expectedError([&] { file.save(design); });
    EXPECT_EQ(error.number(), kEditReportError);
    EXPECT_TRUE(error.description().contains(QLatin1String(c.reason))) << error.description().toStdString();
    EXPECT_EQ(readAll(target), before);
    if (!c.earlierBackup.isEmpty()) {
      EXPECT_EQ(readAll(file.backupPath()), c.earlierBackup);
    }
    EXPECT_EQ(full.entries(), present);  // no side file, no backup copy made

    full.free();
    file.save(design);
    EXPECT_EQ(file.load(), design);
    EXPECT_EQ(readAll(file.backupPath()), before);
  }
}

}  // namespace
}  // namespace layoutsmith
