#pragma once
// The four labels of a kit as the label printer writes them (LabelEncoder), and a kit collaborator fed with
// them as the host's kit screen feeds it, for the tests that enter a kit from its labels.
#include "kits/kitcollaborator.h"
#include "kits/tests/labelencoder.h"

#include <gtest/gtest.h>

namespace reagentry::testing {

// A label number: the mantissa and the code that places its decimal point.
struct LabelNumber {
  int mantissa;
  int code;
};

// What four labels say about a kit. The defaults describe a four-parameter curve with CP1 50000,
// CP2 100, CP3 10 and CP4 1, and adjustor doses 10 and 20.
struct KitLabels {
  int testId = 1;
  int kitLot = 103;
  int adjustorLot = 44;
  LabelNumber low{100, 1};
  LabelNumber high{200, 1};
  int year = 2027, month = 6, day = 30;
  int testLot = 12, reagentLot = 34;
  LabelNumber cp1{500, 4};
  LabelNumber cp2{100, 2};
  LabelNumber cp3{100, 1};
  LabelNumber cp4{100, 0};
};

// The labels of a TSH lot carrying the demo TSH kit's curve (CP1 1200, CP2 2400000, CP3 18.5, CP4 1.12) and
// adjustors of 0.50 and 7.00 mIU/L, whose gold counts are 42511 and 605467.
inline KitLabels tshLabels(int testId, int kitLot, int testLot, int reagentLot) {
  KitLabels labels;
  labels.testId = testId;
  labels.kitLot = kitLot;
  labels.testLot = testLot;
  labels.reagentLot = reagentLot;
  labels.low = {50, 0};
  labels.high = {700, 0};
  labels.cp1 = {1200, 2};
  labels.cp2 = {2400, 5};
  labels.cp3 = {185, 1};
  labels.cp4 = {112, 0};
  return labels;
}

inline QString adjustorLabel(const KitLabels& k) {
  return LabelEncoder::label(1,
                             {{10, 6, k.testId % 64}, {16, 10, k.kitLot}, {26, 10, k.adjustorLot},
                              {36, 14, k.low.mantissa}, {50, 5, k.low.code}, {55, 14, k.high.mantissa},
                              {69, 5, k.high.code}, {74, 2, k.testId / 64}},
                             15);
}

inline QString kitLabel(const KitLabels& k) {
  return LabelEncoder::label(3,
                             {{10, 6, k.testId % 64}, {20, 4, k.month}, {24, 5, k.day}, {29, 2, k.testId / 64},
                              {34, 12, k.year}, {46, 7, k.testLot}, {53, 7, k.reagentLot}},
                             12);
}

inline QString curveLabel(int kind, int part, LabelNumber first, LabelNumber second) {
  return LabelEncoder::label(
      kind, {{10, 14, first.mantissa}, {24, 5, part}, {36, 5, first.code}, {41, 5, second.code}, {46, 14, second.mantissa}},
      12);
}

inline void decode(KitCollaborator& kits, const KitLabels& k) {
  ASSERT_EQ(kits.DecodeBar(adjustorLabel(k), 0), KCC_OK);
  ASSERT_EQ(kits.DecodeBar(kitLabel(k), 1), KCC_OK);
  ASSERT_EQ(kits.DecodeBar(curveLabel(4, k.kitLot / 32, k.cp1, k.cp3), 2), KCC_OK);
  ASSERT_EQ(kits.DecodeBar(curveLabel(5, k.kitLot % 32, k.cp2, k.cp4), 3), KCC_OK);
}

}  // namespace reagentry::testing
