// The reagent carousel: the lot message handed to the analyser while the carousel is published, the
// carousel view rebuilt at the next status message, and the reagent level of each cycle as tests left.
#include "home/homemain.h"

#include "home/frontdeskerror.h"

#include <cmath>
#include <limits>

namespace frontdesk {

using namespace strongbox;

namespace {
constexpr int kPositions = instrument::kCarouselPositions;
constexpr int16_t kLastValidatedControl = 250;
constexpr int16_t kFirstLongCycleReagent = 220;
constexpr int16_t kLastLongCycleReagent = 247;
constexpr int16_t kFirstReservedReagent = 248;
constexpr int16_t kLastReservedReagent = 255;
constexpr int16_t kHighestLevel = 400;
constexpr int16_t kHighestUsableLevel = 245;
constexpr int32_t kErrorColor = 15;
const QString kEmptyPair = QStringLiteral("A0");

QVariant zeroData() { return QVariant::fromValue<int16_t>(0); }

int16_t to16(int64_t value, const char* where) {
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
    throw platform::Error::runtime(platform::RuntimeError::Overflow, QString::fromLatin1(where));
  return static_cast<int16_t>(value);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Reagent volumes
// ---------------------------------------------------------------------------------------------

int16_t HomeMain::TestLeft(int16_t nLevel, int16_t nVolumePerTest, int16_t nPrevious) {
  try {
    const double t = to16(static_cast<int32_t>(nLevel) - 10, "TestLeft") * 31.39;
    if (nVolumePerTest == 0) {
      ErrorChannel(FrontdeskError::NoReagentVolume, QStringLiteral("TestLeft"), QString());
      return 0;
    }
    const double x = t / nVolumePerTest;
    int16_t r = 0;
    if (x > 999) {
      r = 999;
    } else if (x == 0) {
      return 0;
    } else if (x < 1) {
      r = 1;
    } else {
      r = to16(static_cast<int64_t>(std::floor(x)), "TestLeft");
    }
    // A position not computed yet (-1) shows its first count whatever it is.
    if (nPrevious < 0) return r;
    // Small changes are not shown: a fall by 1 or a rise of up to 5.
    if (nPrevious - 2 < r && r < nPrevious + 6) return nPrevious;
    return r;
  } catch (const platform::Error& e) {
    publishCaught("TestLeft", e);
    return 0;
  }
}

void HomeMain::RetrieveReagentVolume(QVariant& vData) {
  try {
    const instrument::typeReagentVolume* data = globals::recordIn<instrument::typeReagentVolume>(vData);
    if (!data) throw platform::Error::runtime(platform::RuntimeError::TypeMismatch, QStringLiteral("RetrieveReagentVolume"));
    const instrument::typeReagentVolume volume = *data;
    const bool onTheCarousel = volume.nReagentLoc >= 0 && volume.nReagentLoc < kPositions;
    // The position that served this cycle's tube is taken also before any carousel is read, so that a
    // tube entering the incubator is never matched by an earlier cycle's position; its level needs the
    // carousel.
    if (onTheCarousel) m_nReagentPosition = static_cast<int16_t>(volume.nReagentLoc + 1);
    if (!m_bCarouselRead) return;
    if (onTheCarousel) {
      if (static_cast<size_t>(m_nReagentPosition) > m_reagents.size())
        throw platform::Error::runtime(platform::RuntimeError::SubscriptOutOfRange, QStringLiteral("ReagentInformation"));
      DisplayReagent& reagent = *m_reagents[static_cast<size_t>(m_nReagentPosition - 1)];
      if (volume.nReagentLevel < 0) {
        reagent.ReagentSeverity = globals::REAGENT_LEVEL_INVALID;
        FrontdeskError::raise(FrontdeskError::ReagentLevelNegative);
      } else if (volume.nReagentLevel > kHighestLevel) {
        reagent.ReagentSeverity = globals::REAGENT_LEVEL_INVALID;
      } else if (volume.nReagentLevel > kHighestUsableLevel) {
        reagent.ReagentSeverity = globals::REAGENT_LEVEL_HIGH;
        reagent.NumTestsRemain = 0;
        FrontdeskError::raise(FrontdeskError::ReagentLevelHigh);
      } else {
        reagent.NumTestsRemain = TestLeft(volume.nReagentLevel, reagent.ReagentVol, reagent.NumTestsRemain);
        if (reagent.NumTestsRemain == 0) {
          reagent.ReagentSeverity = globals::REAGENT_NO_TESTS_LEFT;
        } else if (reagent.NumTestsRemain < m_config->LowTestsLeftLimit()) {
          reagent.ReagentSeverity = globals::REAGENT_TESTS_LOW;
          ErrorChannel(FrontdeskError::TestsLow, QStringLiteral("RetrieveReagentVolume"), reagent.TestName);
        }
      }
    }
    UpdateHomeScreen(ReagentVolumesUpdated, zeroData());
  } catch (const platform::Error& e) {
    publishCaught("RetrieveReagentVolume", e);
  } catch (const std::exception& e) {
    publishForeign("RetrieveReagentVolume", e);
  }
}

// ---------------------------------------------------------------------------------------------
// Lot message
// ---------------------------------------------------------------------------------------------

bool HomeMain::isEmptyPosition(int position) const {
  return m_vReagentCarousel.nReagentControl.at(position) > kLastValidatedControl ||
         m_vReagentCarousel.nReagentNumber.at(position) <= 0;
}

bool HomeMain::isAllowedInMode(int16_t nReagentNumber) const {
  if (m_enMode == globals::LONG_CYCLE_MODE) return nReagentNumber >= kFirstLongCycleReagent;
  return nReagentNumber < kFirstLongCycleReagent || nReagentNumber > kLastLongCycleReagent;
}

bool HomeMain::fetchActiveKits(int16_t nReagentNumber) {
  return m_objStrongbox->Fetch(QStringLiteral("Kits_TestsID = ? AND Kits_Active = True"), {nReagentNumber}, Kits);
}

QString HomeMain::lotCharacters(int position) {
  if (isEmptyPosition(position)) return QStringLiteral("A0A0");
  const int16_t number = m_vReagentCarousel.nReagentNumber.at(position);
  const int16_t lot = m_vReagentCarousel.nReagentLot.at(position);
  if (number >= kFirstReservedReagent && number <= kLastReservedReagent) return QStringLiteral("B1B1");
  if (!fetchActiveKits(number)) return QStringLiteral("A1A1");
  const QString user = m_sUserID.toUpper();
  if (user == m_sLotUserB1.toUpper()) return QStringLiteral("B1B1");
  if (user == m_sLotUserB2.toUpper()) return QStringLiteral("B2B2");
  QString characters = m_lotInfo->ReagentLot() == lot ? m_lotInfo->HexAssayLot() : QStringLiteral("A2");
  if (!m_objStrongbox->MoveNext(Kits)) return characters + QStringLiteral("A3");
  return characters + (m_lotInfo->ReagentLot() == lot ? m_lotInfo->HexAssayLot() : QStringLiteral("A4"));
}

void HomeMain::BuildSLotMessage(QVariant& vData) {
  try {
    const instrument::typeReagentCarousel* data = globals::recordIn<instrument::typeReagentCarousel>(vData);
    if (!data) throw platform::Error::runtime(platform::RuntimeError::TypeMismatch, QStringLiteral("BuildSLotMessage"));
    m_vReagentCarousel = *data;
    for (int i = 0; i < kPositions; ++i) {
      if (m_vReagentCarousel.nReagentControl.at(i) >= kLastValidatedControl) continue;
      const int16_t number = m_vReagentCarousel.nReagentNumber.at(i);
      if (m_enMode == globals::LONG_CYCLE_MODE && number < kFirstLongCycleReagent)
        FrontdeskError::raise(FrontdeskError::ReagentNotAllowedInMode2);
      if (m_enMode != globals::LONG_CYCLE_MODE && number >= kFirstLongCycleReagent && number <= kLastLongCycleReagent)
        FrontdeskError::raise(FrontdeskError::ReagentNotAllowedInMode);
    }
    QString message;
    for (int i = 0; i < kPositions; ++i) message += lotCharacters(i);
    if (!commandSlot())
      throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, QStringLiteral("IPCommand"));
    commandSlot()->LotMessage(message);
    m_sLotMessage = message;
    m_bCarouselRead = true;
  } catch (const std::exception& e) {
    const QString fallback = kEmptyPair.repeated(2 * kPositions);
    try {
      if (commandSlot()) commandSlot()->LotMessage(fallback);
    } catch (const std::exception&) {
      // The proxy sends its own fallback when none came.
    }
    m_sLotMessage = fallback;
    if (const auto* own = dynamic_cast<const platform::Error*>(&e))
      publishCaught("BuildSLotMessage", *own);
    else
      publishForeign("BuildSLotMessage", e);
  }
}

// ---------------------------------------------------------------------------------------------
// Carousel view
// ---------------------------------------------------------------------------------------------

void HomeMain::RetrieveReagentCarousel() {
  // A read cut short keeps the positions placed so far and the carousel read as it was: a tube step
  // that needs a position the read could not place fails alone (RotateIncubator), every other tube
  // moves on.
  guard("RetrieveReagentCarousel", [&] {
    m_reagents.clear();
    for (int i = 0; i < kPositions; ++i) {
      auto lots = std::make_shared<std::vector<std::shared_ptr<LotInfo>>>();
      lots->push_back(std::make_shared<LotInfo>());
      lots->push_back(std::make_shared<LotInfo>());
      const int16_t number = m_vReagentCarousel.nReagentNumber.at(i);
      if (isEmptyPosition(i)) {
        AddToReagentCarousel(static_cast<int16_t>(i), number, lots, 0, globals::REAGENT_EMPTY);
        continue;
      }
      const int16_t lot = m_vReagentCarousel.nReagentLot.at(i);
      lots->at(0)->ReagentLot = lot;
      const int32_t part = m_vReagentCarousel.nReagentControl.at(i) & 3;
      int32_t severity = isAllowedInMode(number) ? globals::REAGENT_NO_ACTIVE_KIT : globals::REAGENT_NOT_ALLOWED;
      if (fetchActiveKits(number)) {
        bool matched = false;
        if (m_lotInfo->ReagentLot() == lot) {
          lots->at(0)->KitID = m_lotInfo->KitID();
          lots->at(0)->KitLot = m_lotInfo->KitLot();
          lots->at(0)->AssayLot = m_lotInfo->AssayLot();
          matched = true;
        }
        if (m_objStrongbox->MoveNext(Kits) && m_lotInfo->ReagentLot() == lot) {
          lots->at(1)->ReagentLot = lot;
          lots->at(1)->KitID = m_lotInfo->KitID();
          lots->at(1)->KitLot = m_lotInfo->KitLot();
          lots->at(1)->AssayLot = m_lotInfo->AssayLot();
          matched = true;
        }
        if (matched && severity != globals::REAGENT_NOT_ALLOWED) severity = globals::REAGENT_READY;
      }
      AddToReagentCarousel(static_cast<int16_t>(i), number, lots, part, severity);
    }
    m_bCarouselRead = true;
    UpdateHomeScreen(ReagentCarouselRebuilt, zeroData());
  });
}

void HomeMain::AddToReagentCarousel(int16_t /*nPosition*/, int16_t nTestID,
                                    std::shared_ptr<std::vector<std::shared_ptr<LotInfo>>> colLots, int32_t enPart,
                                    int32_t enSeverity) {
  auto reagent = std::make_shared<DisplayReagent>();
  try {
    if (enSeverity < 1) {
      reagent->ReagentSeverity = globals::REAGENT_EMPTY;
    } else if (!findTest(nTestID)) {
      reagent->ReagentSeverity = globals::REAGENT_NO_ACTIVE_KIT;
    } else {
      reagent->TestName = m_testInfo->TestName();
      reagent->TestFullName = m_testInfo->TestFullName();
      reagent->TestID = nTestID;
      reagent->LotInfo = colLots;
      reagent->ReagentPart = enPart;
      reagent->ReagentSeverity = m_testInfo->FormulaNumber() != 0 ? enSeverity : globals::REAGENT_NO_FORMULA;
      reagent->KitColor = reagent->ReagentSeverity == globals::REAGENT_NOT_ALLOWED ||
                                  reagent->ReagentSeverity == globals::REAGENT_NO_ACTIVE_KIT
                              ? kErrorColor
                              : m_testInfo->TestColor();
      if (m_objStrongbox->Fetch(QStringLiteral("TV_TestsID = ? AND TV_Part = ?"), {nTestID, enPart}, TEST_VOLUMES)) {
        reagent->ReagentVol = to16(m_reaVol->ReagentVol(), "AddToReagentCarousel");
      } else {
        reagent->ReagentVol = 0;
        ErrorChannel(FrontdeskError::NoReagentVolume, QStringLiteral("AddToReagentCarousel|"), QString());
      }
    }
    m_reagents.push_back(reagent);
  } catch (const platform::Error& e) {
    // The position still takes its place, as unusable, so that the positions after it keep their
    // index and tubes are never matched to the kits of a neighbour.
    auto unusable = std::make_shared<DisplayReagent>();
    unusable->ReagentSeverity = globals::REAGENT_NO_ACTIVE_KIT;
    unusable->KitColor = kErrorColor;
    m_reagents.push_back(unusable);
    publishCaught("AddToReagentCarousel", e);
  }
}

}  // namespace frontdesk
