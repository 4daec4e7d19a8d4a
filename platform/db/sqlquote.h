#pragma once
// The one way outside values go into SQL text. A text always passes text(): it comes back between
// single quotes with every quote inside doubled, so whatever it holds stays data. Where a statement
// can take parameters, binding them is better still.
#include <QString>

namespace platform::db {

class SqlQuote {
 public:
  // 'O''Brien' for O'Brien.
  static QString text(const QString& value);
  // "Res_ID" for Res_ID: a table or column name of the schema, with every double quote doubled.
  static QString name(const QString& name);
  // #yyyy-mm-dd hh:nn:ss#, the date form our own code writes into conditions.
  static QString date(double dayCount);
};

}  // namespace platform::db
