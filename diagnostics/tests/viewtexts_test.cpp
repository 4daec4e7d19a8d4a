// Texts of the temperature, barcode and reagent carousel views.
#include "diagnostics/viewtexts.h"

#include <gtest/gtest.h>

using rawprobe::ViewTexts;

namespace {
// Only ids 1 and 5 resolve; any other id gives nullopt, which is what produces the "not found"
// texts below.
std::optional<QString> knownTests(int32_t id) {
  if (id == 1) return QStringLiteral("TSH");
  if (id == 5) return QStringLiteral("CORT");
  return std::nullopt;
}
}  // namespace

TEST(ViewTexts, Temperatures) {
  instrument::typeTempData record;
  // The counts fit the conversions the next test's helpers invert: 4868 gives 15.505 + 553 / 1105
  // ≈ 16.005, shown as "16.01", and 2001 with references 1000 and 3000 gives 35.005 + 1001 / 500 ≈
  // 37.007, shown as "37.01".
  record.nReagentTemp = 4867;
  record.n35Temp = 1000;
  record.n39Temp = 3000;
  record.nLumTemp = 2001;
  record.nIncTemp = 2999;
  record.nInstrumentTemp = 4868;
  record.nAmbTemp = 5420;
  const rawprobe::TemperatureTexts texts = ViewTexts::temperatures(record);
  EXPECT_EQ(texts.reagent, QStringLiteral("16.00"));
  EXPECT_EQ(texts.luminometer, QStringLiteral("37.01"));
  EXPECT_EQ(texts.mainCarousel, QStringLiteral("39.00"));
  EXPECT_EQ(texts.ambientSystem, QStringLiteral("16.01"));
  EXPECT_EQ(texts.ambientElectrical, QStringLiteral("16.51"));

  // Equal reference readings draw no scale: those two show N/A, the others still their degrees.
  record.n39Temp = 1000;
  const rawprobe::TemperatureTexts flat = ViewTexts::temperatures(record);
  EXPECT_EQ(flat.luminometer, QStringLiteral("N/A"));
  EXPECT_EQ(flat.mainCarousel, QStringLiteral("N/A"));
  EXPECT_EQ(flat.reagent, QStringLiteral("16.00"));
}

TEST(ViewTexts, TemperaturesOutsideTheirNormalRangeAreMarked) {
  // References 35 and 39 degrees at 1000 and 3000: 500 counts a degree.
  const auto lum = [](double celsius) { return static_cast<int>(1000 + (celsius - 35.005) * 500 + 0.5); };
  // 1105 counts a degree from 4315 at 15.505; adding 0.5 before truncating rounds to the nearest
  // count, e.g. fixed(23.0) = 12596.975 + 0.5 → 12597 and lum(37.5) = 2247.5 + 0.5 → 2248.
  const auto fixed = [](double celsius) { return static_cast<int>(4315 + (celsius - 15.505) * 1105 + 0.5); };
  // Each row is one instrument state and the marks expected for it, e.g. 37.5 and 36.5 lie outside
  // the luminometer's 36.8 to 37.2 and 34.5 is above the ambient system's 34.0.
  const struct {
    const char* name;
    double luminometer, mainCarousel, ambientSystem, ambientElectrical;
    bool lumOut, mainOut, systemOut, electricalOut;
  } cases[] = {
      {"all in their bands", 37.0, 37.0, 25.0, 30.0, false, false, false, false},
      {"luminometer too warm, carousel too cold", 37.5, 35.5, 25.0, 30.0, true, true, false, false},
      {"luminometer too cold, ambient too warm", 36.5, 37.0, 34.5, 35.5, true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    instrument::typeTempData record;
    record.n35Temp = 1000;
    record.n39Temp = 3000;
    record.nLumTemp = lum(c.luminometer);
    record.nIncTemp = lum(c.mainCarousel);
    // The reagent reading stays at 23 degrees in every case, as its mark is expected to be false
    // whatever it reads.
    record.nReagentTemp = fixed(23.0);
    record.nInstrumentTemp = fixed(c.ambientSystem);
    record.nAmbTemp = fixed(c.ambientElectrical);
    const rawprobe::TemperatureTexts texts = ViewTexts::temperatures(record);
    EXPECT_EQ(texts.luminometerOutside, c.lumOut) << texts.luminometer.toStdString();
    EXPECT_EQ(texts.mainCarouselOutside, c.mainOut) << texts.mainCarousel.toStdString();
    EXPECT_EQ(texts.ambientSystemOutside, c.systemOut) << texts.ambientSystem.toStdString();
    EXPECT_EQ(texts.ambientElectricalOutside, c.electricalOut) << texts.ambientElectrical.toStdString();
    EXPECT_FALSE(texts.reagentOutside);  // the view names no range for the reagent carousel
  }
  // A reading without a scale is not marked; the ranges read as the view shows them.
  instrument::typeTempData flat;
  // With equal references a count as far off as 9999 still gives no mark.
  flat.n35Temp = flat.n39Temp = 1000;
  flat.nLumTemp = 9999;
  EXPECT_FALSE(ViewTexts::temperatures(flat).luminometerOutside);
  // Each range reads as its two ends joined by two spaces, a dash and two spaces, with "N/A" for
  // an end that has no limit.
  EXPECT_EQ(ViewTexts::kLuminometerRange.text(), QStringLiteral("36.8  -  37.2"));
  EXPECT_EQ(ViewTexts::kAmbientSystemRange.text(), QStringLiteral("N/A  -  34.0"));
  EXPECT_EQ(ViewTexts::kReagentRange.text(), QStringLiteral("N/A  -  N/A"));
}

TEST(ViewTexts, BarcodeLines) {
  struct Case {
    int code, assay, lot;
    const char* line;  // nullptr: the end of the list
  };
  // The dilution rows fit 255 minus the value in bits 4 to 6: 16 and 24 hold 1 and show 254, 120
  // holds 7 and shows 248, while 8 and 9 hold 0 and show no dilution.
  const Case cases[] = {
      {240, 0, 0, nullptr},
      {254, 5, 17, "Sample Cup Number\t273"},
      {8, 1, 4, "Test (Assay) Tube\t\tTSH\tLot Number: 4"},
      // The dilution as result calculation reads it from the same code: bits 4 to 6.
      {9, 1, 4, "Test (Assay) Tube\t\tTSH\tLot Number: 4"},
      {16, 1, 4, "Test (Assay) Tube\t\tTSH\tLot Number: 4 Dil Number: 254"},
      {24, 5, 2, "Test (Assay) Tube\t\tCORT\tLot Number: 2 Dil Number: 254"},
      {120, 5, 2, "Test (Assay) Tube\t\tCORT\tLot Number: 2 Dil Number: 248"},
      {3, 42, 1, "Test (Assay) Tube\t\tTest - 42 Not Found"},
      {253, 6, 0, "Dilution Cup \t\t6"},
      {127, 0, 0, "Empty Space After Dilution Cup"},
      {248, 0, 0, "No Dilution Found"},
      {252, 0, 0, "No Dilution Found"},
      {245, 0, 0, "Dilution Not Allowed"},
      {246, 0, 0, "Mechanical Error"},
      {247, 0, 0, "No Reagent Found"},
      {249, 0, 0, "Bad Line Up"},
      {250, 0, 0, "No Sample"},
      {251, 0, 0, "Bad Barcode"},
      {255, 0, 0, "Empty Position"},
      {128, 0, 0, "Not Recognized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    instrument::typeLoadTube tube;
    tube.nTubeCode = static_cast<int16_t>(c.code);
    tube.nAssayNumber = static_cast<int16_t>(c.assay);
    tube.nAssayLot = static_cast<int16_t>(c.lot);
    const std::optional<QString> line = ViewTexts::barcodeLine(tube, knownTests);
    // A null expected line means barcodeLine must give no line at all for that code.
    if (!c.line) {
      EXPECT_FALSE(line.has_value());
      continue;
    }
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, QString::fromLatin1(c.line));
  }
}

TEST(ViewTexts, ReagentPositions) {
  instrument::typeReagentCarousel record;
  const struct {
    int control, number, lot;
    const char* name;
    const char* lotText;
    const char* part;
  } cases[] = {
      {16, 1, 9, "TSH", "9", "A"},
      {17, 1, 9, "Empty", "Empty", "Empty"},
      {3, 5, 12, "CORT", "12", "D"},
      {0, 42, 1, "Test- 42 not found", "1", "A"},
  };
  // The same record is reused; the post-increment in the call gives each case its own slot, and
  // the trace names that slot before the increment.
  int index = 0;
  for (const auto& c : cases) {
    record.nReagentControl[index] = static_cast<int16_t>(c.control);
    record.nReagentNumber[index] = static_cast<int16_t>(c.number);
    record.nReagentLot[index] = static_cast<int16_t>(c.lot);
    SCOPED_TRACE(index);
    // Assay 42 is unknown, so its name is the "Test- 42 not found" text, spelled differently from
    // the barcode view's, while its lot still shows.
    const rawprobe::ReagentPositionTexts texts = ViewTexts::reagentPosition(record, index++, knownTests);
    EXPECT_EQ(texts.name, QString::fromLatin1(c.name));
    EXPECT_EQ(texts.lot, QString::fromLatin1(c.lotText));
    EXPECT_EQ(texts.part, QString::fromLatin1(c.part));
  }
}
