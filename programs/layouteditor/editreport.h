#pragma once
// EditReport: the layout editor's class for the host, served on the D-Bus session bus by the program's
// server mode (and used in-process by its plain start). Creating it loads the long patient layout (the
// file the report writer prints PatientLong from) into the report object and shows the editor window
// in design mode; the host may switch the window between design and preview, set the designer's tools
// again, and Quit, which closes the window and raises FinishEditing (a D-Bus signal).
//
// Errors: the methods raise 0x80047A50 "EDIT REPORT ERROR" with "|EditReport::<part>(ADOError)-<inner
// description>" added to the source; over D-Bus the call fails with the error name
// org.varenlux.Layoutsmith.Error and "number|source|description" as its message. Construction raises
// the same number under "::Class_Initialize" (a layout that does not load: the loader's file, line,
// column and reason). A caller that shows the failure to a person passes `cause`: it receives the
// inner error itself (a full disk with the database named, say), which the raised error carries only in
// its source.
//
// The window's and the preview's errors are not raised out of event handlers: each is shown in the
// window and written to the event log (a preview never swallows one). SAVE writes through LayoutFile
// (atomic, backup copy, read back first) and shows the outcome.
#include <QDBusContext>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "platform/core/error.h"
#include "platform/reporting/reportdocument.h"
#include "programs/layouteditor/frmchartablereport.h"
#include "programs/layouteditor/previewreport.h"

namespace docuforge {
class ReportManager;
}

namespace layoutsmith {

class EditReport : public QObject, protected QDBusContext {
  Q_OBJECT

 public:
  explicit EditReport(QObject* parent = nullptr, std::optional<platform::Error>* cause = nullptr);
  ~EditReport() override;

  // The report writer, made at construction: folder of the layouts, the preview's data and formatters.
  std::shared_ptr<docuforge::ReportManager> m_objDocuforge;
  // The report object holding the layout; the preview runs it.
  std::shared_ptr<reporting::ReportDocument> g_objChartableReport;

  frmChartableReport* window() const { return m_form.data(); }
  const PreviewReport* preview() const { return m_preview.get(); }

  // The window's SAVE: the designer's design into the report object, then over the layout file. The
  // outcome is shown; a refusal or failure is logged too. True when saved. A layout file changed on disk
  // since this editor loaded it (by another program or person) is not overwritten: the save is refused
  // with the reason, and the other change stays.
  bool SaveLayout();
  // The window's F3: the report object as it stands, run and printed without a dialog, off the
  // window's thread; the window says where the pages went (and why the fallback folder) or why not.
  void PrintReportObject();
  bool isPrinting() const { return m_printing; }

 public slots:
  void DesignReportTab();
  void PreviewReportTab();
  void SetDesignerToolbars();
  void Quit();

 signals:
  void FinishEditing();
  // Not part of the interface: a print ended, and what it did is shown.
  void printFinished();
  // Not part of the interface: the bus name of a client that called, for the program to follow.
  void CalledBy(const QString& client);

 private:
  template <typename Body>
  void serve(const char* part, Body&& body);
  void teardown();
  void showRunErrors(const QString& what);
  void showFailure(const platform::Error& error, const QString& what);
  reporting::ReportDocument& report();

  QPointer<frmChartableReport> m_form;
  // The layout file as this editor loaded or last saved it: a file changed since is not overwritten.
  QByteArray m_fileFingerprint;
  std::unique_ptr<PreviewReport> m_preview;
  struct PrintOutcome {
    QString where;
    std::optional<platform::Error> error;
  };
  void printEnded();
  QFutureWatcher<std::shared_ptr<PrintOutcome>> m_printWatcher;
  bool m_printing = false;  // from the command until what it did is shown
};

}  // namespace layoutsmith
