#pragma once
// A data object of its own, with a result row, its test row and the configuration row on it, for
// the classes that look results up by id without moving what the user's screen shows: the shared
// data object's rows stay where the host put them, and no pending edit of the user's row is written
// by a look-up. Ids go into the filters as bound values.
#include "lis/screen/lisscreenconfigdata.h"
#include "lis/screen/lisscreenresultdata.h"
#include "lis/screen/lisscreentestdata.h"

#include <memory>

namespace platform {
class TextServer;
}

namespace hostpanel {

class ResultLookup {
 public:
  explicit ResultLookup(const std::shared_ptr<const platform::TextServer>& objString);
  ~ResultLookup();
  ResultLookup(const ResultLookup&) = delete;
  ResultLookup& operator=(const ResultLookup&) = delete;

  const std::shared_ptr<strongbox::IStrongbox>& Strongbox() const { return m_objStrongbox; }
  LISScreenResultData& result() { return *m_objResultData; }
  LISScreenTestData& test() { return *m_objTestData; }

  // The result row stands on the result with its sample and kit; false when there is none.
  bool fetchResult(int32_t lResultID);
  // The test row stands on the test's first range row; false when the test has none.
  bool fetchTest(int32_t lTestID);

 private:
  std::shared_ptr<strongbox::IStrongbox> m_objStrongbox;
  std::shared_ptr<LISScreenConfigData> m_objConfigData;
  std::shared_ptr<LISScreenTestData> m_objTestData;
  std::shared_ptr<LISScreenResultData> m_objResultData;
};

}  // namespace hostpanel
