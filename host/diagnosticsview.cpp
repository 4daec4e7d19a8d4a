/*
 * Opens the diagnostics window on a single view through its collaborator, feeds it the analyser's
 * records, and watches whether it is still shown. The view words live in one static table, which
 * the usage text, the checks and open's answer all read. m_opened is set only after a successful
 * open; with m_ended it makes end act once, and it keeps the destructor from unloading the window
 * a second time. The expected order is open, then closed polled during the run, then end.
 */
#include "host/diagnosticsview.h"

#include "diagnostics/frmdatat.h"
#include "instrument/datatype.h"
#include "platform/core/error.h"
#include "platform/reporting/printservicecut.h"
#include "programs/common/readlanguage.h"

namespace host {

const std::vector<std::pair<QString, QString>>& DiagnosticsView::views() {
  // Built once; its order is the order viewList gives.
  static const std::vector<std::pair<QString, QString>> words = {
      {QStringLiteral("PMTCOUNT"), QStringLiteral("photomultiplier counts")},
      {QStringLiteral("DARKCNT"), QStringLiteral("dark counts")},
      {QStringLiteral("BKCNDCNT"), QStringLiteral("background counts")},
      {QStringLiteral("LUMTEST4"), QStringLiteral("luminometer test 4")},
      {QStringLiteral("LUMTEST5"), QStringLiteral("luminometer test 5")},
      {QStringLiteral("V1TEST"), QStringLiteral("V1 test")},
      {QStringLiteral("V2TEST"), QStringLiteral("V2 test")},
      {QStringLiteral("V4TEST"), QStringLiteral("V4 test")},
      {QStringLiteral("WATERTST"), QStringLiteral("water test TST")},
      {QStringLiteral("WATERTPM"), QStringLiteral("water test TPM")},
      {QStringLiteral("TEMPS"), QStringLiteral("temperatures")},
      {QStringLiteral("BCODE"), QStringLiteral("barcode reads")},
      {QStringLiteral("RBCODE"), QStringLiteral("the reagent carousel")},
      {QStringLiteral("TABLE"), QStringLiteral("the analyser's configuration table")},
  };
  return words;
}

QString DiagnosticsView::viewList() {
  QStringList words;
  for (const auto& [word, shows] : views()) words << word;
  return words.join(QStringLiteral(", "));
}

bool DiagnosticsView::isView(const QString& word) {
  for (const auto& view : views())
    if (view.first == word) return true;
  return false;
}

DiagnosticsView::DiagnosticsView(QString word) : m_word(std::move(word)) {}

DiagnosticsView::~DiagnosticsView() {
  // The destructor only unloads the window; unlike end, it does not cut any held print.
  if (m_opened && !m_ended) rawprobe::frmDataT::unload();
}

QStringList DiagnosticsView::end() {
  // Before a successful open, or after a first end, nothing is cut or unloaded and no line is
  // answered.
  if (m_ended || !m_opened) return {};
  m_ended = true;
  // Prints are cut before the window is unloaded.
  const QStringList lines = reporting::PrintServiceCut::endEveryThread(
      QStringLiteral("not printed: the host stopped while the printer service had not answered"));
  rawprobe::frmDataT::unload();
  return lines;
}

QString DiagnosticsView::open(platform::IEventChannel& newDataChannel) {
  // A failure here answers a line while m_opened stays false, so neither end nor the destructor
  // touches the window.
  try {
    // The window's texts, its messages included, in the configured language, as every program's.
    common::ReadLanguage();
  } catch (const platform::Error& e) {
    return QStringLiteral("The diagnostics window could not be opened: its language could not be read: %1 (%2)")
        .arg(e.description(), e.source());
  }
  try {
    // "V": the view comes to the front at once, before the analyser sends anything for it.
    m_collab.setSelection(m_word + QStringLiteral("-V"));
  } catch (const platform::Error& e) {
    return QStringLiteral("The diagnostics window could not be opened: %1 (%2)").arg(e.description(), e.source());
  }
  // setSelection can return without raising an error and still leave no window loaded; open then
  // answers a line and subscribes nothing.
  const rawprobe::frmDataT* window = rawprobe::frmDataT::loaded();
  if (!window) return QStringLiteral("The diagnostics window could not be opened (its error was shown)");
  m_opened = true;
  // Every record id from ReagentVolume through CMESSAGE, both included, is routed to the
  // collaborator.
  for (int32_t id = instrument::ReagentVolume; id <= instrument::CMESSAGE; ++id) newDataChannel.Subscribe(&m_collab, id);
  QString shows;
  // A word that is not in the table leaves shows empty in the answered line.
  for (const auto& [word, text] : views())
    if (word == m_word) shows = text;
  return QStringLiteral("Diagnostics window opened on %1 (%2): it shows what the analyser sends; closing it stops the host")
      .arg(shows, m_word);
}

bool DiagnosticsView::closed() const {
  // A view that was never opened is not closed. An opened one is closed once its window is
  // unloaded or no longer visible.
  if (!m_opened) return false;
  const rawprobe::frmDataT* window = rawprobe::frmDataT::loaded();
  return !window || !window->isVisible();
}

}  // namespace host
