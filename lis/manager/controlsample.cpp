/*
 * Builds the ControlSample record over the data member "CLSAndSamples" and binds its six fields to
 * keys from both the Sam_ and CLS_ groups of one joined row.
 */
#include "lis/manager/controlsample.h"

#include "platform/db/bindingcollection.h"

namespace hostlink {

ControlSample::ControlSample() : LISRecord(QStringLiteral("CLSAndSamples"), QStringLiteral("ControlSample")) {}

// SampleID and ControlSampleID are bound like the rest, even though their setters skip setMarked.
void ControlSample::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_CreatedBy, QStringLiteral("CreatedBy"), QStringLiteral("Sam_CreatedBy"));
  b.Add(&m_AccNum, QStringLiteral("AccNum"), QStringLiteral("Sam_AccessionNum"));
  b.Add(&m_ControlsID, QStringLiteral("ControlsID"), QStringLiteral("CLS_ControlsID"));
  b.Add(&m_LevelNum, QStringLiteral("LevelNum"), QStringLiteral("CLS_LevelNum"));
  b.Add(&m_SampleID, QStringLiteral("SampleID"), QStringLiteral("Sam_ID"));
  b.Add(&m_ControlSampleID, QStringLiteral("ControlSampleID"), QStringLiteral("CLS_ID"));
}

}  // namespace hostlink
