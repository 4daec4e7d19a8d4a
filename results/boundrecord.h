#pragma once
// Result calculation's records are the platform's bound records: typed properties bound by column name
// to one data member of the data object. Errors of Init and of the binding pass on unchanged.
#include "platform/db/boundrecord.h"

namespace reckoner {

using BoundRecord = platform::db::BoundRecord;

}  // namespace reckoner
