/*
 * Provides the locale, date and number conversions that the settings text uses. Dates go through a
 * day count from 30 December 1899, computed with 400-year era arithmetic, to and from calendar
 * parts, then to strftime text and back through strptime. Integer and currency texts are read by
 * decimal scanners that check the range before each digit. Floats are written from std::to_chars
 * output, so neither direction depends on the C library's numeric locale. Format settings are read
 * from the C locale on each call unless a fixed set is stored in g_fixedSettings.
 */
#include "storage/rsSysUtils.h"

#include <langinfo.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// When set, RSCurrentFormatSettings returns it instead of reading the locale; RSSetFormatSettings
// with std::nullopt clears it.
std::optional<TrsFormatSettings> g_fixedSettings;

constexpr int64_t kMsPerDay = 86400000;
// Day numbers of 1 January 0001 and 31 December 9999.
constexpr int64_t kMinDay = -693593;
constexpr int64_t kMaxDay = 2958465;
// 30 December 1899 counted from 1 January 1970.
constexpr int64_t kEpochFromUnix = -25569;

// Folds only ASCII letters; bytes of 128 and above keep their value.
unsigned char FoldUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // IsValidDate checks the month before calling this, by short-circuit, so the table index stays
  // within 0 to 11.
  return (month == 2 && IsLeapYear(year)) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int milliSecond) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         milliSecond >= 0 && milliSecond < 1000;
}

// Days from 30 December 1899 to a date of the proleptic Gregorian calendar (civil-date
// arithmetic in eras of 400 years).
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Counting years from March puts the leap day last, so January and February belong to the
  // previous year.
  year -= month <= 2;
  // Floors the division for negative years so that era * 400 never exceeds year.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // Shifts months so March is 0 and February 11; (153 * m + 2) / 5 is the first day of month m in
  // that year, for example 31 for April.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 146097 is the number of days in 400 Gregorian years; the last two terms move the origin to 30
  // December 1899, so 1 January 1900 gives 2.
  return era * 146097 + dayOfEra - 719468 - kEpochFromUnix;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  const int64_t z = days + kEpochFromUnix + 719468;
  // Inverse of DaysFromCivil: day 0 gives 1899-12-30 and day -1 gives 1899-12-29.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Adds back the year that the March-based count took from January and February.
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

// Milliseconds have no tm field and are dropped; tm_wday and tm_yday are filled so that weekday
// and day-of-year conversions work.
std::tm ToTm(const TrsDateTimeParts& parts) {
  std::tm tm{};
  tm.tm_year = parts.Year - 1900;
  tm.tm_mon = parts.Month - 1;
  tm.tm_mday = parts.Day;
  tm.tm_hour = parts.Hour;
  tm.tm_min = parts.Minute;
  tm.tm_sec = parts.Second;
  tm.tm_wday = parts.DayOfWeek;
  tm.tm_yday = parts.DayOfYear;
  return tm;
}

std::string FormatTm(const std::string& format, const std::tm& tm) {
  char buffer[256];
  // strftime returns 0 when the result would not fit in 256 bytes, which yields an empty text.
  const size_t length = std::strftime(buffer, sizeof buffer, format.c_str(), &tm);
  return std::string(buffer, length);
}

// The whole text read by the format; false when something is left over.
bool ParseTm(const std::string& text, const std::string& format, std::tm& tm) {
  tm = std::tm{};
  // strptime returns a pointer past the last character it consumed, or null on a mismatch;
  // anything left after it fails the parse.
  const char* end = strptime(text.c_str(), format.c_str(), &tm);
  return end != nullptr && *end == '\0';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Sign and digits into a magnitude no greater than limit.
bool TryDecimal(const std::string& text, uint64_t positiveLimit, uint64_t negativeLimit,
                bool& negative, uint64_t& magnitude) {
  size_t i = 0;
  negative = false;
  // A sign alone leaves no digits and fails at the next check.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  const uint64_t limit = negative ? negativeLimit : positiveLimit;
  magnitude = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    const unsigned digit = text[i] - '0';
    // Checked before multiplying, so magnitude never passes limit: in "2147483648" the last digit
    // is refused because 214748364 > (2147483647 - 8) / 10 = 214748363, while the negative limit
    // lets "-2147483648" through.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  return true;
}

}  // namespace

int CompareText(const std::string& a, const std::string& b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const unsigned char ca = FoldUpper(static_cast<unsigned char>(a[i]));
    const unsigned char cb = FoldUpper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // With an equal common part, the shorter text sorts first, so "ab" comes before "AbC".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

TrsFormatSettings RSLocaleFormatSettings() {
  TrsFormatSettings settings;
  const std::lconv* numeric = std::localeconv();
  // The locale's separator is used only when it is a single byte; otherwise the default '.' stays.
  if (numeric != nullptr && numeric->decimal_point != nullptr &&
      std::strlen(numeric->decimal_point) == 1) {
    settings.DecimalSeparator = numeric->decimal_point[0];
  }
  const char* dateFormat = nl_langinfo(D_FMT);
  if (dateFormat != nullptr && *dateFormat != '\0') settings.ShortDateFormat = dateFormat;
  const char* timeFormat = nl_langinfo(T_FMT);
  if (timeFormat != nullptr && *timeFormat != '\0') settings.LongTimeFormat = timeFormat;
  return settings;
}

TrsFormatSettings RSCurrentFormatSettings() {
  return g_fixedSettings ? *g_fixedSettings : RSLocaleFormatSettings();
}

void RSSetFormatSettings(std::optional<TrsFormatSettings> settings) {
  g_fixedSettings = std::move(settings);
}

double EncodeDate(int year, int month, int day) {
  // Throws rather than returning false for an impossible date such as 30 February.
  if (!IsValidDate(year, month, day)) throw ErsStorageError("Invalid argument to date encode");
  return static_cast<double>(DaysFromCivil(year, month, day));
}

double EncodeTime(int hour, int minute, int second, int milliSecond) {
  if (!IsValidTime(hour, minute, second, milliSecond)) {
    throw ErsStorageError("Invalid argument to time encode");
  }
  // 6:00:00.000 gives 21600000 ms, which divides to 0.25.
  const int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + milliSecond;
  return static_cast<double>(ms) / kMsPerDay;
}

double ComposeDateTime(double date, double time) {
  // Before the epoch the fraction is subtracted so that it still counts forward: date -1 and time
  // 0.25 give -1.25.
  return date >= 0 ? date + time : date - time;
}

TrsDateTimeParts DecodeDateTime(double value) {
  // A NaN or an infinity decodes as the epoch.
  if (!std::isfinite(value)) value = 0;
  // Values outside the years 1 to 9999 snap to the first or last day, so CivilFromDays always gets
  // a day in range.
  if (value <= static_cast<double>(kMinDay - 1)) value = static_cast<double>(kMinDay);
  if (value > static_cast<double>(kMaxDay + 1)) value = static_cast<double>(kMaxDay);
  int64_t day = static_cast<int64_t>(std::trunc(value));
  // fabs makes the fraction count forward for negative values: -1.25 has day -1 and 21600000 ms,
  // which is 06:00 on 29 December 1899.
  int64_t ms = std::llround(std::fabs(value - static_cast<double>(day)) * kMsPerDay);
  if (ms >= kMsPerDay) {  // rounded up to the next midnight
    // 0.9999999999 rounds to 86400000 ms, so it becomes day 1 at 00:00.
    ms = 0;
    ++day;
  }
  if (day > kMaxDay) {
    // Rounding up past 31 December 9999 is held at that day's last millisecond.
    day = kMaxDay;
    ms = kMsPerDay - 1;
  }
  TrsDateTimeParts parts{};
  CivilFromDays(day, parts.Year, parts.Month, parts.Day);
  parts.MilliSecond = static_cast<int>(ms % 1000);
  parts.Second = static_cast<int>(ms / 1000 % 60);
  parts.Minute = static_cast<int>(ms / 60000 % 60);
  parts.Hour = static_cast<int>(ms / 3600000);
  // Day 0 is a Saturday: (0 + 7 + 6) % 7 = 6. Adding 7 makes a negative remainder of day % 7
  // positive.
  parts.DayOfWeek = static_cast<int>(((day % 7) + 7 + 6) % 7);
  parts.DayOfYear = static_cast<int>(day - DaysFromCivil(parts.Year, 1, 1));
  return parts;
}

std::string RSDateTimeToLocalStr(double value, const TrsFormatSettings& settings) {
  const TrsDateTimeParts parts = DecodeDateTime(value);
  const std::tm tm = ToTm(parts);
  std::string text = FormatTm(settings.ShortDateFormat, tm);
  // A whole-day value writes only the date; milliseconds alone do not bring in the time.
  if (parts.Hour != 0 || parts.Minute != 0 || parts.Second != 0) {
    text += ' ';
    text += FormatTm(settings.LongTimeFormat, tm);
  }
  return text;
}

bool RSTryLocalStrToDateTime(const std::string& text, const TrsFormatSettings& settings,
                             double& value) {
  std::tm tm;
  // The date-and-time form is tried first, then the date alone.
  if (!ParseTm(text, settings.ShortDateFormat + " " + settings.LongTimeFormat, tm) &&
      !ParseTm(text, settings.ShortDateFormat, tm)) {
    return false;
  }
  const int year = tm.tm_year + 1900;
  const int month = tm.tm_mon + 1;
  // strptime reads the day field without regard to the month, so 31 April can arrive here;
  // checking it first keeps EncodeDate from throwing.
  if (!IsValidDate(year, month, tm.tm_mday) ||
      !IsValidTime(tm.tm_hour, tm.tm_min, tm.tm_sec, 0)) {
    return false;
  }
  value = ComposeDateTime(EncodeDate(year, month, tm.tm_mday),
                          EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, 0));
  return true;
}

std::string RSFloatToGeneralStr(double value, char decimalSeparator) {
  if (std::isnan(value)) return std::signbit(value) ? "-NAN" : "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";

  // Scientific text with 15 significant digits gives the rounded digits and the exponent,
  // independent of the C library's locale.
  char scientific[40];
  // A precision of 14 after the point gives 15 rounded significant digits: 1234.5 becomes
  // "1.23450000000000e+03".
  const auto result = std::to_chars(scientific, scientific + sizeof scientific, value,
                                    std::chars_format::scientific, 14);
  std::string digits;
  const char* p = scientific;
  for (; p < result.ptr && *p != 'e'; ++p) {
    if (IsDigit(*p)) digits += *p;
  }
  int exponent = 0;
  if (p < result.ptr) {
    ++p;
    if (p < result.ptr && *p == '+') ++p;
    // from_chars does not accept a leading '+', hence the skip above.
    std::from_chars(p, result.ptr, exponent);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int e = exponent + 1;  // the value is 0.d1d2... times ten to the power e

  std::string text = value < 0 ? "-" : "";
  // Fixed notation covers e from -3 to 15. For example, 1234.5 has digits "12345" and e = 4 and is
  // written "1234.5", and 0.00012 has digits "12" and e = -3 and is written "0.00012".
  if (e <= 15 && e >= -3) {
    if (e <= 0) {
      text += '0';
      text += decimalSeparator;
      text.append(static_cast<size_t>(-e), '0');
      text += digits;
    } else {
      const size_t whole = static_cast<size_t>(e);
      text += digits.substr(0, whole);
      // Pads a whole number that has fewer significant digits than integer places: 1E14 gives "1"
      // and 14 zeros.
      if (digits.size() < whole) text.append(whole - digits.size(), '0');
      if (digits.size() > whole) {
        text += decimalSeparator;
        text += digits.substr(whole);
      }
    }
    return text;
  }
  text += digits[0];
  if (digits.size() > 1) {
    text += decimalSeparator;
    text += digits.substr(1);
  }
  char exponentText[16];
  // The exponent has at least three digits: 1E15 gives "1E015" and 1.5E-7 gives "1.5E-007".
  std::snprintf(exponentText, sizeof exponentText, "E%s%.3d", exponent < 0 ? "-" : "",
                exponent < 0 ? -exponent : exponent);
  return text + exponentText;
}

std::string RSCurrToStr(int64_t value, char decimalSeparator) {
  // Negating in unsigned arithmetic also gives the magnitude of INT64_MIN.
  const uint64_t magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string text = value < 0 ? "-" : "";
  text += std::to_string(magnitude / 10000);
  unsigned fraction = static_cast<unsigned>(magnitude % 10000);
  if (fraction != 0) {
    char digits[8];
    // Four digits keep the fraction's leading zeros, and trailing zeros are then cut: 10500 gives
    // "1.05" and 15000 gives "1.5".
    std::snprintf(digits, sizeof digits, "%04u", fraction);
    std::string decimals = digits;
    while (decimals.back() == '0') decimals.pop_back();
    text += decimalSeparator;
    text += decimals;
  }
  return text;
}

bool RSTryStrToCurr(const std::string& text, char decimalSeparator, int64_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The negative range reaches one further than the positive one, down to INT64_MIN.
  const unsigned __int128 limit =
      negative ? static_cast<unsigned __int128>(INT64_MAX) + 1 : INT64_MAX;
  // The whole part is held within limit, so scaling it by 10000 below fits in 128 bits.
  unsigned __int128 scaled = 0;  // ten-thousandths
  bool anyDigit = false;
  bool separatorSeen = false;
  int decimals = 0;
  bool roundUp = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // A second separator is not skipped and fails as a non-digit.
    if (c == decimalSeparator && !separatorSeen) {
      separatorSeen = true;
      continue;
    }
    if (!IsDigit(c)) return false;
    anyDigit = true;
    if (!separatorSeen) {
      scaled = scaled * 10 + static_cast<unsigned>(c - '0');
      if (scaled > limit) return false;  // whole part alone already too large
    } else if (decimals < 4) {
      scaled = scaled * 10 + static_cast<unsigned>(c - '0');
      ++decimals;
    } else if (decimals == 4) {
      // Only the fifth decimal decides rounding; later digits are checked but ignored, so
      // "1.23456" reads as 12346 ten-thousandths.
      roundUp = c >= '5';
      ++decimals;
    }
  }
  if (!anyDigit) return false;
  // Scales to four decimals: "1.5" has scaled 15 and decimals 1, which gives 15000.
  for (int d = decimals < 4 ? decimals : 4; d < 4; ++d) scaled *= 10;  // to ten-thousandths
  if (roundUp) ++scaled;
  // Scaling or rounding can still pass the limit when the whole part alone did not.
  if (scaled > limit) return false;
  value = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(scaled))
                   : static_cast<int64_t>(scaled);
  return true;
}

bool RSTryStrToInt(const std::string& text, int32_t& value) {
  bool negative;
  uint64_t magnitude;
  if (!TryDecimal(text, 2147483647u, 2147483648u, negative, magnitude)) return false;
  // Negating in unsigned arithmetic lets a magnitude of 2147483648 become INT32_MIN.
  value = negative ? static_cast<int32_t>(0 - static_cast<uint32_t>(magnitude))
                   : static_cast<int32_t>(magnitude);
  return true;
}

bool RSTryStrToInt64(const std::string& text, int64_t& value) {
  bool negative;
  uint64_t magnitude;
  if (!TryDecimal(text, 9223372036854775807u, 9223372036854775808u, negative, magnitude)) {
    return false;
  }
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}
