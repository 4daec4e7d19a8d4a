#pragma once
// The four tables that link a sample to its kind (patient, verifier, control level, adjustor), with the
// column naming the sample and the stored query that deletes the rows whose sample is gone. Header-only,
// for the tests of the clean-up and of the schema upgrade.
namespace schema::testing {

struct SampleLinkTable {
  const char* table;
  const char* key;
  const char* orphanQuery;
};

inline constexpr SampleLinkTable kSampleLinkTables[] = {{"PatientSamples", "PS_SamplesID", "qryDeleteOrphanRecsPS"},
                                                        {"VerifierSamples", "VS_SamplesID", "qryDeleteOrphanRecsVS"},
                                                        {"ControlLevelSamples", "CLS_SamplesID", "qryDeleteOrphanRecsCLS"},
                                                        {"AdjustorSamples", "AS_SamplesID", "qryDeleteOrphanRecsAS"}};

}  // namespace schema::testing
