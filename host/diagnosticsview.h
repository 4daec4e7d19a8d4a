#pragma once
// The diagnostics window on the host's analyser line, for a service engineer: the host's
// --diagnostics VIEW opens it over the device the host runs on, on the view a person chooses by its
// word, and routes the proxy's records to it while the run goes on. The host stops when the window is
// closed (by the person, or by an error the window reports).
#include "diagnostics/getdatacollab.h"
#include "platform/core/eventchannel.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace host {

class DiagnosticsView {
 public:
  // The view words a person may give, each with what its view shows.
  static const std::vector<std::pair<QString, QString>>& views();
  // The words, for a usage text: "PMTCOUNT, DARKCNT, ...".
  static QString viewList();
  static bool isView(const QString& word);

  explicit DiagnosticsView(QString word);
  ~DiagnosticsView();
  DiagnosticsView(const DiagnosticsView&) = delete;
  DiagnosticsView& operator=(const DiagnosticsView&) = delete;

  // Opens the window on its view, in front, with its texts in the configured language (read from the
  // settings store's main database as the programs read it), and subscribes it to the records of `newDataChannel`
  // (which must outlive this object's use of it, or be left before it goes). Answers the line that
  // says so, or why the window could not be opened.
  QString open(platform::IEventChannel& newDataChannel);
  // True once an opened window is closed or hidden.
  bool closed() const;
  // The host's end, however it came (the window closed, a stop): the window's print that the printer
  // service holds is cut (within about a second; reporting::PrintServiceCut::endEveryThread, which cuts
  // every print of the process that has no cut of its own) and the window goes. Answers a line for each
  // print that was not made for it. Once; an opened view's destructor without it only closes the window.
  QStringList end();

 private:
  QString m_word;
  rawprobe::GetDataCollab m_collab;
  bool m_opened = false;
  bool m_ended = false;
};

}  // namespace host
