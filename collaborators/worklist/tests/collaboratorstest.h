#pragma once
// The fixture of the collaborator tests: the demo databases with the settings pointed at them, a cup
// counter as in a new process, and helpers that add samples and list what a collaborator shows.
#include "collaborators/worklist/boundcollab.h"
#include "collaborators/worklist/collaboratorglobals.h"
#include "database/tests/strongboxtestdatabase.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace collaborators::testsupport {

class CollaboratorsTest : public ::testing::Test {
 protected:
  CollaboratorsTest() { CollaboratorGlobals::resetSampleCupCounter(); }
  ~CollaboratorsTest() override { CollaboratorGlobals::resetSampleCupCounter(); }

  // A patient sample with its names; answers the sample's id.
  int32_t addPatient(int16_t status, int16_t cup, const QString& accession, const QString& lastName = QString(),
                     const QString& firstName = QString()) {
    const int32_t sampleId = db.addSample(1, status, cup, accession);
    db.execute("UPDATE PatientSamples SET PS_LName = ?, PS_FName = ? WHERE PS_SamplesID = ?", {lastName, firstName, sampleId});
    return sampleId;
  }
  int32_t detailKeyOf(const char* table, const char* keyColumn, const char* linkColumn, int32_t sampleId) {
    return db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(keyColumn, table, linkColumn), {sampleId}).toInt();
  }

  // One property of every row, first to last.
  template <typename Collab>
  static QStringList listed(Collab& collab, const char* property) {
    QStringList values;
    for (bool onRow = collab.MoveFirst(); onRow; onRow = collab.MoveNext())
      values << collab.propertyValue(QString::fromLatin1(property)).toString();
    return values;
  }

  strongbox::testsupport::StrongboxTestDatabase db;
};

}  // namespace collaborators::testsupport
