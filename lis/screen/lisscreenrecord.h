#pragma once
// The LIS screen's bound rows share the LIS manager's record: typed properties bound by column name
// to one data member of a data object. A row moves with the member (every move, fetch or requery
// fills it, unmarked); a setter of a property that is written back marks it, and only marked
// properties reach the row when it is written or left. Init raises the data object's error with
// " | <class>::Init" added (unchanged for a row built without a class name).
#include "lis/manager/lisrecord.h"

namespace hostpanel {

using LISScreenRecord = hostlink::LISRecord;

}  // namespace hostpanel
