#include "database/utility.h"

#include <QHash>

#include "database/datamembercatalogue.h"
#include "platform/core/error.h"

namespace strongbox {

const QString& Utility::librarySource() {
  static const QString source = QStringLiteral("Strongbox");
  return source;
}

QString Utility::GetDataMemberName(int32_t member) {
  // Asked on every move and fetch: the names are made once.
  static const QHash<int32_t, QString> names = [] {
    QHash<int32_t, QString> byMember;
    for (const DataMemberDefinition& definition : DataMemberCatalogue::all())
      byMember.insert(definition.member, QString::fromLatin1(definition.keyName));
    return byMember;
  }();
  const auto it = names.constFind(member);
  if (it == names.constEnd())
    throw platform::Error::runtime(platform::RuntimeError::ItemNotFound, librarySource())
        .addTrail(QStringLiteral("Utility"), QStringLiteral("GetDataMemberName"));
  return *it;
}

}  // namespace strongbox
