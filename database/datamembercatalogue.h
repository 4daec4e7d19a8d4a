#pragma once
// What each data member is: its key name, its SELECT text and the cursor and lock it opens with,
// and the rule by which a caller's filter joins that text.
#include "database/datamembers.h"

#include <QString>
#include <optional>
#include <vector>

namespace strongbox {

struct DataMemberDefinition {
  enumDataMembers member;
  const char* keyName;
  const char* sqlText;
  int cursorType;  // the recordset cursor numbers callers know: keyset 1, static 3
  int lockType;    // read-only 1, pessimistic 2, optimistic 3, batch optimistic 4
};

class DataMemberCatalogue {
 public:
  static std::optional<DataMemberDefinition> find(int32_t member);
  static const std::vector<DataMemberDefinition>& all();
  // The member's text with the filter appended: after a blank when it starts with ORDER, after
  // " AND " when the text already has a WHERE, else after " WHERE ". The filter goes in unchanged.
  static QString joinFilter(const QString& sqlText, const QString& where);
  // The same, told whether the text has a WHERE (hasWhere; for a caller that keeps the text and asks often).
  static QString joinFilter(const QString& sqlText, bool textHasWhere, const QString& where);
  static bool hasWhere(const QString& sqlText);
  // The sample type that a new row of a sample-link member takes (1 to 4), 0 for other members.
  static int16_t sampleTypeOf(int32_t member);
};

}  // namespace strongbox
