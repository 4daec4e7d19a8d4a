#pragma once
// Stored ratio results with their definition's name and active mark (data member 117, exactly ten
// columns, bound through a table of ten slots). Nothing is written back.
#include "collaborators/review/reviewcollab.h"

#include <cstdint>

namespace collaborators {

class RatioResultsCollab : public ReviewCollab {
 public:
  RatioResultsCollab();

  int32_t Test1ResId() const { return m_Test1ResId; }
  void setTest1ResId(int32_t value) { m_Test1ResId = value; }
  int32_t Test2ResId() const { return m_Test2ResId; }
  void setTest2ResId(int32_t value) { m_Test2ResId = value; }
  int16_t ResultStatus() const { return m_ResultStatus; }
  void setResultStatus(int16_t value) { m_ResultStatus = value; }
  const QString& RatioTestName() const { return m_RatioTestName; }
  void setRatioTestName(const QString& value) { m_RatioTestName = value; }
  bool RatioActive() const { return m_RatioActive; }
  void setRatioActive(bool value) { m_RatioActive = value; }

  // Takes trusted condition text only, written by the calling code (it may name any column of the
  // member and end in an ORDER BY), never a user's typing; the empty text lists every ratio result.
  bool FetchRecords(const QString& sWhere);
  void SetupRatioResultsCollab();
  // Takes trusted condition text only (one comparison built by the caller).
  using RowNavigation<DynamicBaseCollab>::Find;

 private:
  int32_t m_Test1ResId = 0;
  int32_t m_Test2ResId = 0;
  int16_t m_ResultStatus = 0;
  QString m_RatioTestName;
  bool m_RatioActive = false;
};

}  // namespace collaborators
