#pragma once
// What a recordset tells the objects that show its current row (the bindings of bound records).
// Calls come synchronously from inside the recordset operation that caused them.
#include <vector>

namespace platform::db {

class Recordset;

class IRecordsetListener {
 public:
  virtual ~IRecordsetListener() = default;
  // The current row is another one, or was saved, re-read or dropped: show it (anything pending is gone).
  virtual void recordsetRowChanged(Recordset& recordset) = 0;
  // The recordset itself gave some columns of the current row a value (the key of a new row).
  virtual void recordsetFieldsChanged(Recordset& recordset, const std::vector<int>& columns) = 0;
  // The current row is about to be saved or left: hand in the changes held back until now.
  virtual void recordsetWillLeaveRow(Recordset& recordset) = 0;
};

}  // namespace platform::db
