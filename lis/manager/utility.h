#pragma once
// How the LIS manager reads every field of a record from the LIS.
#include "platform/astm/recorddictionary.h"

#include <QString>
#include <cstdint>

namespace hostlink {

// The item under the key as text without blanks at either end; the empty text when the record
// has no such key (the record is not changed by the look-up).
QString FindDictionaryItem(int32_t lKey, const platform::astm::RecordPtr& dctRecord);

}  // namespace hostlink
