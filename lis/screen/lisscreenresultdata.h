#pragma once
// A row of the LIS screen's result grid: one result with its sample and kit (member 80). Besides the
// bound columns it gives the result's display text and flags as the result formatter makes them,
// with one rule of its own for the qualitative tests of formulas 26 and 27. SendTag and Cleared are
// written back; the other properties only follow the row.
#include "lis/screen/lisscreenconfigdata.h"
#include "lis/screen/lisscreenrecord.h"
#include "lis/screen/lisscreentestdata.h"

#include <cstdint>
#include <memory>

namespace platform {
class TextServer;
}
namespace typesetter {
class ResultFormatWrapper;
}

namespace hostpanel {

class LISScreenResultData : public LISScreenRecord {
 public:
  LISScreenResultData();
  ~LISScreenResultData();

  uint8_t ResultType() const { return m_ResultType; }
  void setResultType(uint8_t v) { m_ResultType = v; }
  int32_t PrimaryKey() const { return m_PrimaryKey; }
  void setPrimaryKey(int32_t v) { m_PrimaryKey = v; }
  int16_t SampleCup() const { return m_SampleCup; }
  void setSampleCup(int16_t v) { m_SampleCup = v; }
  QString AccessionNumber() const { return m_AccessionNumber; }
  void setAccessionNumber(const QString& v) { m_AccessionNumber = v; }
  float TotalDilution() const { return static_cast<float>(m_TotalDilution); }
  void setTotalDilution(float v) { m_TotalDilution = v; }
  int32_t TestID() const { return m_TestID; }
  void setTestID(int32_t v) { m_TestID = v; }
  int32_t SamplesID() const { return m_SamplesID; }
  void setSamplesID(int32_t v) { m_SamplesID = v; }
  uint8_t Status() const { return m_Status; }
  void setStatus(uint8_t v) { m_Status = v; }
  bool SendTag() const { return m_SendTag; }
  void setSendTag(bool v) { setMarked(m_SendTag, v, "SendTag"); }
  int16_t SendCount() const { return m_SendCount; }
  void setSendCount(int16_t v) { m_SendCount = v; }
  bool Cleared() const { return m_Cleared; }
  void setCleared(bool v) { setMarked(m_Cleared, v, "Cleared"); }
  double TimeOrdered() const { return m_TimeOrdered; }
  void setTimeOrdered(double v) { m_TimeOrdered = v; }

  // The result's display text, trimmed: qualitative only as configured, except for the tests of
  // formulas 26 and 27, whose full text always shows. Moves member 83 to the result's test.
  QString Result();
  // The flags of the result that Result formatted last; for formulas 26 and 27 without the
  // qualitative ratio display, its first qualitative flag text is taken out.
  QString Flags();

  // Members 80 and 83 must be open on the data object; objString goes to the result formatter.
  void Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox,
            const std::shared_ptr<LISScreenConfigData>& objConfigData,
            const std::shared_ptr<const platform::TextServer>& objString);

  // The part of Flags that takes one qualitative text out of the joined flags.
  static QString withoutQualitativeFlag(QString flags, const QStringList& qualitativeTexts);

 private:
  void addBindings(platform::db::BindingCollection& binding) override;
  bool isQualitativeRatioTest() const;

  uint8_t m_ResultType = 0;
  int32_t m_PrimaryKey = 0;
  int16_t m_SampleCup = 0;
  QString m_AccessionNumber;
  double m_TotalDilution = 0.0;
  int32_t m_TestID = 0;
  int32_t m_SamplesID = 0;
  uint8_t m_Status = 0;
  bool m_SendTag = false;
  int16_t m_SendCount = 0;
  bool m_Cleared = false;
  double m_TimeOrdered = 0.0;

  std::unique_ptr<typesetter::ResultFormatWrapper> m_objFormatter;
  std::shared_ptr<LISScreenConfigData> m_objConfigData;
  std::shared_ptr<strongbox::IStrongbox> m_objStrongbox;
  std::unique_ptr<LISScreenTestData> m_objTestData;
  std::unique_ptr<platform::TextServer> m_objString;
};

}  // namespace hostpanel
