// The settings text: a sectioned, INI-style text in which every value carries its kind
// ("text:", "hex:", "int64:", "curr:", "date:", "fxdate:", "point:", quoted strings, plain
// numbers, True and False). The writer produces it from the whole store; the reader fills
// an emptied store from it, accepting hand-edited text too (CR, LF or CR LF line ends,
// comment lines, values without their prefix, UTF-16 with a byte-order mark).
//
// Usage: TrsIniData ini; TrsStorage store; store.SetData(&ini); ini.SetFileName(path);
// store.Load(); ... store.Save(). The decimal separator and the date forms are those of
// RSCurrentFormatSettings at the time of each load or save. A value text that does not
// convert ends a load with ErsStorageError; the keys read before it stay in the store.
#ifndef BRISQUEL_STORAGE_RSINIDATA_H_
#define BRISQUEL_STORAGE_RSINIDATA_H_

#include <string>
#include <vector>

#include "storage/rsStorage.h"
#include "storage/rsSysUtils.h"

enum TrsIniCompactOption : unsigned { coHexStr = 1 };

class TrsIniData : public TrsStreamData {
 public:
  TrsIniData();

  // Text around the body: the lines before the line "%BODY%" are written ahead of it, the
  // lines after it behind it. One line "%BODY%" by default.
  const std::vector<std::string>& Template() const { return template_; }
  void SetTemplate(const std::vector<std::string>& lines) { template_ = lines; }
  bool IsTemplateStored() const;  // differs from the default
  unsigned CompactOptions = 0;     // TrsIniCompactOption flags
  bool FixedDateTimeFormat = false;

  void LoadFromStream(TrsMemoryStream& stream) override;
  void SaveToStream(TrsMemoryStream& stream) override;

  // Appends the text between double quotes, "$" as "$$" and bytes below 0x20 as "$hh".
  static void EncodeText(std::string& destination, const std::string& text);
  // The last text read began with a UTF-16 byte-order mark.
  bool WideText() const { return wideText; }

 private:
  // Writer
  void WriteSection(int index, int sectionNumber);
  void WriteValue(const TrsKeyItem& key);
  void WriteString(const std::string& text);

  // Reader, over a text that ends with a zero byte.
  void TemplateSkipPrefix();
  void CalcItemsCnt(int& sectionCount, int& keyCount) const;
  void StorageFill();
  static std::string GetFileString(const char*& position);
  static std::string DecodeText(const char* position, const char* end);
  static size_t CalcBufSize(const char*& position);
  // Types the value text of one key line; may move position past the continuation lines of
  // a hexadecimal text that begins on the line at lineStart.
  void StoreValue(const std::string& name, const std::string& value, const char* lineStart,
                  const char*& position);
  void StoreBuffer(const std::string& name, const char* lineStart, const char*& position);

  std::vector<std::string> template_;
  TrsFormatSettings settings_;  // in force for the load or save that runs
  const char* parsePos = nullptr;
  bool wideText = false;
};

#endif  // BRISQUEL_STORAGE_RSINIDATA_H_
