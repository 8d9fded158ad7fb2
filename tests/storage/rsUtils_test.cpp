/*
 * Covers the text utilities used by the storage formats: quoting, hex dumps driven by global
 * settings, a fixed XML-style date layout, classifying numeric text and converting it to double,
 * and swapping bytes in 16-bit units. The hex tests show that the global settings apply to one
 * call only and are reset afterwards. The XML date tests separate a wrong layout, which returns
 * false, from an impossible date or time, which throws.
 */
#include "storage/rsUtils.h"

#include <gtest/gtest.h>

#include <cstring>

#include "storage/rsSysUtils.h"

namespace {

// Decodes a zero-terminated hex string through the length-taking parser.
TrsBytes Hex(const char* text) { return HexStrToBinBuf(text, std::strlen(text)); }

TEST(QuoteStrTest, QuotesUnlessEmptyOrAlreadyQuoted) {
  // Empty input stays empty. Text that already starts and ends with a quote, including a single
  // quote character, is returned unchanged; otherwise quotes are added around it and inner quotes
  // are left as they are.
  EXPECT_EQ(RSLQuoteStr(""), "");
  EXPECT_EQ(RSLQuoteStr("abc"), "\"abc\"");
  EXPECT_EQ(RSLQuoteStr("\"x\""), "\"x\"");
  EXPECT_EQ(RSLQuoteStr("\""), "\"");
  EXPECT_EQ(RSLQuoteStr("a\"b"), "\"a\"b\"");
  EXPECT_EQ(RSLQuoteStr("\"a"), "\"\"a\"");
}

TEST(HexStrTest, SettingsGoBackAfterEachCall) {
  const unsigned char bytes[] = {0x00, 0x1F, 0xAB};
  RSHexStrCompact = true;
  EXPECT_EQ(BinBufToHexStr(bytes, 3), "001FAB");
  // The compact flag is cleared by the call itself, so each compact dump needs it set again.
  EXPECT_FALSE(RSHexStrCompact);
  EXPECT_EQ(BinBufToHexStr(bytes, 0), "");

  // The default separator: the first line is full after three bytes (counter 71, then 74,
  // 77, 80 > 77), every further line after 26 (counter from 1).
  RSHexStrLineSeparator = "\r\n";
  RSHexStrStartOffset = 70;
  unsigned char many[40] = {};
  const std::string text = BinBufToHexStr(many, sizeof many);
  EXPECT_EQ(RSHexStrStartOffset, 0);
  // Each byte is written as two digits and a comma, three characters per byte.
  EXPECT_EQ(text.substr(0, 11), "00,00,00,\r\n");
  // A full line after the first holds 26 bytes of 3 characters each.
  EXPECT_EQ(text.find("\r\n", 11), 11 + 26 * 3);
}

TEST(HexStrTest, ReadsPairsAndRejectsAnythingElse) {
  // Commas, spaces, line breaks and backslash-newline are skipped. Any odd digit, non-hex
  // character, tab, pair split by a line break or other separator makes the whole result empty,
  // not partial.
  struct Case { const char* text; TrsBytes bytes; } cases[] = {
      {"0A,0B,\r\n  0C", {0x0A, 0x0B, 0x0C}},
      {"0a0b", {0x0A, 0x0B}},
      {"ff,\\\n00", {0xFF, 0x00}},
      {" ,,0A, ", {0x0A}},
      {"", {}},
      {"0A,0", {}},
      {"0G", {}},
      {"0A\t0B", {}},
      {"0\r\nA", {}},
      {"0A:0B", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.text), c.bytes) << c.text;
}

TEST(XmlDateTest, WritesMillisecondsWithoutLeadingZeros) {
  const double day = EncodeDate(2024, 1, 5);
  EXPECT_EQ(RSLDateTimeToXMLStr(ComposeDateTime(day, EncodeTime(13, 4, 9, 7))),
            "2024-01-05T13:04:09.7");
  EXPECT_EQ(RSLDateTimeToXMLStr(ComposeDateTime(day, EncodeTime(0, 0, 0, 70))),
            "2024-01-05T00:00:00.70");
  EXPECT_EQ(RSLDateTimeToXMLStr(ComposeDateTime(EncodeDate(33, 2, 3), EncodeTime(1, 2, 3, 700))),
            "0033-02-03T01:02:03.700");
}

TEST(XmlDateTest, ReadsOnlyTheFixedLayout) {
  double value = 0;
  ASSERT_TRUE(RSLXMLStrToDateTime("2024-01-05T13:04:09.7", value));
  // The fraction is read as whole milliseconds, so ".7" means 7 ms, not 700.
  EXPECT_DOUBLE_EQ(value, EncodeDate(2024, 1, 5) + EncodeTime(13, 4, 9, 7));
  ASSERT_TRUE(RSLXMLStrToDateTime("1899-12-29T06:00:00.0", value));
  EXPECT_DOUBLE_EQ(value, -1.25);
  // A wrong layout returns false: a missing time or fraction, an empty or non-digit fraction, the
  // wrong separators, or a signed year.
  for (const char* layout : {"2024-01-05", "2024-01-05T13:04:09", "2024-01-05T13:04:09.",
                             "2024/01/05T13:04:09.0", "-024-01-05T13:04:09.0",
                             "2024-01-05T13:04:09.x", "2024-01-05 13:04:09.0"}) {
    EXPECT_FALSE(RSLXMLStrToDateTime(layout, value)) << layout;
  }
  struct Case { const char* text; const char* message; } impossible[] = {
      {"2024-13-05T00:00:00.0", "Invalid argument to date encode"},
      {"2023-02-29T00:00:00.0", "Invalid argument to date encode"},
      {"2024-01-05T24:00:00.0", "Invalid argument to time encode"},
      {"2024-01-05T00:00:00.1000", "Invalid argument to time encode"},
  };
  // A well-formed string with an impossible value throws the encode error instead of returning
  // false.
  for (const Case& c : impossible) {
    try {
      RSLXMLStrToDateTime(c.text, value);
      ADD_FAILURE() << c.text;
    } catch (const ErsStorageError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

int Class(const char* text, char separator = '.') {
  return IsDigitValue(text, std::strlen(text), separator);
}

TEST(DigitValueTest, ClassesOfPlainNumbers) {
  // Values within int32 give dcInteger, larger ones up to int64 give dcInt64, and anything beyond
  // that, or twenty or more digits, gives dcNone. A fraction of any length is dcFloat, but only
  // with the given separator.
  struct Case { const char* text; char separator; int digitClass; } cases[] = {
      {"+7", '.', dcInteger},
      {"0012", '.', dcInteger},
      {"2147483647", '.', dcInteger},
      {"2147483648", '.', dcInt64},
      {"-2147483648", '.', dcInteger},
      {"-2147483649", '.', dcInt64},
      {"+2147483648", '.', dcInt64},
      {"95000000000", '.', dcInt64},
      {"9223372036854775807", '.', dcInt64},
      {"9223372036854775808", '.', dcNone},
      {"-9223372036854775808", '.', dcInt64},
      {"00000000000000000001", '.', dcNone},  // twenty digits
      {"1.5", '.', dcFloat},
      {"5.", '.', dcFloat},
      {"-.5", '.', dcFloat},
      {"1234567890123456789012345.5", '.', dcFloat},
      {"1,5", '.', dcNone},
      {"1,5", ',', dcFloat},
      {"1.5", ',', dcNone},
      {"+", '.', dcNone},
      {"-", '.', dcNone},
      {".", '.', dcNone},
      {"1.2.3", '.', dcNone},
      {"1-2", '.', dcNone},
      {"12a", '.', dcNone},
      {"1 ", '.', dcNone},
      // Scientific notation as the writer gives it.
      {"1E020.0", '.', dcFloat},
      {"1,5E020", ',', dcFloat},
      {"1E-005.0", '.', dcFloat},
      {"2e+3", '.', dcFloat},
      {"1E", '.', dcNone},
      {"E5", '.', dcNone},
      {"1E5.5", '.', dcNone},
      {"1E5.", '.', dcNone},
      {"1E5x", '.', dcNone},
  };
  for (const Case& c : cases) EXPECT_EQ(Class(c.text, c.separator), c.digitClass) << c.text;
}

double Float(const char* text, char separator = '.') {
  return DigitValueToFloat(text, std::strlen(text), separator);
}

TEST(DigitValueTest, FloatValues) {
  EXPECT_EQ(Float("5."), 5);
  EXPECT_EQ(Float("-.5"), -0.5);
  EXPECT_EQ(Float("+1,25", ','), 1.25);
  EXPECT_EQ(Float("1E020.0"), 1e20);
  EXPECT_EQ(Float("1,5E020", ','), 1.5e20);
  EXPECT_EQ(Float("1E-005.0"), 1e-5);
  // A result too small for a double becomes 0 rather than an error.
  EXPECT_EQ(Float("0.000000000000000000000000000000000000000000000000001E-300.0"), 0);
  try {
    Float("1E999.0");
    ADD_FAILURE();
  } catch (const ErsStorageError& e) {
    EXPECT_STREQ(e.what(), "Floating point overflow");
  }
  // 401 digits overflow a double and throw as well.
  EXPECT_THROW(Float(("1" + std::string(400, '0') + ".0").c_str()), ErsStorageError);
}

TEST(SwapBytesTest, StopsAtTheFirstZeroUnitAndTheLength) {
  // 16-bit units are swapped in place until a zero unit. That unit and everything after it stay
  // untouched, so 0x12 0x34 is kept.
  unsigned char text[] = {0xFE, 0xFF, 0x00, 0x41, 0x00, 0x00, 0x12, 0x34};
  SwapBytes(text, sizeof text);
  const unsigned char swapped[] = {0xFF, 0xFE, 0x41, 0x00, 0x00, 0x00, 0x12, 0x34};
  EXPECT_EQ(0, std::memcmp(text, swapped, sizeof text));

  unsigned char odd[] = {0x01, 0x02, 0x03};
  SwapBytes(odd, sizeof odd);
  EXPECT_EQ(odd[0], 0x02);
  // The odd last byte has no partner and is left unchanged.
  EXPECT_EQ(odd[2], 0x03);
}

}  // namespace
