// The few routines of a general runtime that the settings text needs: its one exception
// class, the case-insensitive name order, the user's regional settings, date values and the
// number texts.
//
// Regional settings are read from the C library's current locale (as the program sets it
// with setlocale at start) each time a caller asks for them, unless a caller has set its own
// with RSSetFormatSettings; the reader and the writer take one snapshot per load or save.
//
// Date values count days since 30 December 1899, with the time of day as the fraction; a
// day before that epoch is negative while its time fraction still counts forward (-1.25 is
// 29 December 1899, 06:00).
#ifndef BRISQUEL_STORAGE_RSSYSUTILS_H_
#define BRISQUEL_STORAGE_RSSYSUTILS_H_

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// Every failure of loading or saving settings text: file open, create, read and write
// errors and conversion errors of value texts. what() is the message shown to the user.
class ErsStorageError : public std::runtime_error {
 public:
  explicit ErsStorageError(const std::string& message) : std::runtime_error(message) {}
};

// The order of section and key names: bytes "a" to "z" fold to "A" to "Z", then unsigned
// byte order, a prefix first. <0, 0 or >0.
int CompareText(const std::string& a, const std::string& b);

// Decimal separator and the short date and long time formats. The formats use the
// conversions of strftime and strptime ("%d.%m.%Y", "%H:%M:%S").
struct TrsFormatSettings {
  char DecimalSeparator = '.';
  std::string ShortDateFormat = "%m/%d/%y";
  std::string LongTimeFormat = "%H:%M:%S";
};

// The settings of the C library's current locale (LC_NUMERIC, LC_TIME). A separator of
// more than one byte, which an 8-bit text cannot hold as one character, falls back to ".".
TrsFormatSettings RSLocaleFormatSettings();
// The settings in force: those set by RSSetFormatSettings, else the locale's.
TrsFormatSettings RSCurrentFormatSettings();
// Fixes the settings in force; std::nullopt follows the locale again.
void RSSetFormatSettings(std::optional<TrsFormatSettings> settings);

// A date value taken apart; Year is 1..9999 for every value (see DecodeDateTime).
struct TrsDateTimeParts {
  int Year, Month, Day, Hour, Minute, Second, MilliSecond;
  int DayOfWeek;  // 0 Sunday .. 6 Saturday
  int DayOfYear;  // 0 for 1 January
};

// Raise "Invalid argument to date encode" / "Invalid argument to time encode" for a value
// outside year 1..9999, month 1..12, an existing day, hour < 24, minute and second < 60,
// millisecond < 1000.
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int milliSecond);
// Joins a day number and a time fraction under the sign rule above.
double ComposeDateTime(double date, double time);
// Milliseconds are rounded; a value outside the years 1 to 9999 (or not finite) is taken as
// the nearest day that lies within them, so that every value has a text.
TrsDateTimeParts DecodeDateTime(double value);

// The user's local form: the short date, then a blank and the long time unless hour, minute
// and second are all zero. Milliseconds are not written.
std::string RSDateTimeToLocalStr(double value, const TrsFormatSettings& settings);
// Reads the short date alone or followed by a blank and the long time, the whole text;
// false when it does not read or names an impossible date.
bool RSTryLocalStrToDateTime(const std::string& text, const TrsFormatSettings& settings,
                             double& value);

// The general decimal text: 15 significant digits, fixed notation for 1E-4 <= |v| < 1E15,
// otherwise d.dddE-ddd; "INF", "-INF", "NAN", "-NAN".
std::string RSFloatToGeneralStr(double value, char decimalSeparator);

// Currency: a 64-bit count of ten-thousandths.
std::string RSCurrToStr(int64_t value, char decimalSeparator);
// Optional sign, digits, at most one separator and more digits, at least one digit in all;
// rounded to four decimals. False when the text is no such number or lies out of range.
bool RSTryStrToCurr(const std::string& text, char decimalSeparator, int64_t& value);

// Optional sign and decimal digits, nothing else, within the type's range.
bool RSTryStrToInt(const std::string& text, int32_t& value);
bool RSTryStrToInt64(const std::string& text, int64_t& value);

#endif  // BRISQUEL_STORAGE_RSSYSUTILS_H_
