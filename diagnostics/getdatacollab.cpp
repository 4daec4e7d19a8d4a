/*
 * Turns the host's selection text into the window's view word and mode, and routes each new-data
 * event of the instrument proxy to one fill method of the window when the current word asks for
 * that kind of record. setSelection loads the window, so events are routed only after a selection
 * has been made. OnPublisherEvent reads the word from the loaded window, not from m_word, so a
 * window that an error unloaded routes nothing.
 */
#include "diagnostics/getdatacollab.h"

#include "diagnostics/frmdatat.h"
#include "instrument/datatype.h"
#include "platform/core/errortrail.h"

namespace rawprobe {

void GetDataCollab::setSelection(const QString& sSelection) {
  platform::ErrorTrail(QStringLiteral("GetDataCollab")).plain("Selection", [&] {
    // The last two characters are the separator and the mode letter: "PMTCOUNT-V" leaves the word
    // "PMTCOUNT" and the mode V.
    if (sSelection.size() < 2) throw platform::Error::runtime(platform::RuntimeError::InvalidProcedureCall);
    QString word = sSelection.left(sSelection.size() - 2).toUpper();
    // Any word holding ADJ, such as "ADJUST", opens the configuration table view.
    if (word.contains(QLatin1String("ADJ"))) word = QStringLiteral("TABLE");
    m_word = word;
    frmDataT* window = frmDataT::load();
    // A failed load leaves no window to set, but m_word already holds the new word.
    if (!window) return;
    window->setSelection(word);
    // Only V or R, in either case, acts further: V shows the view at once, R only sets the mode;
    // any other letter just sets the word.
    const QChar mode = sSelection.back().toUpper();
    if (mode == QLatin1Char('V')) window->activateWindow();
    if (mode == QLatin1Char('R')) window->setMode(QStringLiteral("R"));
  });
}

bool GetDataCollab::OnPublisherEvent(int32_t lEventID, QVariant& vData) {
  frmDataT* window = frmDataT::loaded();
  const QString word = window ? window->Selection() : QString();
  // An unloaded window has the empty word: nothing is routed until the host sets a new selection.
  auto shown = [&]() -> frmDataT* {
    frmDataT* w = frmDataT::load();
    if (w) w->showWindow();
    return frmDataT::loaded();
  };
  switch (lEventID) {
    case instrument::ScreenInfo:
      if (word == QLatin1String("BCODE") || word == QLatin1String("BCODETST"))
        if (frmDataT* w = shown()) w->FillBarcodeForm(vData.value<instrument::typeScreenData>());
      break;
    case instrument::TempInfo:
      if (word == QLatin1String("TEMPS"))
        if (frmDataT* w = shown()) w->FillTemperatureForm(vData.value<instrument::typeTempData>());
      break;
    case instrument::ResultInfo:
      // Result records are routed under every non-empty word, not only under one view's word.
      if (!word.isEmpty())
        if (frmDataT* w = shown()) w->FillDataObject(vData.value<instrument::typeTestResults>());
      break;
    case instrument::ReagentInfo:
      if (word == QLatin1String("RBCODE"))
        if (frmDataT* w = shown()) w->FillReagentForm(vData.value<instrument::typeReagentCarousel>());
      break;
    case instrument::CMESSAGE:
      if (word == QLatin1String("TABLE"))
        if (frmDataT* w = shown()) w->FillCMessage(vData.value<instrument::typeConfigData>());
      break;
    default:
      break;
  }
  return true;
}

}  // namespace rawprobe
