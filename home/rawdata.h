#pragma once
// The text of one status message, written into a new row of the raw-data table.
// Bound by column name to the data member under the key "RawData".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace frontdesk {

class RawData : public reckoner::BoundRecord {
 public:
  RawData() : BoundRecord(QStringLiteral("RawData")) {}

  const QString& SMessage() const { return m_SMessage; }
  void setSMessage(const QString& value) {
    m_SMessage = value;
    markChanged(QStringLiteral("SMessage"));
  }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  QString m_SMessage;
};

}  // namespace frontdesk
