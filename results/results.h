/*
 * Each setter but setResultID stores its value and passes its property name to markChanged, and
 * addBindings pairs each such name with a column. The intake fetches a row into the context's
 * record, calls setters such as setReagentLot, setKitID or setCorrected_CPS, then saves it; the
 * getters feed its decisions on status, kit, sample type and adjustment.
 */
#pragma once
// A result row: lots, counts, dose, flag, statuses and links written back.
// Bound by column name to the data member under the key "Results".
#include "results/boundrecord.h"
#include "globals/varenluxglobals.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class Results : public BoundRecord {
 public:
  Results() : BoundRecord(QStringLiteral("Results")) {}

  int16_t ReagentLot() const { return m_ReagentLot; }
  void setReagentLot(int16_t value) {
    m_ReagentLot = value;
    markChanged(QStringLiteral("ReagentLot"));
  }
  int16_t AssayLot() const { return m_AssayLot; }
  void setAssayLot(int16_t value) {
    m_AssayLot = value;
    markChanged(QStringLiteral("AssayLot"));
  }
  int32_t ResultID() const { return m_ResultID; }
  // Marks no change, unlike every other setter here.
  void setResultID(int32_t value) { m_ResultID = value; }
  int32_t SampleType() const { return m_SampleType; }
  void setSampleType(int32_t value) {
    m_SampleType = value;
    markChanged(QStringLiteral("SampleType"));
  }
  // Ranges 0 to 255; pending results are matched lowest Res_ReplicateNum first.
  uint8_t ReplicateNumber() const { return m_ReplicateNumber; }
  void setReplicateNumber(uint8_t value) {
    m_ReplicateNumber = value;
    markChanged(QStringLiteral("ReplicateNumber"));
  }
  int32_t Temperature_Status() const { return m_Temperature_Status; }
  void setTemperature_Status(int32_t value) {
    m_Temperature_Status = value;
    markChanged(QStringLiteral("Temperature_Status"));
  }
  // The intake writes the time a held reading was taken, otherwise Clock::now() when the count is
  // stored.
  double AnalysisTime() const { return m_AnalysisTime; }
  void setAnalysisTime(double value) {
    m_AnalysisTime = value;
    markChanged(QStringLiteral("AnalysisTime"));
  }
  // 0 stands for a result without a kit; unfinishedResults lists those with the test's own
  // unfinished results.
  int32_t KitID() const { return m_KitID; }
  void setKitID(int32_t value) {
    m_KitID = value;
    markChanged(QStringLiteral("KitID"));
  }
  // Set from DilutionRule::total just before a counted result goes on to the kit adjustment, the
  // hold or the dose calculation.
  double Dilution_Factor() const { return m_Dilution_Factor; }
  void setDilution_Factor(double value) {
    m_Dilution_Factor = value;
    markChanged(QStringLiteral("Dilution_Factor"));
  }
  int32_t SampleID() const { return m_SampleID; }
  void setSampleID(int32_t value) {
    m_SampleID = value;
    markChanged(QStringLiteral("SampleID"));
  }
  double Dose() const { return m_Dose; }
  void setDose(double value) {
    m_Dose = value;
    markChanged(QStringLiteral("Dose"));
  }
  int32_t ResultFlag() const { return m_ResultFlag; }
  void setResultFlag(int32_t value) {
    m_ResultFlag = value;
    markChanged(QStringLiteral("ResultFlag"));
  }
  // A whole number: the intake rounds the calculated count with roundToLong before it is stored
  // here.
  int32_t Corrected_CPS() const { return m_Corrected_CPS; }
  void setCorrected_CPS(int32_t value) {
    m_Corrected_CPS = value;
    markChanged(QStringLiteral("Corrected_CPS"));
  }
  // At or above globals::STATUS_FINISHED the intake stores no new count, only a temperature
  // status.
  int32_t Result_Status() const { return m_Result_Status; }
  void setResult_Status(int32_t value) {
    m_Result_Status = value;
    markChanged(QStringLiteral("Result_Status"));
  }
  // Its adjustment's status decides whether a result waiting for adjustment is held or set back in
  // process.
  int32_t AdjustmentHistoriesID() const { return m_AdjustmentHistoriesID; }
  void setAdjustmentHistoriesID(int32_t value) {
    m_AdjustmentHistoriesID = value;
    markChanged(QStringLiteral("AdjustmentHistoriesID"));
  }
  int32_t InControl() const { return m_InControl; }
  void setInControl(int32_t value) {
    m_InControl = value;
    markChanged(QStringLiteral("InControl"));
  }
  bool RatioResult() const { return m_RatioResult; }
  void setRatioResult(bool value) {
    m_RatioResult = value;
    markChanged(QStringLiteral("RatioResult"));
  }
  // Dose and flag together; bound to no column and written back by neither.
  globals::typeDoseResult RatioFlag() const { return {m_Dose, m_ResultFlag}; }
  void setRatioFlag(const globals::typeDoseResult& value) {
    m_Dose = value.dDose;
    m_ResultFlag = value.lFlag;
  }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  // Every member starts at zero or false, so a record never fetched reads as status 0, kit 0 and
  // sample 0.
  int16_t m_ReagentLot = 0;
  int16_t m_AssayLot = 0;
  int32_t m_ResultID = 0;
  int32_t m_SampleType = 0;
  uint8_t m_ReplicateNumber = 0;
  int32_t m_Temperature_Status = 0;
  double m_AnalysisTime = 0.0;
  int32_t m_KitID = 0;
  double m_Dilution_Factor = 0.0;
  int32_t m_SampleID = 0;
  double m_Dose = 0.0;
  int32_t m_ResultFlag = 0;
  int32_t m_Corrected_CPS = 0;
  int32_t m_Result_Status = 0;
  int32_t m_AdjustmentHistoriesID = 0;
  int32_t m_InControl = 0;
  bool m_RatioResult = false;
};

}  // namespace reckoner
