#pragma once
// The patient's name of the current patient sample (member 81), for the host's screen.
#include "lis/screen/lisscreenrecord.h"

namespace hostpanel {

class LISScreenPatientData : public LISScreenRecord {
 public:
  LISScreenPatientData()
      : LISScreenRecord(QStringLiteral("PatientSampleData"), QStringLiteral("LISScreenPatientData")) {}

  // "Last, First" of the trimmed parts; the one part alone when the other is empty.
  QString Name() const;
  QString LastName() const { return m_LastName; }
  void setLastName(const QString& v) { m_LastName = v; }
  QString FirstName() const { return m_FirstName; }
  void setFirstName(const QString& v) { m_FirstName = v; }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;
  QString m_LastName;
  QString m_FirstName;
};

}  // namespace hostpanel
