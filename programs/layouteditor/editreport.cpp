/*
 * Implements the editor object the host drives. Construction builds the report writer, the report
 * document and its preview, loads the layout file and shows the window in design mode. The slots
 * the host calls run their work through serve, which turns a platform::Error into this class's
 * error and, for a bus call, into an error reply instead of a throw. Save and print are window
 * actions that never throw: they show failures in the window and log them. Printing runs on a
 * worker whose outcome printEnded picks up, and teardown releases the preview before the document
 * and the manager and then disposes of the window.
 */
#include "programs/layouteditor/editreport.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrent>

#include "platform/core/error.h"
#include "platform/reporting/datatable.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/printservicecut.h"
#include "platform/reporting/reportoutput.h"
#include "platform/reporting/preview/reportpreview.h"
#include "programs/common/logevent.h"
#include "programs/layouteditor/frmchartablereport.h"
#include "programs/layouteditor/layoutcontract.h"
#include "programs/layouteditor/layoutdesigner.h"
#include "programs/layouteditor/layoutfile.h"
#include "programs/layouteditor/layoutsmitherrors.h"
#include "programs/layouteditor/layoutsmithtexts.h"
#include "reports/reportmanager.h"

namespace layoutsmith {

namespace {

// Class name written into the database trail of every raised error, next to the part that failed.
const QString kClass = QStringLiteral("EditReport");
// Severity given to the event log for each logged failure and each run error.
constexpr int16_t kSeverity = 2;

// The layout's folder as the report writer reads it.
LayoutFile layoutFile(docuforge::ReportManager& manager) { return LayoutFile(manager.GetPath(QStringLiteral("PATH_TO_REPORTS"))); }

// The inner error's source is kept, but number and text become this class's own; the inner
// description survives only in the trail, so `cause` is the way to reach the inner error as such.
platform::Error raised(const platform::Error& inner, const QString& part) {
  platform::Error error(kEditReportError, inner.source(), editReportErrorText());
  error.addDatabaseTrail(kClass, part, inner.description());
  return error;
}

}  // namespace

// Order matters: ReferenceClass comes before Form_Load, which throws without an owner, and the
// layout is set on the document before Form_Load hands it to the designer. Any platform::Error
// undoes the partial setup, fills `cause` with the inner error and is thrown again under
// Class_Initialize.
EditReport::EditReport(QObject* parent, std::optional<platform::Error>* cause) : QObject(parent) {
  connect(&m_printWatcher, &QFutureWatcherBase::finished, this, &EditReport::printEnded);
  try {
    m_form = new frmChartableReport;
    m_form->ReferenceClass(this);
    g_objChartableReport = std::make_shared<reporting::ReportDocument>();
    m_objDocuforge = std::make_shared<docuforge::ReportManager>();
    // The preview is built from the document and the manager, so both exist first; the document
    // then reports its run events to it.
    m_preview = std::make_unique<PreviewReport>(*g_objChartableReport, PreviewReport::fromManager(m_objDocuforge));
    g_objChartableReport->setEvents(m_preview.get());
    const LayoutFile file = layoutFile(*m_objDocuforge);
    // Before the load: a change between the two makes the first save refuse, never pass unseen.
    m_fileFingerprint = file.fingerprint();
    g_objChartableReport->setLayout(file.load());
    m_form->Form_Load();
    m_form->show();
  } catch (const platform::Error& error) {
    // Safe on a half-built object: each release in teardown checks for null first.
    teardown();
    if (cause) cause->emplace(error);
    throw raised(error, QStringLiteral("Class_Initialize"));
  }
}

// The running print ends before the watcher and the members its result is shown through go. The
// window is deleted at once, so the QPointer is null and teardown skips unloading it.
EditReport::~EditReport() {
  m_printWatcher.waitForFinished();
  // Not inside one of the window's handlers here: the window can go at once.
  delete m_form.data();
  teardown();
}

// Guard for every entry point: after teardown, or once the window has been destroyed, one of the
// two is null and the call fails with ObjectVariableNotSet instead of touching it.
reporting::ReportDocument& EditReport::report() {
  if (!g_objChartableReport || !m_form)
    throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, QStringLiteral("the editor was closed"));
  return *g_objChartableReport;
}

// A wrapped error is thrown to an in-process caller, but over D-Bus it is sent as an error reply
// whose message joins number, source and description with bars.
template <typename Body>
void EditReport::serve(const char* part, Body&& body) {
  if (calledFromDBus()) emit CalledBy(message().service());
  try {
    body();
  } catch (const platform::Error& inner) {
    const platform::Error error = raised(inner, QLatin1String(part));
    if (!calledFromDBus()) throw error;
    sendErrorReply(QStringLiteral("org.varenlux.Layoutsmith.Error"),
                   QStringLiteral("%1|%2|%3").arg(error.number()).arg(error.source(), error.description()));
  }
}

void EditReport::DesignReportTab() {
  serve("DesignReport", [&] {
    // Called only for its check: it throws when the editor is closed.
    report();
    m_form->designer()->setVisible(true);
    // What the viewer shows goes: the report it came from is cancelled and the viewer emptied.
    if (m_form->viewer()->pages().pageCount() > 0) {
      g_objChartableReport->Cancel();
      m_form->viewer()->setPages(reporting::PageModel());
    }
  });
}

void EditReport::PreviewReportTab() {
  serve("PreviewReport", [&] {
    reporting::ReportDocument& document = report();
    m_form->viewer()->setVisible(true);
    // The preview runs whatever the designer holds now, unsaved edits included, with the fields
    // cleared before each run.
    document.setLayout(m_form->designer()->design());
    document.Fields().clear();
    document.Run();
    m_form->viewer()->setPages(document.pages());
    showRunErrors(LayoutsmithText::said(LayoutsmithText::Preview));
    // The no-rows note shows only after an error-free run, because showMessage replaces the text
    // and would hide the errors showRunErrors just put there.
    const std::shared_ptr<reporting::DataTable>& rows = m_preview->reportData();
    if (m_preview->errors().empty() && rows && rows->rowCount() == 0)
      m_form->showMessage(LayoutsmithText::said(LayoutsmithText::NoPreviewRows), false);
  });
}

void EditReport::SetDesignerToolbars() {
  serve("SetDesignerToolbars", [&] {
    report();
    m_form->designer()->setToolMasks(0xFC, 0x9C);
  });
}

// Not wrapped in serve. teardown may run again here, since every release checks first, and
// FinishEditing is raised only after the window and the objects are gone.
void EditReport::Quit() {
  if (calledFromDBus()) emit CalledBy(message().service());
  teardown();
  emit FinishEditing();
}

// The preview is detached from the document before it is released, so the document holds no
// pointer to it. The window is deleted later, not at once, because teardown can run inside one of
// the window's own handlers, such as CLOSE.
void EditReport::teardown() {
  if (g_objChartableReport) g_objChartableReport->setEvents(nullptr);
  m_preview.reset();
  g_objChartableReport.reset();
  m_objDocuforge.reset();
  if (m_form) {
    m_form->Unload();
    m_form->deleteLater();
    m_form.clear();
  }
}

// The design goes into the document even when the save is then refused. After a save the
// fingerprint is taken again, so the next save compares with what this editor wrote.
bool EditReport::SaveLayout() {
  try {
    reporting::ReportDocument& document = report();
    document.setLayout(m_form->designer()->design());
    const LayoutFile file = layoutFile(*m_objDocuforge);
    if (file.fingerprint() != m_fileFingerprint)
      throw platform::Error(kEditReportError, QStringLiteral("EditReport::SaveLayout"),
                            QStringLiteral("%1 was changed on disk since this editor loaded it; not saved, so that the "
                                           "other change is not lost. CLOSE and open the editor again to edit the "
                                           "layout as it is now.")
                                .arg(file.path()));
    file.save(document.layout());
    m_fileFingerprint = file.fingerprint();
    m_form->showMessage(LayoutsmithText::said(LayoutsmithText::Saved).arg(file.path(), file.backupPath()), false);
    return true;
  } catch (const platform::Error& error) {
    showFailure(error, LayoutsmithText::said(LayoutsmithText::NotSaved));
    return false;
  }
}

// An F3 while a print is under way is ignored. The report runs here on the window's thread; the
// worker gets a copy of the finished pages and never touches the document or the window.
void EditReport::PrintReportObject() {
  if (isPrinting()) return;
  try {
    reporting::ReportDocument& document = report();
    document.Fields().clear();
    document.Run();
    if (m_form) m_form->showMessage(LayoutsmithText::said(LayoutsmithText::Printing), false);
    m_printing = true;
    // The printer is asked, and the pages sent, on a worker: the print service may take its whole wait
    // to answer, and the window stays live meanwhile. Named after the layout it prints.
    const QString what = QStringLiteral("the print-out of the layout %1").arg(QFileInfo(layoutFile(*m_objDocuforge).path()).fileName());
    m_printWatcher.setFuture(QtConcurrent::run([pages = document.pages(), what]() -> std::shared_ptr<PrintOutcome> {
      const reporting::PrintServiceCut::Printing printing(what);
      auto outcome = std::make_shared<PrintOutcome>();
      try {
        QString whyNone;
        const std::optional<reporting::PrintDestination> destination = reporting::PrinterChoice::current(whyNone);
        // No printer, like any other failure on the worker, goes back in the outcome rather than
        // being thrown across threads.
        if (!destination) throw platform::Error(kEditReportError, QStringLiteral("PrinterChoice"), QStringLiteral("no printer: %1").arg(whyNone));
        outcome->where = reporting::ReportOutput::send(pages, *destination, QStringLiteral("layout")) + reporting::PrinterChoice::reason(*destination);
      } catch (const platform::Error& error) {
        outcome->error = error;
      }
      return outcome;
    }));
  } catch (const platform::Error& error) {
    showFailure(error, LayoutsmithText::said(LayoutsmithText::NotPrinted));
  }
}

// m_printing is cleared before anything is shown, so the next F3 is accepted. The PrintedTo line
// shows only when the run left no errors, since it would replace their text.
void EditReport::printEnded() {
  const std::shared_ptr<PrintOutcome> outcome = m_printWatcher.result();
  m_printing = false;
  if (outcome->error) {
    showFailure(*outcome->error, LayoutsmithText::said(LayoutsmithText::NotPrinted));
  } else {
    showRunErrors(LayoutsmithText::said(LayoutsmithText::Print));
    if (m_form && m_preview->errors().empty()) m_form->showMessage(LayoutsmithText::said(LayoutsmithText::PrintedTo).arg(outcome->where), false);
  }
  emit printFinished();
}

// A failure to log is appended to the shown text instead of thrown, so nothing escapes a save or a
// print.
void EditReport::showFailure(const platform::Error& error, const QString& what) {
  QString shown = QStringLiteral("%1: %2").arg(what, error.description());
  try {
    common::LogEvent(error.number(), kSeverity, error.source(), error.description());
  } catch (const platform::Error& logging) {
    shown += QLatin1Char(' ') + LayoutsmithText::said(LayoutsmithText::NotInEventLog).arg(logging.description());
  }
  if (m_form) m_form->showMessage(shown, true);
}

void EditReport::showRunErrors(const QString& what) {
  // With no run errors the message line is emptied, which also hides it.
  if (!m_preview || m_preview->errors().empty()) {
    if (m_form) m_form->showMessage(QString(), false);
    return;
  }
  QStringList lines;
  QString unlogged;
  // Each error is shown and logged; only the last logging failure is kept, and it is added once at
  // the end.
  for (const PreviewReport::RunError& error : m_preview->errors()) {
    lines << QStringLiteral("%1: %2 (%3, %4)").arg(what, error.description).arg(error.number).arg(error.source);
    try {
      common::LogEvent(error.number, kSeverity, error.source, error.description);
    } catch (const platform::Error& logging) {
      unlogged = logging.description();
    }
  }
  if (!unlogged.isEmpty()) lines << LayoutsmithText::said(LayoutsmithText::NotInEventLog).arg(unlogged);
  m_form->showMessage(lines.join(QLatin1Char('\n')), true);
}

}  // namespace layoutsmith
