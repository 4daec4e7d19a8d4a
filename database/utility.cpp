#include "database/utility.h"

#include "database/datamembercatalogue.h"
#include "platform/core/error.h"

namespace strongbox {

const QString& Utility::librarySource() {
  static const QString source = QStringLiteral("Strongbox");
  return source;
}

QString Utility::GetDataMemberName(int32_t member) {
  const auto definition = DataMemberCatalogue::find(member);
  if (!definition)
    throw platform::Error::runtime(platform::RuntimeError::ItemNotFound, librarySource())
        .addTrail(QStringLiteral("Utility"), QStringLiteral("GetDataMemberName"));
  return QString::fromLatin1(definition->keyName);
}

}  // namespace strongbox
