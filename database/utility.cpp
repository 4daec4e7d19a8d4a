/*
 * Maps data member numbers to their key names and names the source that this library's own errors
 * start from. The name table is built once from the member catalogue and indexed by number. Any
 * number without a name raises ItemNotFound.
 */
#include "database/utility.h"

#include <vector>

#include "database/datamembercatalogue.h"
#include "platform/core/error.h"

namespace strongbox {

const QString& Utility::librarySource() {
  static const QString source = QStringLiteral("Strongbox");
  return source;
}

const QString& Utility::GetDataMemberName(int32_t member) {
  // Asked on every move and fetch: the names are made once, and found by number.
  static const std::vector<QString> names = [] {
    std::vector<QString> byMember;
    for (const DataMemberDefinition& definition : DataMemberCatalogue::all()) {
      const auto number = static_cast<size_t>(definition.member);
      if (byMember.size() <= number) byMember.resize(number + 1);
      byMember[number] = QString::fromLatin1(definition.keyName);
    }
    return byMember;
  }();
  // A negative number, a number past the table or an empty slot all raise the same error, with
  // this step added to the trail.
  if (member < 0 || static_cast<size_t>(member) >= names.size() || names[static_cast<size_t>(member)].isEmpty())
    throw platform::Error::runtime(platform::RuntimeError::ItemNotFound, librarySource())
        .addTrail(QStringLiteral("Utility"), QStringLiteral("GetDataMemberName"));
  return names[static_cast<size_t>(member)];
}

}  // namespace strongbox
