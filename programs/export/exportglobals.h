#pragma once
// The export program's settings, one set per process: how it was started, the host's top strip and
// back colour, the text server, and the configuration values that every form reads (instrument name,
// date, time and number formats, qualitative-only reporting). Init_Variables reads them from the
// configuration row; tests reset them.
#include "globals/varenluxglobals.h"
#include "platform/core/textserver.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <memory>

namespace outfeed {

struct ExportGlobals {
  bool g_bStandalone = false;
  std::shared_ptr<const platform::TextServer> g_objStringRetriever;
  int32_t g_lSizeAdjustment = 0;  // twips of the host's strip above the forms
  uint32_t g_lBackColor = 0;      // 0 keeps the forms' own colours; else 0xBBGGRR (red in the low byte)
  QString g_sInstrumentID;
  globals::enumDateFormat g_enDateFormat = globals::US_DATE;
  globals::enumTimeFormat g_enTimeFormat = globals::STANDARD_TIME;
  globals::enumDecimalFormat g_enNumberFormat = globals::US_DECIMAL;
  bool g_bReportQualOnly = false;

  // The text of a number from the process's text server (one of the process language when none).
  QString text(int32_t number) const;
  // The texts of one message, all in one language (see TextServer::GetTextsOfOneLanguage).
  QStringList texts(const QList<int32_t>& numbers) const;
  // The host's strip in pixels of the screen (1440 twips an inch at the screen's logical resolution).
  int sizeAdjustmentPixels() const;
  // The host's back colour; an invalid colour when the host handed none (0).
  QColor backColor() const;
};

ExportGlobals& Globals();
void ResetGlobals();

// Reads the configuration row into the globals; standalone also makes the process's text server.
// Raises with "|modGlobals::Init_Variables" appended.
void Init_Variables();

}  // namespace outfeed
