/*
 * One settings set per process, kept as a function-local static behind Globals(); ResetGlobals
 * assigns a default-built set over it. Texts come from the stored text server when one is set,
 * else from a TextServer made for that call. Init_Variables fills the formats from the
 * configuration and zeroes the back colour and strip, which StartApp then sets.
 */
#include "programs/export/exportglobals.h"

#include "configuration/datawrapper.h"
#include "configuration/mainconfig.h"
#include "platform/core/errortrail.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace outfeed {

QString ExportGlobals::text(int32_t number) const {
  if (g_objStringRetriever) return g_objStringRetriever->GetText(number);
  return platform::TextServer().GetText(number);
}

QStringList ExportGlobals::texts(const QList<int32_t>& numbers) const {
  if (g_objStringRetriever) return g_objStringRetriever->GetTextsOfOneLanguage(numbers);
  return platform::TextServer().GetTextsOfOneLanguage(numbers);
}

ExportGlobals& Globals() {
  static ExportGlobals globals;
  return globals;
}

void ResetGlobals() { Globals() = ExportGlobals{}; }

void Init_Variables() {
  platform::ErrorTrail(QStringLiteral("modGlobals")).plain("Init_Variables", [] {
    setupdesk::DataWrapper wrapper;
    setupdesk::MainConfig config;
    wrapper.CreateDataMember(setupdesk::CONFIGURATION_ALL, QString());
    config.Init(wrapper.Strongbox());
    ExportGlobals& g = Globals();
    g.g_sInstrumentID = config.InstrumentID();
    g.g_enDateFormat = config.DateFormat();
    g.g_enTimeFormat = config.TimeFormat();
    g.g_enNumberFormat = config.NumberFormat();
    g.g_bReportQualOnly = config.ReportQualOnly();
    g.g_lBackColor = 0;
    g.g_lSizeAdjustment = 0;
    config.DestroyBindingCollection();
    if (g.g_bStandalone) g.g_objStringRetriever = std::make_shared<platform::TextServer>();
  });
}

int ExportGlobals::sizeAdjustmentPixels() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dotsPerInch = screen ? screen->logicalDotsPerInchY() : 96.0;
  // Twips to pixels: 720 twips at 96 logical dots per inch give 720 * 96 / 1440 = 48; without a
  // primary screen 96 is assumed.
  return static_cast<int>(std::lround(g_lSizeAdjustment * dotsPerInch / 1440.0));
}

QColor ExportGlobals::backColor() const {
  if (g_lBackColor == 0) return {};
  // For example 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
  return QColor(static_cast<int>(g_lBackColor & 0xFF), static_cast<int>((g_lBackColor >> 8) & 0xFF),
                static_cast<int>((g_lBackColor >> 16) & 0xFF));
}

}  // namespace outfeed
