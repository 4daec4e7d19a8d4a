#pragma once
// A queued screen event (1 to 4) with its own copy of the data and the result texts of the moment
// it was queued.
#include <QString>
#include <QVariant>
#include <cstdint>

namespace frontdesk {

struct ResultEvent {
  int32_t EventNumber = 0;
  QVariant EventData;
  QString SampleCup;
  QString Accession;
  QString Result;
  QString TestName;
};

// The answer of UpdateResultList: sample cup, accession, test name, result.
struct typeResultList {
  QString sSampleCup;
  QString sAccession;
  QString sTestName;
  QString sResult;
};

}  // namespace frontdesk
