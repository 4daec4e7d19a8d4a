#pragma once
// The report object: one layout, its data and its events. The owner loads a layout, reaches sections
// and controls by name to set captions, texts, subreports and recordsets, declares and fills fields,
// adds named objects of functions and a user value, then runs it; Run raises the events (see
// reportevents.h) and lays the pages out once. Print, PDF and preview all paint the same pages. The
// laid-out pages are kept packed (PageSpool): a print paints them one at a time, and the whole page
// model is only made where it is asked for (a preview, a test).
//
// Property changes made while the report runs (a caption set on every row) show in the sections laid
// out after the change.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <optional>

#include "platform/reporting/datatable.h"
#include "platform/reporting/layout.h"
#include "platform/reporting/layoutcache.h"
#include "platform/reporting/pagemodel.h"
#include "platform/reporting/pagespool.h"
#include "platform/reporting/reportevents.h"
#include "platform/reporting/reportfunctions.h"

namespace reporting {

class ReportDocument;

// A control reached by name; it stays valid while the document keeps its layout.
class ReportControl {
 public:
  QString Name() const;
  QString Caption() const;  // labels
  void setCaption(const QString& caption);
  QString Text() const;     // text boxes: the fixed text set so far (empty until set)
  void setText(const QString& text);
  bool Visible() const;
  void setVisible(bool visible);
  double Height() const;
  void setHeight(double height);
  // Subreports: the report object shown in the control, or nullptr.
  std::shared_ptr<ReportDocument> object() const;
  void setObject(std::shared_ptr<ReportDocument> report);
  // Data controls: the rows of a bound report, or nullptr.
  std::shared_ptr<DataTable> Recordset() const;
  void setRecordset(std::shared_ptr<DataTable> rows);
  const LayoutControl& layout() const;

 private:
  friend class ReportSection;
  ReportControl(ReportDocument* document, size_t section, size_t control)
      : m_document(document), m_section(section), m_control(control) {}
  LayoutControl& control() const;
  void require(bool supported, const char* property) const;
  ReportDocument* m_document;
  size_t m_section;
  size_t m_control;
};

class ReportSection {
 public:
  QString Name() const;
  // Raises KitError::NoSuchControl when the section has no control of that name.
  ReportControl Controls(const QString& name) const;
  double Height() const;
  void setHeight(double height);
  bool Visible() const;
  void setVisible(bool visible);

 private:
  friend class ReportDocument;
  ReportSection(ReportDocument* document, size_t section) : m_document(document), m_section(section) {}
  LayoutSection& section() const;
  ReportDocument* m_document;
  size_t m_section;
};

// The declared fields of an unbound report and their values; a field keeps its value until it is set
// again.
class ReportFields {
 public:
  void Add(const QString& name);  // adding a field that exists does nothing
  void clear();
  int Count() const { return static_cast<int>(m_names.size()); }
  const QStringList& names() const { return m_names; }
  bool contains(const QString& name) const { return m_values.contains(name.toLower()); }
  // Raises KitError::NoSuchField for a name that was not added.
  void setValue(const QString& name, const QVariant& value);
  QVariant value(const QString& name) const;

 private:
  QStringList m_names;
  QHash<QString, QVariant> m_values;  // key: lower-case name
};

class ReportDocument {
 public:
  ReportDocument();
  ~ReportDocument();
  ReportDocument(const ReportDocument&) = delete;
  ReportDocument& operator=(const ReportDocument&) = delete;

  // Raises KitError::LayoutLoad with the loader's "file:line:column: message" as description. With a
  // cache, a file parsed before through it is taken from there.
  void LoadLayout(const QString& path, LayoutCache* cache = nullptr);
  // Raises KitError::OutputFailed when the file cannot be written.
  void SaveLayout(const QString& path) const;
  // The design as it stands (layout editor: take the design; write it back with setLayout). Setting
  // a layout drops the fields, subreports and recordsets of the old one.
  const ReportLayout& layout() const { return m_layout; }
  void setLayout(ReportLayout layout);

  // Raises KitError::NoSuchSection when the layout has no section of that name.
  ReportSection Sections(const QString& name);
  ReportFields& Fields() { return m_fields; }
  const ReportFields& Fields() const { return m_fields; }

  void AddNamedObject(const QString& name, std::shared_ptr<const ReportFunctions> functions);
  const QVariant& UserValue() const { return m_userValue; }
  // Whether the run may stop to ask the user for anything (this kit never does); owners that print
  // unattended switch it off when the report starts.
  bool AskUser() const { return m_askUser; }
  void setAskUser(bool ask) { m_askUser = ask; }
  void setUserValue(const QVariant& value) { m_userValue = value; }

  // The handler of the events; not owned, may be nullptr.
  void setEvents(IReportEvents* events) { m_events = events; }
  IReportEvents* events() const { return m_events; }

  // Runs the report: events, rows, pages. Raises KitError::NoPainter without a QGuiApplication (fonts
  // need one); every other fault goes to the Error event and the run goes on.
  void Run();
  // Stops a run at the next row; the pages laid out so far stay.
  void Cancel() { m_cancelled = true; }
  bool cancelled() const { return m_cancelled; }
  // The pages of the last run as they are kept, for painting one at a time (an empty spool before).
  const PageSpool& spool() const;
  // Every page of the last run at once, made on the first call after the run.
  const PageModel& pages() const;
  // Hands the pages of the last run over (the document then holds none).
  std::unique_ptr<PageSpool> takeSpool();

  // Used while the report runs.
  QVariant callFunction(const QString& object, const QString& function, const QVariantList& arguments) const;
  // Reports a fault through the Error event (or the log when no handler cancels its display).
  void raiseError(int32_t number, const QString& description, const QString& source);

 private:
  friend class ReportControl;
  friend class ReportSection;
  struct Attachments {
    std::shared_ptr<ReportDocument> object;
    std::shared_ptr<DataTable> rows;
  };

  ReportLayout m_layout;
  ReportFields m_fields;
  std::map<QString, Attachments> m_attachments;  // key: lower-case control name
  QHash<QString, std::shared_ptr<const ReportFunctions>> m_namedObjects;  // key: lower-case name
  QVariant m_userValue;
  bool m_askUser = true;
  IReportEvents* m_events = nullptr;
  bool m_cancelled = false;
  mutable std::unique_ptr<PageSpool> m_spool;  // the pages of the last run
  mutable std::optional<PageModel> m_pages;  // made from m_spool when asked for
};

}  // namespace reporting
