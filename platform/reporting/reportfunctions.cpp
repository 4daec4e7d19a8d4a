/*
 * Keeps one named object's functions in a table keyed by lower-case name; call checks the argument
 * count against the entry's range and pads the list to the maximum with invalid QVariants before
 * calling it.
 */
#include "platform/reporting/reportfunctions.h"

#include "platform/core/error.h"
#include "platform/reporting/kiterrors.h"

namespace reporting {

ReportFunctions& ReportFunctions::add(const QString& name, int minimumArguments, int maximumArguments, Function function) {
  // A second add under the same name in any case replaces the first; the given spelling is kept
  // for messages and names().
  m_functions.insert(name.toLower(), Entry{name, minimumArguments, maximumArguments, std::move(function)});
  return *this;
}

QVariant ReportFunctions::call(const QString& name, const QVariantList& arguments) const {
  const auto found = m_functions.constFind(name.toLower());
  if (found == m_functions.constEnd())
    throw platform::Error(KitError::NotSupported, m_objectName,
                          QStringLiteral("Object doesn't support this property or method: %1.%2").arg(m_objectName, name));
  // With a range of 1 to 3, both zero and four arguments throw.
  if (arguments.size() < found->minimum || arguments.size() > found->maximum)
    throw platform::Error(KitError::NotSupported, m_objectName,
                          QStringLiteral("Wrong number of arguments: %1.%2 takes %3 to %4, not %5")
                              .arg(m_objectName, found->name)
                              .arg(found->minimum)
                              .arg(found->maximum)
                              .arg(arguments.size()));
  QVariantList padded = arguments;
  while (padded.size() < found->maximum) padded << QVariant();
  return found->function(padded);
}

QStringList ReportFunctions::names() const {
  QStringList result;
  for (const Entry& entry : m_functions) result << entry.name;
  // QHash order is unspecified, so the list is sorted for a stable result.
  result.sort(Qt::CaseInsensitive);
  return result;
}

}  // namespace reporting
