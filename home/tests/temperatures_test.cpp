// Temperatures: conversion, means, limits and the tube marks.
#include "home/tests/homefixture.h"

#include "home/frontdeskerror.h"

namespace frontdesk::testing {
namespace {

class TemperaturesTest : public HomeFixture {
 protected:
  void SetUp() override { makeHome(); }
  // Keeps the errors' recorded order, so the comparison proves which limits tripped and that no
  // others did.
  std::vector<int32_t> errorNumbers() const {
    std::vector<int32_t> out;
    for (const auto& e : errors.errors()) out.push_back(e.Number);
    return out;
  }
};

TEST_F(TemperaturesTest, ReadingsBecomeDegreesAndEachLimitIsStrict) {
  using E = std::vector<int32_t>;
  struct Case {
    const char* name;
    int16_t lum, inc, reagent, system, electronics;
    E expected;
  };
  const int16_t inBand = 1200;  // 37.005 degrees
  // 24.495 * 1105 is 27066.975. The cast drops the fraction, giving 31381, a shade under the
  // 40-degree reading of 31381.975.
  const int16_t at40 = 4315 + static_cast<int16_t>(24.495 * 1105);
  for (const Case& c :
       {Case{"all within", inBand, inBand, 13000, 4315, 4315, {}},
        Case{"luminometer 37.195", 1219, inBand, 4315, 4315, 4315, {}},
        Case{"luminometer 37.205", 1220, inBand, 4315, 4315, 4315, {FrontdeskError::LuminometerTooWarm}},
        Case{"luminometer cold", 1175, inBand, 4315, 4315, 4315, {FrontdeskError::LuminometerTooCold}},
        Case{"incubator warm", inBand, 1310, 4315, 4315, 4315, {FrontdeskError::IncubatorTooWarm}},
        Case{"incubator cold", inBand, 1090, 4315, 4315, 4315, {FrontdeskError::IncubatorTooCold}},
        Case{"reagent warm", inBand, inBand, 14300, 4315, 4315, {FrontdeskError::ReagentTooWarm}},
        Case{"system above the setting", inBand, inBand, 4315, 26000, 4315, {FrontdeskError::SystemTooWarm}},
        Case{"electronics 40.505", inBand, inBand, 4315, 4315, static_cast<int16_t>(4315 + 25 * 1105),
             {FrontdeskError::ElectronicsTooWarm}},
        Case{"electronics just under 40", inBand, inBand, 4315, 4315, at40, {}}}) {
    SCOPED_TRACE(c.name);
    // Without this, errors from earlier cases would add to this case's list.
    errors.clear();
    temperatures(c.lum, c.inc, 1000, 1400, c.reagent, c.system, c.electronics);
    EXPECT_EQ(errorNumbers(), c.expected) << errors.errorLines().join('\n').toStdString();
  }
  temperatures(1219, 1200, 1000, 1400, 4315);
  EXPECT_NEAR(home->CurrentTempLum(), 37.195, 1e-9);
  EXPECT_NEAR(home->CurrentTempReagent(), 15.505, 1e-9);
  errors.clear();
  // 1220 is 37.205 degrees. The error text carries it as 37.2.
  temperatures(1220, 1200);
  ASSERT_EQ(errors.errors().size(), 1u);
  EXPECT_EQ(errors.errors().front().Source, QStringLiteral("HomeMain|CheckTemperatures|"));
  EXPECT_EQ(errors.errors().front().AdditionalString, QStringLiteral("37.2"));
}

TEST_F(TemperaturesTest, MeansAreTakenOverTheLatest19Readings) {
  // No readings yet, so the mean is 0.
  EXPECT_EQ(home->MeanTempReagent(), 0);
  // Reading i is 15.505 + i degrees.
  for (int i = 1; i <= 25; ++i) temperatures(1200, 1200, 1000, 1400, static_cast<int16_t>(4315 + i * 1105));
  // Readings 7 to 25 are 15.505 + 7 ... 15.505 + 25 degrees.
  EXPECT_NEAR(home->MeanTempReagent(), 15.505 + 16, 1e-9);
  EXPECT_NEAR(home->CurrentTempReagent(), 15.505 + 25, 1e-9);
}

TEST_F(TemperaturesTest, EqualReferencesChangeNothingAndAnnounceNothing) {
  temperatures(1200, 1200);
  const double before = home->CurrentTempLum();
  screens.clear();
  errors.clear();
  // Equal references (1000 and 1000) make the reading unusable. It is dropped without a screen
  // message, and only the equal-references error is recorded.
  temperatures(1300, 1300, 1000, 1000);
  EXPECT_EQ(home->CurrentTempLum(), before);
  EXPECT_TRUE(screens.heard.empty());
  EXPECT_EQ(errorNumbers(), std::vector<int32_t>{FrontdeskError::EqualTemperatureReferences});
}

TEST_F(TemperaturesTest, IncubatorMarksReplaceNothingButZeroAndTubesKeepThem) {
  startRun();
  cycle({sampleCup(7), testTube(kTSH, 11)});
  for (int i = 0; i < 4; ++i) cycle({{255, 0, 0}});
  cycle({{255, 0, 0}, {255, 0, 0}});
  const auto tube = home->IncubatorCol().at(1);
  // The cold reading gives the tube mark 3.
  temperatures(1200, 1090);
  EXPECT_EQ(tube->TempStatus, 3);
  // The warm reading leaves the existing mark 3 in place.
  temperatures(1200, 1310);
  EXPECT_EQ(tube->TempStatus, 3);
  // An empty position gets no mark.
  EXPECT_EQ(home->IncubatorCol().at(10)->TempStatus, 0);
}

}  // namespace
}  // namespace frontdesk::testing
