#pragma once
// A control's name, lot and active flag, looked up by control id in data member 33. Created directly by
// the host; the creation opens the member and fails when the database cannot be read.
#include "collaborators/worklist/lookupcollab.h"

namespace collaborators {

class CtlDataCollab : public LookUpCollab {
 public:
  CtlDataCollab();

  const QString& CtlName() const { return m_CtlName; }
  void setCtlName(const QString& value) { m_CtlName = value; }
  const QString& CtlLot() const { return m_CtlLot; }
  void setCtlLot(const QString& value) { m_CtlLot = value; }
  bool CtlActive() const { return m_CtlActive; }
  void setCtlActive(bool value) { m_CtlActive = value; }

 private:
  QString m_CtlName;
  QString m_CtlLot;
  bool m_CtlActive = false;
};

}  // namespace collaborators
