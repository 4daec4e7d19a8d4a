#pragma once
// A named object of a report: the fixed set of functions that the report's owner offers to the
// layout's text boxes under one name ("vbCode.SetDateRange()"). Names are found without regard to
// case; a call with a name the table lacks, or with the wrong number of arguments, raises
// "Object doesn't support this property or method" (438).
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>

namespace reporting {

class ReportFunctions {
 public:
  using Function = std::function<QVariant(const QVariantList& arguments)>;

  explicit ReportFunctions(QString objectName) : m_objectName(std::move(objectName)) {}

  // `minimumArguments` to `maximumArguments` arguments; a missing optional argument is an invalid QVariant.
  ReportFunctions& add(const QString& name, int minimumArguments, int maximumArguments, Function function);
  QVariant call(const QString& name, const QVariantList& arguments) const;
  QStringList names() const;
  const QString& objectName() const { return m_objectName; }

 private:
  struct Entry {
    QString name;
    int minimum = 0;
    int maximum = 0;
    Function function;
  };
  QString m_objectName;
  QHash<QString, Entry> m_functions;  // key: lower-case name
};

}  // namespace reporting
