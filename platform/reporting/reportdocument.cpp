/*
 * Implements the report object that owners script. ReportControl and ReportSection are handles
 * holding the document pointer and indexes into m_layout.sections, so each property read or write
 * goes straight into the layout that the builder lays out next. Kind checks turn unsupported
 * properties into KitError::NotSupported. ReportFields keeps the declared names in order beside a
 * value table keyed by lower-case name. The document loads and saves layouts, resets fields and
 * attachments when the layout changes, dispatches named-object calls and error reports, and Run
 * fills a fresh PageSpool from which pages() builds a model on demand.
 */
#include "platform/reporting/reportdocument.h"

#include <QGuiApplication>
#include <QtDebug>

#include "platform/core/error.h"
#include "platform/reporting/kiterrors.h"
#include "platform/reporting/layoutloader.h"
#include "platform/reporting/layoutwriter.h"
#include "platform/reporting/reportbuilder.h"

namespace reporting {

namespace {
// The source of every error raised here; LoadLayout, SaveLayout and Run append their method name
// to it.
const QString kSource = QStringLiteral("ReportDocument");
}

// ---- ReportControl

LayoutControl& ReportControl::control() const {
  // Both indexes were fixed when the handle was made; if setLayout later brings fewer sections or
  // controls, at() throws std::out_of_range instead of reading past the end.
  return m_document->m_layout.sections.at(m_section).controls.at(m_control);
}

// Names the control and the property in the message, so the error shows which control refused
// what.
void ReportControl::require(bool supported, const char* property) const {
  if (!supported)
    throw platform::Error(KitError::NotSupported, kSource,
                          QStringLiteral("Object doesn't support this property or method: %1.%2")
                              .arg(control().name, QLatin1String(property)));
}

QString ReportControl::Name() const { return control().name; }

QString ReportControl::Caption() const {
  require(control().kind == ControlKind::Label, "Caption");
  return control().caption;
}

void ReportControl::setCaption(const QString& caption) {
  require(control().kind == ControlKind::Label, "Caption");
  control().caption = caption;
}

QString ReportControl::Text() const {
  require(control().kind == ControlKind::TextBox || control().kind == ControlKind::Label, "Text");
  // A label answers Text with its caption, so for labels Text and Caption are one value.
  return control().kind == ControlKind::Label ? control().caption : control().text;
}

void ReportControl::setText(const QString& text) {
  require(control().kind == ControlKind::TextBox || control().kind == ControlKind::Label, "Text");
  if (control().kind == ControlKind::Label) {
    control().caption = text;
    return;
  }
  control().text = text;
  // Records that a fixed text was set, whatever its value.
  control().hasText = true;
}

bool ReportControl::Visible() const { return control().visible; }
void ReportControl::setVisible(bool visible) { control().visible = visible; }

double ReportControl::Height() const { return control().height; }

void ReportControl::setHeight(double height) {
  // Lines and data controls refuse a height; other kinds clamp negatives, so -5 is stored as 0.
  require(control().kind != ControlKind::Line && control().kind != ControlKind::DataControl, "Height");
  control().height = std::max(0.0, height);
}

std::shared_ptr<ReportDocument> ReportControl::object() const {
  require(control().kind == ControlKind::Subreport, "object");
  // Attachments are keyed by the lower-cased control name, matching the case-insensitive lookup;
  // with no entry nothing is attached and nullptr comes back.
  const auto found = m_document->m_attachments.find(control().name.toLower());
  return found == m_document->m_attachments.end() ? nullptr : found->second.object;
}

void ReportControl::setObject(std::shared_ptr<ReportDocument> report) {
  require(control().kind == ControlKind::Subreport, "object");
  // operator[] makes the entry on first use; the object and the rows of one control name share
  // that entry.
  m_document->m_attachments[control().name.toLower()].object = std::move(report);
}

std::shared_ptr<DataTable> ReportControl::Recordset() const {
  require(control().kind == ControlKind::DataControl, "Recordset");
  const auto found = m_document->m_attachments.find(control().name.toLower());
  return found == m_document->m_attachments.end() ? nullptr : found->second.rows;
}

void ReportControl::setRecordset(std::shared_ptr<DataTable> rows) {
  require(control().kind == ControlKind::DataControl, "Recordset");
  m_document->m_attachments[control().name.toLower()].rows = std::move(rows);
}

const LayoutControl& ReportControl::layout() const { return control(); }

// ---- ReportSection

LayoutSection& ReportSection::section() const { return m_document->m_layout.sections.at(m_section); }

QString ReportSection::Name() const { return section().name; }

ReportControl ReportSection::Controls(const QString& name) const {
  const std::vector<LayoutControl>& controls = section().controls;
  // The first control whose name matches without regard to case wins; the handle keeps its index.
  for (size_t i = 0; i < controls.size(); ++i)
    if (controls[i].name.compare(name, Qt::CaseInsensitive) == 0) return ReportControl(m_document, m_section, i);
  throw platform::Error(KitError::NoSuchControl, kSource,
                        QStringLiteral("Section %1 has no control %2").arg(section().name, name));
}

double ReportSection::Height() const { return section().height; }
void ReportSection::setHeight(double height) { section().height = std::max(0.0, height); }
bool ReportSection::Visible() const { return section().visible; }
void ReportSection::setVisible(bool visible) { section().visible = visible; }

// ---- ReportFields

void ReportFields::Add(const QString& name) {
  // contains lowers the name, so "Total" after "total" is ignored and the first spelling stays in
  // m_names.
  if (contains(name)) return;
  m_names << name;
  // A new field starts as an invalid QVariant until setValue fills it.
  m_values.insert(name.toLower(), QVariant());
}

void ReportFields::clear() {
  m_names.clear();
  m_values.clear();
}

void ReportFields::setValue(const QString& name, const QVariant& value) {
  const auto found = m_values.find(name.toLower());
  // Only declared fields can be set; an unknown name throws instead of adding a field.
  if (found == m_values.end())
    throw platform::Error(KitError::NoSuchField, kSource, QStringLiteral("The report has no field %1").arg(name));
  *found = value;
}

QVariant ReportFields::value(const QString& name) const {
  const auto found = m_values.constFind(name.toLower());
  if (found == m_values.constEnd())
    throw platform::Error(KitError::NoSuchField, kSource, QStringLiteral("The report has no field %1").arg(name));
  return *found;
}

// ---- ReportDocument

ReportDocument::ReportDocument() = default;
ReportDocument::~ReportDocument() = default;

void ReportDocument::LoadLayout(const QString& path, LayoutCache* cache) {
  try {
    // When the load throws, setLayout is never reached, so the old layout, fields and attachments
    // stay.
    setLayout(cache ? cache->layout(path) : LayoutLoader::loadFile(path));
  } catch (const LayoutError& error) {
    throw platform::Error(KitError::LayoutLoad, kSource + QStringLiteral("::LoadLayout"), error.text());
  }
}

void ReportDocument::SaveLayout(const QString& path) const {
  try {
    LayoutWriter::saveFile(m_layout, path);
  } catch (const LayoutError& error) {
    throw platform::Error(KitError::OutputFailed, kSource + QStringLiteral("::SaveLayout"), error.text());
  }
}

void ReportDocument::setLayout(ReportLayout layout) {
  m_layout = std::move(layout);
  // Attachments belong to the old layout's control names; named objects, the user value and the
  // event handler are kept.
  m_attachments.clear();
  m_fields.clear();
  // Fields are declared again from the new layout, each with an invalid value.
  for (const QString& field : m_layout.fields) m_fields.Add(field);
}

ReportSection ReportDocument::Sections(const QString& name) {
  for (size_t i = 0; i < m_layout.sections.size(); ++i)
    if (m_layout.sections[i].name.compare(name, Qt::CaseInsensitive) == 0) return ReportSection(this, i);
  throw platform::Error(KitError::NoSuchSection, kSource, QStringLiteral("The layout has no section %1").arg(name));
}

void ReportDocument::AddNamedObject(const QString& name, std::shared_ptr<const ReportFunctions> functions) {
  // QHash::insert replaces an object already added under the same name in any case.
  m_namedObjects.insert(name.toLower(), std::move(functions));
}

QVariant ReportDocument::callFunction(const QString& object, const QString& function, const QVariantList& arguments) const {
  const auto found = m_namedObjects.constFind(object.toLower());
  // A null entry counts as missing, the same as a name never added.
  if (found == m_namedObjects.constEnd() || !*found)
    throw platform::Error(KitError::NoSuchObject, kSource, QStringLiteral("The report has no named object %1").arg(object));
  return (*found)->call(function, arguments);
}

void ReportDocument::raiseError(int32_t number, const QString& description, const QString& source) {
  bool cancelDisplay = false;
  if (m_events) {
    try {
      // The number also goes in as scode, with no help file or context.
      m_events->Error(number, description, number, source, QString(), 0, cancelDisplay);
    } catch (const platform::Error& inner) {
      // A failing handler is only logged, not passed back to Error, so one fault cannot raise the
      // event again.
      qWarning().noquote() << "report" << m_layout.name << ": the Error handler failed:" << inner.description();
    }
  }
  if (!cancelDisplay) qWarning().noquote() << "report" << m_layout.name << ": error" << number << description;
}

void ReportDocument::Run() {
  // qobject_cast yields null when the application is a plain QCoreApplication.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw platform::Error(KitError::NoPainter, kSource + QStringLiteral("::Run"),
                          QStringLiteral("Reports are laid out and printed in a program that runs a QGuiApplication"));
  m_cancelled = false;
  // A model made from the previous run's spool would show old pages, so it is dropped before the
  // new spool replaces that spool.
  m_pages.reset();
  m_spool = std::make_unique<PageSpool>(m_layout.name, m_layout.page);
  // A builder at depth 0 raises the events and writes each finished page into the new spool.
  ReportBuilder(*this).build(*m_spool);
}

const PageSpool& ReportDocument::spool() const {
  // Made on demand so callers always get a reference: an empty spool before any run or after
  // takeSpool.
  if (!m_spool) m_spool = std::make_unique<PageSpool>(m_layout.name, m_layout.page);
  return *m_spool;
}

std::unique_ptr<PageSpool> ReportDocument::takeSpool() {
  // Ensures m_spool is set, so the returned pointer is never null.
  spool();
  // The model describes the pages being handed away.
  m_pages.reset();
  return std::move(m_spool);
}

const PageModel& ReportDocument::pages() const {
  // Made once per run; without a spool it is an empty model.
  if (!m_pages) m_pages = m_spool ? m_spool->toModel() : PageModel();
  return *m_pages;
}

}  // namespace reporting
