/*
 * Checks the helpers shared by the storage code: case-folding text comparison, number and date
 * format settings, day-number date arithmetic, and text conversions for floats, currency and
 * integers. Most tests run tables of inputs against expected results. Each table pairs accepted
 * forms with rejected ones, so the exact borders of each parser are fixed. Error cases are checked
 * for the ErsStorageError message text as well as the exception type.
 */
#include "storage/rsSysUtils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

// Only A–Z and a–z are folded. When one name is a prefix of the other, the shorter one sorts
// first, and the empty string sorts before any text.
TEST(CompareTextTest, FoldsOnlyAsciiLettersAndPutsPrefixFirst) {
  struct Case { const char* a; const char* b; int sign; } cases[] = {
      {"alpha", "ALPHA", 0}, {"A", "b", -1}, {"b", "_x", -1},  // "_" lies above the capitals
      {"9", "a", -1},        {"ab", "abc", -1}, {"", "a", -1},
      {"\xe4", "z", 1},      {"\xe4", "\xc4", 1},  // bytes above 0x7F stay as they are
  };
  for (const Case& c : cases) {
    const int result = CompareText(c.a, c.b);
    // CompareText may return any magnitude, so only its sign is compared.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " / " << c.b;
    // Swapping the arguments must flip the sign, which keeps the ordering consistent.
    EXPECT_EQ((CompareText(c.b, c.a) > 0) - (CompareText(c.b, c.a) < 0), -c.sign);
  }
}

TEST(FormatSettingsTest, ComeFromTheCLocaleUnlessSet) {
  // Forcing the C locale makes the values read from the locale predictable.
  std::setlocale(LC_ALL, "C");
  const TrsFormatSettings locale = RSLocaleFormatSettings();
  EXPECT_EQ(locale.DecimalSeparator, '.');
  EXPECT_EQ(locale.ShortDateFormat, "%m/%d/%y");
  EXPECT_EQ(locale.LongTimeFormat, "%H:%M:%S");

  RSSetFormatSettings(TrsFormatSettings{',', "%d.%m.%Y", "%H:%M"});
  EXPECT_EQ(RSCurrentFormatSettings().DecimalSeparator, ',');
  EXPECT_EQ(RSCurrentFormatSettings().ShortDateFormat, "%d.%m.%Y");
  // Passing nullopt drops the override, and the current settings come from the locale again.
  RSSetFormatSettings(std::nullopt);
  EXPECT_EQ(RSCurrentFormatSettings().DecimalSeparator, '.');
}

TEST(DateTest, DayNumbersAndTheSignOfEarlierDays) {
  // Day 0 is 30 December 1899, so 1 January 1900 is two days later.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2024, 1, 5), 45296);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
  // For days before day 0, the time is added away from zero: day -1 plus a quarter day gives
  // -1.25, not -0.75.
  EXPECT_EQ(ComposeDateTime(-1, 0.25), -1.25);

  const TrsDateTimeParts before = DecodeDateTime(-1.25);  // 29 December 1899, 06:00
  EXPECT_EQ(before.Year, 1899);
  EXPECT_EQ(before.Day, 29);
  EXPECT_EQ(before.Hour, 6);

  const double value = ComposeDateTime(EncodeDate(2024, 2, 29), EncodeTime(13, 4, 9, 7));
  const TrsDateTimeParts p = DecodeDateTime(value);
  EXPECT_EQ(p.Year, 2024);
  EXPECT_EQ(p.Month, 2);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 13);
  EXPECT_EQ(p.Minute, 4);
  EXPECT_EQ(p.Second, 9);
  EXPECT_EQ(p.MilliSecond, 7);
  EXPECT_EQ(p.DayOfWeek, 4);  // a Thursday
  // 31 days of January plus 29 of February.
  EXPECT_EQ(p.DayOfYear, 59);

  // A time that rounds up to midnight belongs to the next day; a value out of the calendar's
  // range still decodes.
  EXPECT_EQ(DecodeDateTime(45296.9999999999).Day, 6);
  // Values past either end of the calendar decode as the nearest limit year, and NaN decodes as
  // day 0.
  EXPECT_EQ(DecodeDateTime(1e300).Year, 9999);
  EXPECT_EQ(DecodeDateTime(-1e300).Year, 1);
  EXPECT_EQ(DecodeDateTime(std::nan("")).Year, 1899);
}

TEST(DateTest, ImpossibleDatesAndTimesRaise) {
  // The cases cover 29 February in a non-leap year, month 13, years 0 and 10000, 31 April and day
  // 0.
  struct Case { int y, m, d; } dates[] = {{2023, 2, 29}, {2024, 13, 5}, {0, 1, 1}, {10000, 1, 1},
                                          {2024, 4, 31}, {2024, 1, 0}};
  for (const Case& c : dates) {
    try {
      EncodeDate(c.y, c.m, c.d);
      ADD_FAILURE() << c.y << "-" << c.m << "-" << c.d;
    } catch (const ErsStorageError& e) {
      EXPECT_STREQ(e.what(), "Invalid argument to date encode");
    }
  }
  // Hours must be below 24, minutes and seconds below 60, and milliseconds below 1000.
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), ErsStorageError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), ErsStorageError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), ErsStorageError);
  try {
    EncodeTime(0, 0, 60, 0);
    ADD_FAILURE();
  } catch (const ErsStorageError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to time encode");
  }
}

TEST(DateTest, LocalFormWritesAndReadsTheUsersFormats) {
  const TrsFormatSettings german{',', "%d.%m.%Y", "%H:%M:%S"};
  const double date = EncodeDate(2024, 1, 5);
  const double withTime = ComposeDateTime(date, EncodeTime(13, 4, 9, 500));
  // The 500 ms are dropped from the text because the format has no field for them.
  EXPECT_EQ(RSDateTimeToLocalStr(withTime, german), "05.01.2024 13:04:09");
  EXPECT_EQ(RSDateTimeToLocalStr(ComposeDateTime(date, EncodeTime(0, 0, 0, 500)), german),
            "05.01.2024");  // milliseconds alone write no time

  double value = 0;
  ASSERT_TRUE(RSTryLocalStrToDateTime("05.01.2024 13:04:09", german, value));
  // Reading back gives 0 ms, so the value only nearly equals the one written with 500 ms.
  EXPECT_DOUBLE_EQ(value, ComposeDateTime(date, EncodeTime(13, 4, 9, 0)));
  ASSERT_TRUE(RSTryLocalStrToDateTime("05.01.2024", german, value));
  EXPECT_EQ(value, date);
  // Rejected: a day that does not exist, hour 25, text after the date, empty input, and a year
  // alone.
  for (const char* bad : {"31.02.2024", "05.01.2024 25:00:00", "05.01.2024 x", "", "2024"}) {
    EXPECT_FALSE(RSTryLocalStrToDateTime(bad, german, value)) << bad;
  }
}

TEST(FloatTextTest, GeneralFormWithFifteenDigits) {
  struct Case { double value; char separator; const char* text; } cases[] = {
      {152, '.', "152"},
      {3, '.', "3"},
      {0.001, '.', "0.001"},
      {0.0001, '.', "0.0001"},
      {0.00001, '.', "1E-005"},
      {1e20, '.', "1E020"},
      {1.5e20, '.', "1.5E020"},
      {1e15, '.', "1E015"},
      {999999999999999, '.', "999999999999999"},
      {123456789012345678.0, '.', "1.23456789012346E017"},
      {1.0 / 3, '.', "0.333333333333333"},
      {99999999999999.99, '.', "100000000000000"},  // rounding carries into a new digit
      {-2.5, '.', "-2.5"},
      {1.5, ',', "1,5"},
      {0, '.', "0"},
      {-0.0, '.', "0"},
      {1e-300, '.', "1E-300"},
      {std::numeric_limits<double>::max(), '.', "1.79769313486232E308"},
      {std::numeric_limits<double>::infinity(), '.', "INF"},
      {-std::numeric_limits<double>::infinity(), '.', "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), '.', "NAN"},
      {-std::numeric_limits<double>::quiet_NaN(), '.', "-NAN"},
  };
  // Up to 15 significant digits are kept. Exponent form starts at 1E-005 and at 16 digits, with a
  // sign only for negative exponents and three exponent digits. Negative zero prints as 0, and
  // infinities and NaN are spelled out with their sign.
  for (const Case& c : cases) EXPECT_EQ(RSFloatToGeneralStr(c.value, c.separator), c.text);
}

TEST(CurrencyTextTest, WritesAndReadsTenThousandths) {
  // Values count ten-thousandths: 125000 gives 12.5, trailing zeros are dropped, and a whole
  // number has no separator.
  EXPECT_EQ(RSCurrToStr(125000, '.'), "12.5");
  EXPECT_EQ(RSCurrToStr(1000000, '.'), "100");
  EXPECT_EQ(RSCurrToStr(-1, ','), "-0,0001");
  EXPECT_EQ(RSCurrToStr(INT64_MIN, '.'), "-922337203685477.5808");

  // Digits past the fourth decimal are rounded: "-0.00005" gives -1 and "0.00004" gives 0. The
  // separator may start or end the number, and a + sign is allowed. Overflow, a different
  // separator, spaces and exponents are refused.
  struct Case { const char* text; bool ok; int64_t value; } cases[] = {
      {"12.5", true, 125000},       {"100", true, 1000000},      {"-0.00005", true, -1},
      {"0.00004", true, 0},         {"+.5", true, 5000},         {"5.", true, 50000},
      {"922337203685477.5807", true, INT64_MAX},
      {"-922337203685477.5808", true, INT64_MIN},
      {"922337203685477.5808", false, 0}, {"99999999999999999999", false, 0},
      {"12,5", false, 0},           {"", false, 0},              {".", false, 0},
      {"1.2.3", false, 0},          {" 1", false, 0},            {"1e5", false, 0},
  };
  for (const Case& c : cases) {
    int64_t value = 0;
    EXPECT_EQ(RSTryStrToCurr(c.text, '.', value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(IntegerTextTest, DecimalDigitsWithinRange) {
  int32_t small = 0;
  int64_t large = 0;
  EXPECT_TRUE(RSTryStrToInt("+7", small));
  EXPECT_EQ(small, 7);
  EXPECT_TRUE(RSTryStrToInt("-2147483648", small));
  EXPECT_EQ(small, INT32_MIN);
  // Only an optional sign and decimal digits are allowed: no spaces, hex prefix or fraction, and
  // no value past INT32_MAX.
  for (const char* bad : {"2147483648", "", "-", "1 ", " 1", "0x10", "1.0"}) {
    EXPECT_FALSE(RSTryStrToInt(bad, small)) << bad;
  }
  EXPECT_TRUE(RSTryStrToInt64("-9223372036854775808", large));
  EXPECT_EQ(large, INT64_MIN);
  EXPECT_FALSE(RSTryStrToInt64("9223372036854775808", large));
}

}  // namespace
