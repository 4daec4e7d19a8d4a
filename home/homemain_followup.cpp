// Follow-up samples: the repeated qualitative test of a finished patient sample asks for a linked
// follow-up sample when its single measured result is flagged or its measured results show no majority
// yet.
#include "home/homemain.h"

#include "home/owedsamplesteps.h"

namespace frontdesk {

using namespace strongbox;

namespace {
constexpr int32_t kRepeatedTest = 46;
constexpr uint8_t kCreatedAsFollowup = 3;
}  // namespace

std::vector<int32_t> HomeMain::doOwedSampleSteps(const std::vector<int32_t>& samples) {
  std::vector<int32_t> done;
  guard("OwedSampleSteps", [&] {
    OwedSampleSteps::Host host;
    host.followup = [this](int32_t sampleId) { FollowupSampleProcessing(sampleId); };
    // Its rows together or none: a stop among them leaves the step to be done whole again.
    host.ratio = [this](int32_t sampleId) {
      m_objReckoner->runAsOneUnit(QStringLiteral("ProcessRatioTests"), [&] { m_objReckoner->ProcessRatioTests(sampleId); });
    };
    host.failures = [this] { return handlingFailures(); };
    done = OwedSampleSteps::settle(*m_objStrongbox->GetDBConnection(), samples, host);
  });
  return done;
}

int HomeMain::DoOwedSampleSteps() {
  std::vector<int32_t> done;
  guard("DoOwedSampleSteps", [&] { done = doOwedSampleSteps(OwedSampleSteps::owed(*m_objStrongbox->GetDBConnection())); });
  return static_cast<int>(done.size());
}

void HomeMain::FollowupSampleProcessing(int32_t lSampleID) {
  guard("FollowupSampleProcessing", [&] {
    if (!m_objStrongbox->Fetch(QStringLiteral("Sam_ID = ? Order by Tests_ID"), {lSampleID}, REPETITIVE_TEST_RESULTS))
      return;
    if (m_repetitive->LinkToSampleID() > 0) return;
    if (m_repetitive->AccessionNumber().startsWith(QLatin1Char('%'))) return;
    std::vector<std::pair<int32_t, int32_t>> results;
    int16_t repeatTests = 0;
    while (!m_objStrongbox->IsEOF(REPETITIVE_TEST_RESULTS)) {
      // A result never measured (its run stopped before the analyser read it) has no flag to count: it
      // keeps the row's "no flag yet", which is no outcome of the test.
      if (m_repetitive->TestID() == kRepeatedTest && m_repetitive->ResultStatus() != globals::STATUS_INTERRUPTED) {
        for (const auto& [resultId, flag] : results)
          if (resultId == m_repetitive->ResultID())
            throw platform::Error::runtime(platform::RuntimeError::KeyAlreadyAssociated, QStringLiteral("Dictionary"));
        results.emplace_back(m_repetitive->ResultID(), m_repetitive->ResultFlag());
        repeatTests = m_repetitive->NumberOfRepeatTests();
      }
      m_objStrongbox->MoveNext(REPETITIVE_TEST_RESULTS);
    }
    if (results.size() == 1) {
      if (results.front().second != 0) CreateFollowupSample(lSampleID);
    } else if (results.size() > 1 && MajorityQualitativeResultNeeded(results, repeatTests)) {
      CreateFollowupSample(lSampleID);
    }
  });
}

bool HomeMain::MajorityQualitativeResultNeeded(const std::vector<std::pair<int32_t, int32_t>>& results,
                                               int16_t nRepeatTests) {
  if (static_cast<int64_t>(results.size()) > nRepeatTests + 1) return false;
  int zeros = 0;
  int ones = 0;
  for (const auto& [resultId, flag] : results) {
    if (flag == 0) ++zeros;
    if (flag == 1) ++ones;
  }
  return ones < nRepeatTests && zeros < nRepeatTests;
}

void HomeMain::CreateFollowupSample(int32_t lSampleID) {
  guard("CreateFollowupSample", [&] {
    if (!m_objStrongbox->Fetch(QStringLiteral("Sam_ID = ?"), {lSampleID}, PS_AND_SAMPLES)) return;
    FollowupPatientSample& row = *m_followup;
    const double dilution = row.ManualDilution();
    const QString accession = row.AccessionNumber();
    const QString lastName = row.LastName();
    const QString firstName = row.FirstName();
    const QString patientId = row.PatientID();
    const int32_t sex = row.Sex();
    const double dob = row.DOB();
    const QString physician = row.Physician();
    const QString comments = row.Comments();
    const QString recordNumber = row.MedicalRecordNumber();
    m_objStrongbox->AddNew(PS_AND_SAMPLES);
    row.setManualDilution(dilution);
    row.setAccessionNumber(accession);
    row.setLastName(lastName);
    row.setFirstName(firstName);
    row.setPatientID(patientId);
    row.setSex(sex);
    row.setDOB(dob);
    row.setPhysician(physician);
    row.setComments(comments);
    row.setMedicalRecordNumber(recordNumber);
    row.setCreatedBy(kCreatedAsFollowup);
    row.setLinkToSampleID(lSampleID);
    try {
      m_objStrongbox->Update(PS_AND_SAMPLES);
    } catch (...) {
      // A row that could not be saved is not left half-made in the member.
      try {
        m_objStrongbox->CancelUpdate(PS_AND_SAMPLES);
      } catch (...) {
      }
      throw;
    }
  });
}

}  // namespace frontdesk
