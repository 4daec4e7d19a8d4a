// The editor as the host makes it: EditReport loads the long patient layout and opens its window in
// design mode; PREVIEW shows the first patient sample through the report writer; SAVE writes the file
// the report writer prints from, so a moved and re-captioned control shows in the next printed long
// report; the controls bound to the report's fields cannot be deleted; preview errors are shown and
// logged; CLOSE ends the editing once. Screenshots of both modes are saved.
#include "programs/layouteditor/frmchartablereport.h"
#include "programs/common/tests/cataloguewalk.h"
#include "programs/common/tests/heldprintchild.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>
#include <QTest>
#include <chrono>
#include <functional>

#include "platform/core/testing/environmentvariable.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/reporting/testing/silentprintservice.h"
#include "platform/reporting/kiterrors.h"
#include "platform/reporting/layoutloader.h"
#include "platform/reporting/preview/reportpreview.h"
#include "programs/layouteditor/editreport.h"
#include "programs/layouteditor/layoutdesigner.h"
#include "programs/layouteditor/layoutsmitherrors.h"
#include "programs/layouteditor/tests/editorfixture.h"
#include "reports/reportmanager.h"

namespace layoutsmith {
namespace {

using docuforge::testing::lineStarting;
using platform::testing::expectedError;

class EditorStartTest : public testing::EditorTest {};

class EditorWindowTest : public testing::EditorTest {
 protected:
  std::unique_ptr<EditReport> editor;

  void SetUp() override {
    EditorTest::SetUp();
    editor = std::make_unique<EditReport>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
  }
  void TearDown() override {
    editor.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  frmChartableReport* window() const { return editor->window(); }
  template <typename T>
  T* child(const char* name) const {
    T* found = window()->findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(found) << name;
    return found;
  }
  void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
  // Waits while a print is made off the window's thread.
  void printed() {
    if (!editor->isPrinting()) return;
    QSignalSpy finished(editor.get(), &EditReport::printFinished);
    ASSERT_TRUE(finished.wait(120000));
  }
  LayoutDesigner& designer() const { return *window()->designer(); }
  QStringList previewLines() const {
    QStringList lines;
    for (const reporting::Page& page : window()->viewer()->pages().pages) lines << page.lines();
    return lines;
  }
};

TEST_F(EditorWindowTest, TheEditorOpensInDesignModeWithItsTextsAndTools) {
  EXPECT_EQ(window()->windowTitle(), QStringLiteral("Chartable Patient Report"));
  EXPECT_EQ(child<QLabel>("lblName")->text(), QStringLiteral("Chartable Patient Report"));
  const struct {
    const char* button;
    const char* text;
  } buttons[] = {{"SSComReport0", "Design"}, {"SSComReport1", "Preview"}, {"SSComAction0", "Save"}, {"SSComAction1", "Close"}};
  for (const auto& b : buttons) EXPECT_EQ(child<QPushButton>(b.button)->text(), QLatin1String(b.text)) << b.button;
  EXPECT_TRUE(child<QPushButton>("SSComReport0")->isChecked());
  EXPECT_FALSE(child<QPushButton>("SSComReport1")->isChecked());
  EXPECT_TRUE(child<QWidget>("ardChartable")->isVisible());
  EXPECT_FALSE(child<QWidget>("arvChartable")->isVisible());
  // The designer holds the file's layout, with the tools the editor sets.
  EXPECT_EQ(designer().design(), reporting::LayoutLoader::loadFile(layoutPath()));
  EXPECT_EQ(designer().firstToolMask(), 0xFC);
  EXPECT_EQ(designer().secondToolMask(), 0x9C);
  // Sized from the screen it opens on, inside its free area, never below the window's minimum.
  const QRect area = window()->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(window()->geometry())) << window()->width() << "x" << window()->height();
  EXPECT_GE(window()->width(), window()->minimumWidth());
  EXPECT_GE(window()->height(), window()->minimumHeight());
  EXPECT_GT(window()->width(), area.width() / 2);
  EXPECT_GT(window()->height(), area.height() / 2);
  // F4 sets the tools again.
  designer().setToolMasks(0, 0);
  QTest::keyClick(window(), Qt::Key_F4);
  EXPECT_EQ(designer().firstToolMask(), 0xFC);
  EXPECT_TRUE(child<QLineEdit>("txtCaption")->isVisible());
  designer().scene().selectControl(QStringLiteral("Label35"));
  EXPECT_EQ(child<QLineEdit>("txtCaption")->text(), QStringLiteral("PATIENT REPORT"));
  EXPECT_TRUE(screenshot(*window(), QStringLiteral("layouteditor-design")));
}

// The window is no longer fixed to one size: at its smallest, on a small screen, a common one and a
// large one the banner's buttons and title lie side by side uncut and the designer fills the rest.
TEST_F(EditorWindowTest, TheWindowIsLaidOutAtScreenSizes) {
  const QSize sizes[] = {window()->minimumSize(), QSize(900, 600), QSize(1024, 768), QSize(1920, 1080)};
  EXPECT_LE(sizes[0].width(), 900);
  EXPECT_LE(sizes[0].height(), 600);
  auto within = [this](const QWidget* widget) { return QRect(widget->mapTo(window(), QPoint(0, 0)), widget->size()); };
  for (const QSize& size : sizes) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    window()->resize(size);
    QCoreApplication::processEvents();
    ASSERT_EQ(window()->size(), size);
    const QRect whole(QPoint(0, 0), size);
    QList<QWidget*> banner;
    for (const char* name : {"SSComReport0", "SSComReport1", "lblName", "SSComAction0", "SSComAction1"}) banner << child<QWidget>(name);
    for (qsizetype i = 0; i < banner.size(); ++i) {
      const QRect place = within(banner.at(i));
      EXPECT_TRUE(whole.contains(place)) << banner.at(i)->objectName().toStdString();
      if (auto* button = qobject_cast<QPushButton*>(banner.at(i))) {
        EXPECT_GE(place.width(), button->sizeHint().width());
      }
      if (i > 0) {
        EXPECT_FALSE(place.intersects(within(banner.at(i - 1)))) << banner.at(i)->objectName().toStdString();
      }
    }
    // The title's words all show (it may take two lines).
    auto* title = child<QLabel>("lblName");
    EXPECT_GE(title->height(), title->heightForWidth(title->width()));
    const QRect design = within(child<QWidget>("ardChartable"));
    EXPECT_TRUE(whole.contains(design));
    EXPECT_GE(design.top(), within(child<QWidget>("picBanner")).bottom());
    EXPECT_GT(design.height(), size.height() / 2);
    EXPECT_TRUE(screenshot(*window(), QStringLiteral("layouteditor-%1x%2").arg(size.width()).arg(size.height())));
  }
}

TEST_F(EditorWindowTest, PreviewShowsTheFirstPatientSampleAndDesignEmptiesTheViewer) {
  patientWithPair();
  click("SSComReport1");
  EXPECT_TRUE(child<QPushButton>("SSComReport1")->isChecked());
  EXPECT_FALSE(child<QPushButton>("SSComReport0")->isChecked());
  EXPECT_TRUE(child<QWidget>("arvChartable")->isVisible());
  EXPECT_FALSE(child<QWidget>("ardChartable")->isVisible());
  const QStringList lines = previewLines();
  const QString all = lines.join(QLatin1Char('\n'));
  for (const char* expected : {"NAME Ash, Pat", "FPSA 5.00 ug/L ADJ,HI 2404 1 4000", "TSH 1.25 mIU/L ADJ 2401 1 1000"})
    EXPECT_TRUE(all.contains(QLatin1String(expected))) << expected << " not in\n" << all.toStdString();
  EXPECT_FALSE(child<QLabel>("lblMessage")->isVisible()) << window()->message().toStdString();
  EXPECT_TRUE(screenshot(*window(), QStringLiteral("layouteditor-preview")));

  // A design change shows in the next preview.
  ASSERT_EQ(designer().scene().setCaption(QStringLiteral("Label35"), QStringLiteral("LONG PATIENT REPORT")), QString());
  click("SSComReport1");
  EXPECT_TRUE(previewLines().contains(QStringLiteral("LONG PATIENT REPORT")));

  click("SSComReport0");
  EXPECT_TRUE(child<QWidget>("ardChartable")->isVisible());
  EXPECT_FALSE(child<QWidget>("arvChartable")->isVisible());
  EXPECT_EQ(window()->viewer()->pages().pageCount(), 0);
  EXPECT_TRUE(editor->g_objChartableReport->cancelled());
  EXPECT_EQ(designer().design().section(QStringLiteral("PageHeader"))->controls.at(2).caption, QStringLiteral("LONG PATIENT REPORT"));
}

TEST_F(EditorWindowTest, AMovedAndRecaptionedControlShowsInTheNextPrintedLongReport) {
  const int sample = patientWithPair();
  DesignerScene& scene = designer().scene();
  const reporting::LayoutControl before = *scene.control(QStringLiteral("txtName"));
  ASSERT_EQ(scene.resizeControl(QStringLiteral("txtName"), 120, 5), QString());
  ASSERT_EQ(scene.moveControl(QStringLiteral("txtName"), 60, 19), QString());
  scene.selectControl(QStringLiteral("Label7"));
  QLineEdit* caption = child<QLineEdit>("txtCaption");
  caption->clear();
  QTest::keyClicks(caption, QStringLiteral("PATIENT NAME"));
  QTest::keyClick(caption, Qt::Key_Return);
  ASSERT_EQ(scene.control(QStringLiteral("Label7"))->caption, QStringLiteral("PATIENT NAME"));
  click("SSComAction0");
  EXPECT_TRUE(window()->message().startsWith(QStringLiteral("Saved ") + layoutPath())) << window()->message().toStdString();
  EXPECT_TRUE(QFile::exists(layoutPath() + QStringLiteral(".bak")));

  docuforge::ReportManager manager;
  manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0);
  const reporting::Page& page = manager.lastPrintedPages().pages.at(0);
  const reporting::PageItem* name = page.find(QStringLiteral("txtName"));
  const reporting::PageItem* label = page.find(QStringLiteral("Label7"));
  ASSERT_TRUE(name && label);
  EXPECT_EQ(label->text, QStringLiteral("PATIENT NAME"));
  EXPECT_EQ(name->text, QStringLiteral("Ash, Pat"));
  // 20 mm further right than before, on the page's left margin of 15 mm.
  EXPECT_DOUBLE_EQ(name->rect.left(), 15 + before.x + 20);
  EXPECT_DOUBLE_EQ(name->rect.width(), 120);
  const QString printed = lastPdfText();
  EXPECT_TRUE(printed.contains(QRegularExpression(QStringLiteral("PATIENT NAME\\s+Ash, Pat")))) << printed.toStdString();
}

// Someone replaces the layout file while the editor has it open: SAVE refuses with the reason and the
// other change stays; the editor's own save is not refused by the file it wrote itself.
TEST_F(EditorWindowTest, ALayoutChangedOnDiskSinceItWasLoadedIsNotOverwritten) {
  DesignerScene& scene = designer().scene();
  const reporting::LayoutControl before = *scene.control(QStringLiteral("txtName"));
  ASSERT_EQ(scene.moveControl(QStringLiteral("txtName"), before.x - 1, before.y), QString());
  click("SSComAction0");
  ASSERT_TRUE(window()->message().startsWith(QStringLiteral("Saved "))) << window()->message().toStdString();
  ASSERT_EQ(scene.moveControl(QStringLiteral("txtName"), before.x - 2, before.y), QString());
  click("SSComAction0");
  ASSERT_TRUE(window()->message().startsWith(QStringLiteral("Saved "))) << window()->message().toStdString();

  const QByteArray theirs = readAll(layoutPath()) + "<!-- moved by someone else -->\n";
  writeAll(layoutPath(), theirs);
  const QByteArray backup = readAll(layoutPath() + QStringLiteral(".bak"));
  ASSERT_EQ(scene.moveControl(QStringLiteral("txtName"), before.x - 3, before.y), QString());
  click("SSComAction0");
  EXPECT_TRUE(window()->message().contains(QStringLiteral("%1 was changed on disk since this editor loaded it").arg(layoutPath())))
      << window()->message().toStdString();
  EXPECT_EQ(readAll(layoutPath()), theirs);
  EXPECT_EQ(readAll(layoutPath() + QStringLiteral(".bak")), backup);
}

TEST_F(EditorWindowTest, ControlsTheReportWriterFillsCannotBeDeletedOthersCan) {
  const struct {
    const char* control;
    const char* reason;  // nullptr: deleted
  } cases[] = {
      {"txtName", "txtName shows the report's field PatientName"},
      {"txtCPS", "txtCPS shows the report's field Res_CorrectedCPS"},
      {"lblDate", "lblDate is filled in by the report writer"},
      {"Label31", "Label31 is filled in by the report writer"},
      {"SubRanges2", "SubRanges2 is filled in by the report writer"},
      {"linHeader", nullptr},
      {"txtPage", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    designer().scene().selectControl(QLatin1String(c.control));
    click("cmdDelete");
    const bool kept = designer().scene().control(QLatin1String(c.control)) != nullptr;
    EXPECT_EQ(kept, c.reason != nullptr);
    const QString refusal = child<QLabel>("lblRefusal")->text();
    if (c.reason)
      EXPECT_TRUE(refusal.startsWith(QLatin1String(c.reason))) << refusal.toStdString();
    else
      EXPECT_EQ(refusal, QString());
  }
  designer().scene().selectControl(QStringLiteral("txtName"));
  click("cmdDelete");
  EXPECT_TRUE(screenshot(*window(), QStringLiteral("layouteditor-refused")));
}

// A layout file without the print date label (from elsewhere: the editor never deletes it) loads, and
// its preview says what the report start could not do.
TEST_F(EditorStartTest, APreviewErrorIsShownAndWrittenToTheEventLog) {
  data.patient(QStringLiteral("Ash"), 1, {1});
  QString text = QString::fromUtf8(readAll(layoutPath()));
  text.remove(QRegularExpression(QStringLiteral("<label name=\"lblDate\"[^>]*/>")));
  writeAll(layoutPath(), text.toUtf8());
  EditReport editor;
  frmChartableReport* window = editor.window();
  const int logged = loggedCount(reporting::KitError::NoSuchControl);
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("SSComReport1")), Qt::LeftButton);
  EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("lblMessage"))->isVisible());
  EXPECT_TRUE(window->message().startsWith(QStringLiteral("Preview: Section PageHeader has no control lblDate")))
      << window->message().toStdString();
  // Once by the report start, once by the first row, whose stamp fails too and so ends the data.
  EXPECT_EQ(loggedCount(reporting::KitError::NoSuchControl), logged + 2);
  EXPECT_FALSE(window->viewer()->pages().pages.at(0).lines().join(QLatin1Char('\n')).contains(QStringLiteral("TSH")));
  EXPECT_TRUE(screenshot(*window, QStringLiteral("layouteditor-preview-error")));
}

TEST_F(EditorWindowTest, F3PrintsTheReportObjectWithoutADialog) {
  patientWithPair();
  const int before = static_cast<int>(data.printouts().size());
  QTest::keyClick(window(), Qt::Key_F3);
  printed();
  ASSERT_EQ(static_cast<int>(data.printouts().size()), before + 1) << window()->message().toStdString();
  EXPECT_TRUE(window()->message().startsWith(QStringLiteral("Printed to "))) << window()->message().toStdString();
  EXPECT_TRUE(lastPdfText().contains(QStringLiteral("Ash, Pat")));
}

// A print service that takes the question of the default queue and never answers: F3 returns at once
// and the window stays live; the pages go to the folder "printouts" in a file named after the layout,
// and the window says why the folder.
TEST_F(EditorWindowTest, F3WithASilentPrintServiceLeavesTheWindowLiveAndSaysWhyTheFolder) {
  patientWithPair();
  const reporting::testing::SilentPrintService service;
  ASSERT_TRUE(service.listening()) << "no listener on 127.0.0.1";
  const QString printouts = service.printouts();
  const auto pressed = std::chrono::steady_clock::now();
  QTest::keyClick(window(), Qt::Key_F3);
  // The window's thread did not wait on the silent service.
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(2));
  EXPECT_TRUE(editor->isPrinting());
  printed();
  EXPECT_EQ(service.scheduler().unanswered(), 1);
  const QStringList files = QDir(printouts).entryList({QStringLiteral("*.pdf")}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(files[0].contains(QStringLiteral("-layout-"))) << files[0].toStdString();
  EXPECT_EQ(window()->message().toStdString(), (QStringLiteral("Printed to ") + QDir(printouts).filePath(files[0]) + service.why()).toStdString());
}

// The program's end while F3's print waits on a print service that holds the job: the editor started
// and ended as vl-layouteditor is (ProgramStart, holding the layout's lock, its CLOSE ending the program),
// and ended by CLOSE or by SIGTERM. The end cuts
// the print's wait (the editor's end waits for its print) and says which print was not made; the lock
// goes with the process. Run as a child process of the test below, which names the lock file.
constexpr const char* kPrintEndChild = "VL_LAYOUTEDITOR_PRINT_END_CHILD";
constexpr const char* kPrintEndLock = "VL_LAYOUTEDITOR_PRINT_END_LOCK";
constexpr const char* kPrintHeld = "F3's print is held by the print service";

TEST_F(EditorWindowTest, PrintEndChild) {
  if (!common::testsupport::isSignalledChild(kPrintEndChild)) GTEST_SKIP() << "the program of the end test: runs only as its child";
  patientWithPair();
  const reporting::testing::SilentPrintService& service = common::testsupport::heldPrintService();
  ASSERT_TRUE(service.listening()) << "no listener on 127.0.0.1";
  common::ProgramStart start({QStringLiteral("vl-layouteditor"), QStringLiteral("Report Layout Editor"), QString()});
  ASSERT_EQ(common::testsupport::startProgram(start), common::ProgramStart::kDone);
  ASSERT_EQ(start.holdOneCopy(qEnvironmentVariable(kPrintEndLock), QStringLiteral("the layout open"), common::ProgramStart::Face::Terminal),
            common::ProgramStart::kDone);
  QObject::connect(editor.get(), &EditReport::FinishEditing, QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  QTest::keyClick(window(), Qt::Key_F3);
  ASSERT_TRUE(common::testsupport::sayReadyOnceHeld(service, kPrintHeld));
  common::testsupport::endOnceRunning(*window(), [this] { click("SSComAction1"); });
  EXPECT_EQ(start.exec(), common::ProgramStart::kDone);
}

TEST_F(EditorStartTest, EveryEndDuringAPrintHeldByTheServiceEndsTheProgramAtOnceAndASecondEditorStartsThen) {
  QTemporaryDir locks;
  ASSERT_TRUE(locks.isValid());
  const QString lock = locks.filePath(QStringLiteral("PatientLong.rpx.lock"));
  const platform::testing::EnvironmentVariable named(kPrintEndLock, lock.toLocal8Bit());
  using common::testsupport::EndBy;
  common::testsupport::expectEveryEndCutsThePrint(
      kPrintEndChild, QStringLiteral("EditorWindowTest.PrintEndChild"), kPrintHeld,
      QStringLiteral("the print-out of the layout PatientLong.rpx"), QStringLiteral("Report Layout Editor was asked to end"),
      {EndBy::OwnButton, EndBy::Signal, EndBy::HangUp}, [&](const common::testsupport::SignalledChild&) {
        // The first editor gone, a second one starts on the layout.
        common::ProgramStart second({QStringLiteral("vl-layouteditor"), QStringLiteral("Report Layout Editor"), QString()});
        EXPECT_EQ(second.holdOneCopy(lock, QStringLiteral("the layout open"), common::ProgramStart::Face::Terminal),
                  common::ProgramStart::kDone);
      });
}

// CLOSE, and the window manager's close (the title bar's close box, Alt+F4) as CLOSE: the editing ends
// once, nothing is saved, and the window goes.
TEST_F(EditorWindowTest, CloseEndsTheEditingOnceAndLeavesTheFileAsItWas) {
  const struct {
    const char* name;
    std::function<void()> close;
  } ways[] = {
      {"CLOSE", [this] { click("SSComAction1"); }},
      // As the window manager's close reaches the window: the window's handle takes the close, and the
      // widget gets it as a spontaneous one.
      {"the window manager's close", [this] {
         QCloseEvent close;
         QCoreApplication::sendEvent(window()->windowHandle(), &close);
       }},
  };
  const QByteArray before = readAll(layoutPath());
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    if (!editor) {
      editor = std::make_unique<EditReport>();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    }
    QSignalSpy finished(editor.get(), &EditReport::FinishEditing);
    ASSERT_EQ(designer().scene().moveControl(QStringLiteral("Label35"), 0, 8), QString());
    QPointer<frmChartableReport> form = window();
    way.close();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(readAll(layoutPath()), before);
    EXPECT_EQ(editor->window(), nullptr);
    EXPECT_EQ(editor->g_objChartableReport, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    // The host's calls after the end fail with the editor's error.
    const platform::Error error = expectedError([&] { editor->PreviewReportTab(); });
    EXPECT_EQ(error.number(), kEditReportError);
    EXPECT_TRUE(error.source().endsWith(QStringLiteral("|EditReport::PreviewReport(ADOError)-Object variable or With block variable not set")))
        << error.source().toStdString();
    editor.reset();
  }
}

TEST_F(EditorStartTest, TheConfiguredLanguagesScriptReachesTheBannerNotTheDesignerOrTheViewer) {
  const struct {
    int language;
    QVariant charSet;  // of the banner's controls; invalid: left as the window set it
  } cases[] = {{8, 134}, {9, 204}, {0, QVariant()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_Language = ?"), {c.language});
    EditReport editor;
    frmChartableReport* window = editor.window();
    EXPECT_EQ(window->language(), c.language);
    for (const char* name : {"SSComReport0", "SSComReport1", "lblName", "SSComAction0", "SSComAction1"})
      EXPECT_EQ(window->findChild<QWidget*>(QLatin1String(name))->property("charSet"), c.charSet) << name;
    for (const char* name : {"ardChartable", "arvChartable", "txtCaption", "pageLabel"})
      EXPECT_FALSE(window->findChild<QWidget*>(QLatin1String(name))->property("charSet").isValid()) << name;
  }
  data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_Language = 0"));
}

// Read in German and in French (the configured language), every text the editor's window shows, in
// design and in preview, and what it says after an action (a preview without patients, a refused
// delete, a save, a print), is a text of the catalogue, or data (the layout's own captions are the
// report's; the files saved and printed).
TEST_F(EditorStartTest, EveryTextTheWindowShowsIsACatalogueTextInGermanAndInFrench) {
  using Walk = common::testsupport::CatalogueWalk;
  const auto click = [](frmChartableReport& window, const char* name) {
    QTest::mouseClick(window.findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
  };
  for (const bool patients : {false, true}) {
    if (patients) patientWithPair();
    for (const int32_t language : common::testsupport::kWalkedLanguages) {
      SCOPED_TRACE(language);
      const common::testsupport::SpokenLanguage spoken(language);
      data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_Language = ?"), {language});
      const Walk walk(language);
      EditReport editor;
      frmChartableReport* window = editor.window();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
      EXPECT_EQ(walk.said(*window), "") << "design";
      click(*window, "SSComReport1");
      // The refusal and the control's place name the control and its field.
      const QStringList named = {QStringLiteral("txtName"), QStringLiteral("PatientName")};
      const Walk after(language, named, Walk::Placeholders::DataOrCatalogue);
      if (!patients) {
        ASSERT_TRUE(window->findChild<QLabel*>(QStringLiteral("lblMessage"))->isVisible());
        EXPECT_EQ(after.said(*window), "") << "preview without patients";
        if (language == globals::GERMAN) {
          EXPECT_TRUE(screenshot(*window, QStringLiteral("layouteditor-preview-no-rows-de")));
        }
        continue;
      }
      EXPECT_EQ(walk.said(*window), "") << "preview";
      click(*window, "SSComReport0");
      window->designer()->scene().selectControl(QStringLiteral("txtName"));
      click(*window, "cmdDelete");
      ASSERT_FALSE(window->findChild<QLabel*>(QStringLiteral("lblRefusal"))->text().isEmpty());
      EXPECT_EQ(after.said(*window), "") << "refused delete";
      if (language == globals::GERMAN) {
        EXPECT_TRUE(screenshot(*window, QStringLiteral("layouteditor-refused-de")));
      }
      click(*window, "SSComAction0");
      const Walk saved(language, named + QStringList{layoutPath(), layoutPath() + QStringLiteral(".bak")},
                       Walk::Placeholders::DataOrCatalogue);
      ASSERT_TRUE(window->message().contains(layoutPath())) << window->message().toStdString();
      EXPECT_EQ(saved.said(*window), "") << "saved";
      const QStringList before = data.printouts();
      QSignalSpy finished(&editor, &EditReport::printFinished);
      QTest::keyClick(window, Qt::Key_F3);
      ASSERT_TRUE(finished.wait(120000));
      QStringList files = data.printouts();
      for (const QString& file : before) files.removeAll(file);
      ASSERT_EQ(files.size(), 1) << window->message().toStdString();
      const Walk printed(language, named + QStringList{QDir::toNativeSeparators(files[0])}, Walk::Placeholders::DataOrCatalogue);
      EXPECT_EQ(printed.said(*window), "") << "printed";
      if (language == globals::GERMAN) {
        EXPECT_TRUE(screenshot(*window, QStringLiteral("layouteditor-printed-de")));
      }
    }
  }
  data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_Language = 0"));
}

TEST_F(EditorStartTest, ALayoutThatDoesNotLoadFailsTheStartWithTheReason) {
  writeAll(layoutPath(), "<report version=\"1\"><section name=\"Nowhere\" height=\"5\"/></report>");
  // The inner error itself, for the person's message: the reason with the file named.
  std::optional<platform::Error> cause;
  const platform::Error error = expectedError([&] { EditReport editor(nullptr, &cause); });
  ASSERT_TRUE(cause.has_value());
  EXPECT_TRUE(cause->description().startsWith(QStringLiteral("the layout cannot be loaded: ") + layoutPath()))
      << cause->description().toStdString();
  EXPECT_EQ(error.number(), kEditReportError);
  EXPECT_EQ(error.description(), QStringLiteral("EDIT REPORT ERROR"));
  EXPECT_TRUE(error.source().contains(QStringLiteral("|EditReport::Class_Initialize(ADOError)-the layout cannot be loaded: ") + layoutPath()))
      << error.source().toStdString();
  EXPECT_TRUE(error.source().contains(QStringLiteral("Nowhere"))) << error.source().toStdString();
}

}  // namespace
}  // namespace layoutsmith
