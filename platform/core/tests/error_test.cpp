/*
 * Checks Error numbers and sources: object errors as negative 32-bit values, source trails joined
 * with bars, and runtime errors with their usual descriptions.
 */
#include "platform/core/error.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Error, ObjectErrorsAreNegativeSigned32Bit) {
  // -2147221504 is 0x80040000 read as a signed 32-bit number; adding the offset 0x7E38 gives
  // 0x80047E38, which is -2147189192.
  EXPECT_EQ(kObjectErrorBase, -2147221504);
  EXPECT_EQ(objectError(0x80047E38u), -2147189192);
  EXPECT_EQ(objectErrorOffset(0x7E38), objectError(0x80047E38u));
  EXPECT_TRUE(isObjectError(objectError(0x80047BE0u)));
  EXPECT_FALSE(isObjectError(RuntimeError::Overflow));
}

TEST(Error, TrailsGrowFromTheInnermostFailureOutwards) {
  Error error(RuntimeError::Overflow, QStringLiteral("Inner"), QStringLiteral("Overflow"));
  error.addTrail("CollectionRS", "Item").addDatabaseTrail("Strongbox", "IStrongbox_Fetch", "no such column: X");
  // Each step appends to the right of the source: "Class::Proc" after a bar, and a database step
  // also adds "(ADOError)-" and its message.
  EXPECT_EQ(error.source(), "Inner|CollectionRS::Item|Strongbox::IStrongbox_Fetch(ADOError)-no such column: X");
  error.addSpacedTrail("LISScreenAutoSend", "Init");
  EXPECT_TRUE(error.source().endsWith(" | LISScreenAutoSend::Init"));
  EXPECT_EQ(error.number(), RuntimeError::Overflow);
  EXPECT_EQ(error.description(), "Overflow");
}

TEST(Error, ClassFirstSourceOfEventDrivenLibraries) {
  EXPECT_EQ(classFirstSource("Main", "ProcessResult", "|Strongbox::IStrongbox_Update"),
            "Main|ProcessResult||Strongbox::IStrongbox_Update");
}

TEST(Error, RuntimeErrorsCarryTheirUsualDescription) {
  EXPECT_EQ(Error::runtime(RuntimeError::DivisionByZero).description(), "Division by zero");
  EXPECT_EQ(Error::runtime(RuntimeError::InvalidUseOfNull).description(), "Invalid use of Null");
  EXPECT_EQ(Error::runtime(RuntimeError::KeyAlreadyAssociated).number(), 457);
}
