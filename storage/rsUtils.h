// Value texts of the settings format: quoted strings, hexadecimal byte texts, the fixed
// date form, the classes of plain numbers, and the byte swap of big-endian UTF-16 text.
//
// BinBufToHexStr follows three process-wide settings; it puts RSHexStrStartOffset and
// RSHexStrCompact back to 0 and false after each call, while RSHexStrLineSeparator keeps
// whatever a caller set. Two writers must therefore not run at the same time.
#ifndef BRISQUEL_STORAGE_RSUTILS_H_
#define BRISQUEL_STORAGE_RSUTILS_H_

#include <cstddef>
#include <string>
#include <vector>

using TrsBytes = std::vector<unsigned char>;

extern const char RSHexDigits[17];          // "0123456789ABCDEF"
extern std::string RSHexStrLineSeparator;   // between two lines of hex text; CR LF at start
extern int RSHexStrStartOffset;             // columns before the hex text on its first line
extern bool RSHexStrCompact;                // two digits a byte, no commas, no line breaks

// The text between double quotes; unchanged when empty or already quoted at both ends.
std::string RSLQuoteStr(const std::string& text);

// "00,01,02" broken into lines of at most about 78 columns, or "000102" when compact.
std::string BinBufToHexStr(const void* bytes, size_t length);

// The bytes of a hexadecimal text: digit pairs of either case, with CR, LF, blank, comma and
// backslash passed over between pairs. Empty when anything else stands there.
TrsBytes HexStrToBinBuf(const char* text, size_t length);

// "2024-01-05T13:04:09.7": the milliseconds in as many digits as they need.
std::string RSLDateTimeToXMLStr(double value);
// False when the text does not have that layout; throws ErsStorageError ("Invalid argument
// to date encode" / "... time encode") when it has but names an impossible date or time.
bool RSLXMLStrToDateTime(const std::string& text, double& value);

enum TrsDigitClass { dcNone = 0, dcInteger = 1, dcFloat = 2, dcInt64 = 3 };
// The class of a plain number: digits with an optional leading sign and at most one
// decimal separator; integers by their digit count and range. A float may also carry a
// decimal exponent as the writer gives it ("1E020" with an optional separator and zeros
// after it, as in "1E020.0").
int IsDigitValue(const char* text, size_t length, char decimalSeparator);
// The value of a text of class dcFloat. Throws ErsStorageError ("Floating point overflow")
// beyond the range of a double; a value too small for it becomes 0.
double DigitValueToFloat(const char* text, size_t length, char decimalSeparator);

// Swaps the two bytes of every 16-bit unit, up to and excluding the first zero unit and
// never past length bytes.
void SwapBytes(unsigned char* text, size_t length);

#endif  // BRISQUEL_STORAGE_RSUTILS_H_
