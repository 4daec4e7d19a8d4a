/*
 * Fixes the conversions of VariantConvert. Doubles are rounded to byte, 16-bit integer and 32-bit
 * long whole numbers, with halves going to even and Overflow raised outside each range. An Empty
 * variant and a Null variant are kept apart, and numbers, booleans and text are read and written
 * without any locale. Failures are checked through caughtErrorNumber, which gives 0 when the call
 * raises nothing.
 */
#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/variantconvert.h"

#include <gtest/gtest.h>

#include <limits>

using namespace platform;

using platform::testing::caughtErrorNumber;

TEST(VariantConvert, IntegerConversionRoundsHalvesToEven) {
  const struct {
    double in;
    int32_t out;
  } cases[] = {{12.5, 12}, {13.5, 14}, {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2},
               {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {32767.5, 32768}, {-32768.5, -32768}};
  for (const auto& c : cases) EXPECT_EQ(VariantConvert::roundToLong(c.in), c.out) << c.in;
}

TEST(VariantConvert, OverflowPerWidth) {
  const struct {
    const char* name;
    std::function<void()> call;
    int32_t error;
  } cases[] = {
      {"byte 255.5 rounds to 256", [] { VariantConvert::roundToByte(255.5); }, RuntimeError::Overflow},
      {"byte 254.5 rounds to 254", [] { EXPECT_EQ(VariantConvert::roundToByte(254.5), 254); }, 0},
      {"byte -0.5 rounds to 0", [] { EXPECT_EQ(VariantConvert::roundToByte(-0.5), 0); }, 0},
      {"byte -0.51", [] { VariantConvert::roundToByte(-0.51); }, RuntimeError::Overflow},
      {"integer 32767.5", [] { VariantConvert::roundToInteger(32767.5); }, RuntimeError::Overflow},
      {"integer -32768.5", [] { EXPECT_EQ(VariantConvert::roundToInteger(-32768.5), -32768); }, 0},
      {"integer -32768.51", [] { VariantConvert::roundToInteger(-32768.51); }, RuntimeError::Overflow},
      {"long 2147483647.5", [] { VariantConvert::roundToLong(2147483647.5); }, RuntimeError::Overflow},
      {"long -2147483648.5", [] { EXPECT_EQ(VariantConvert::roundToLong(-2147483648.5), INT32_MIN); }, 0},
      {"long infinity", [] { VariantConvert::roundToLong(std::numeric_limits<double>::infinity()); },
       RuntimeError::Overflow},
      {"long NaN", [] { VariantConvert::roundToLong(std::numeric_limits<double>::quiet_NaN()); },
       RuntimeError::Overflow},
      // Whole numbers take a shorter road than fractions: their edges are the same.
      {"byte 255", [] { EXPECT_EQ(VariantConvert::roundToByte(255.0), 255); }, 0},
      {"byte 256", [] { VariantConvert::roundToByte(256.0); }, RuntimeError::Overflow},
      {"byte -1", [] { VariantConvert::roundToByte(-1.0); }, RuntimeError::Overflow},
      {"byte -0", [] { EXPECT_EQ(VariantConvert::roundToByte(-0.0), 0); }, 0},
      {"integer 32767", [] { EXPECT_EQ(VariantConvert::roundToInteger(32767.0), 32767); }, 0},
      {"integer -32768", [] { EXPECT_EQ(VariantConvert::roundToInteger(-32768.0), -32768); }, 0},
      {"integer 32768", [] { VariantConvert::roundToInteger(32768.0); }, RuntimeError::Overflow},
      {"integer -32769", [] { VariantConvert::roundToInteger(-32769.0); }, RuntimeError::Overflow},
      {"long 2147483647", [] { EXPECT_EQ(VariantConvert::roundToLong(2147483647.0), INT32_MAX); }, 0},
      {"long -2147483648", [] { EXPECT_EQ(VariantConvert::roundToLong(-2147483648.0), INT32_MIN); }, 0},
      {"long 2147483648", [] { VariantConvert::roundToLong(2147483648.0); }, RuntimeError::Overflow},
      {"long 1e300", [] { VariantConvert::roundToLong(1e300); }, RuntimeError::Overflow},
      {"long -infinity", [] { VariantConvert::roundToLong(-std::numeric_limits<double>::infinity()); },
       RuntimeError::Overflow},
  };
  // Each call either checks its own result inside and expects error 0, or expects the error it
  // must raise.
  for (const auto& c : cases) EXPECT_EQ(caughtErrorNumber(c.call), c.error) << c.name;
}

TEST(VariantConvert, NullAndEmptyAreKeptApart) {
  // Empty converts to 0 and to an empty text, while Null raises Invalid use of null in every
  // conversion. A variant holding a null QString counts as neither.
  const QVariant empty;
  const QVariant null = VariantConvert::null();
  EXPECT_TRUE(VariantConvert::isEmpty(empty));
  EXPECT_FALSE(VariantConvert::isNull(empty));
  EXPECT_TRUE(VariantConvert::isNull(null));
  EXPECT_FALSE(VariantConvert::isEmpty(null));
  EXPECT_FALSE(VariantConvert::isNull(QVariant(QString())));
  EXPECT_EQ(VariantConvert::toLong(empty), 0);
  EXPECT_EQ(VariantConvert::toText(empty), "");
  EXPECT_EQ(caughtErrorNumber([&] { VariantConvert::toLong(null); }), RuntimeError::InvalidUseOfNull);
  EXPECT_EQ(caughtErrorNumber([&] { VariantConvert::toText(null); }), RuntimeError::InvalidUseOfNull);
  EXPECT_EQ(caughtErrorNumber([&] { VariantConvert::toBoolean(null); }), RuntimeError::InvalidUseOfNull);
}

TEST(VariantConvert, TextAndNumbersWithoutLocale) {
  // Surrounding spaces are trimmed, but only a point is taken as decimal sign, so "1,25" is a Type
  // mismatch. "2.5" as a long rounds to the even 2.
  EXPECT_EQ(VariantConvert::toDouble(QVariant(QStringLiteral(" 1.25 "))), 1.25);
  EXPECT_EQ(VariantConvert::toLong(QVariant(QStringLiteral("2.5"))), 2);
  EXPECT_EQ(caughtErrorNumber([] { VariantConvert::toDouble(QVariant(QStringLiteral("1,25"))); }), RuntimeError::TypeMismatch);
  EXPECT_EQ(caughtErrorNumber([] { VariantConvert::toDouble(QVariant(QStringLiteral("abc"))); }), RuntimeError::TypeMismatch);
  // Numbers are written to at most 15 significant digits, so 0.1 + 0.2 reads "0.3" and not its
  // full binary form. 1e16 needs 17 digits and is written in exponent form.
  EXPECT_EQ(VariantConvert::numberToText(0.1 + 0.2), "0.3");
  EXPECT_EQ(VariantConvert::numberToText(-12.5), "-12.5");
  EXPECT_EQ(VariantConvert::numberToText(1e16), "1E+16");
  EXPECT_EQ(VariantConvert::numberToText(0), "0");
  EXPECT_EQ(VariantConvert::toText(QVariant(true)), "True");
  // True converts to -1, and -1 converts back to true. Text "False" reads as false.
  EXPECT_EQ(VariantConvert::toDouble(QVariant(true)), -1.0);
  EXPECT_TRUE(VariantConvert::toBoolean(QVariant(-1)));
  EXPECT_FALSE(VariantConvert::toBoolean(QVariant(QStringLiteral("False"))));
}
