// The data file of a store: its path from a file name, a folder choice and two options,
// loading the whole file into a memory image for the text reader, and writing the image
// that the text writer fills to the file in one piece.
//
// Usage: a derived text format (TrsIniData) supplies LoadFromStream, SaveToStream and the
// default extension; link it to a TrsStorage with TrsStorage::SetData, set the file name,
// then call the store's Load and Save. A missing file loads an empty store (a folder is not a
// missing file: it cannot be opened); every other failure raises ErsStorageError ("Cannot
// open file ...", "Cannot read file ...", "Cannot create file ...", "Stream write error ...";
// each names the file, then the system's reason or the text reader's error).
//
// A save replaces the file by a new one renamed over it, which keeps the old file whole when
// the save fails; where the new file could not be the old one's equal (owner, group, mode,
// extended attributes) or cannot be made or renamed, it writes the old file in place, after
// taking the room for the new text; where that write fails and the old text cannot be put
// back either, the error says that the file now holds part of the new text. Through a link,
// the file the link names is written.
//
// Paths use "/" as the folder separator and accept "\\" as well. A leading "/" (an absolute
// path) stands where a drive stands in a Windows path.
#ifndef BRISQUEL_STORAGE_RSSTORAGE_H_
#define BRISQUEL_STORAGE_RSSTORAGE_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "storage/rsStore.h"

// The whole of a data file or of a text in memory.
class TrsMemoryStream {
 public:
  void Clear();
  size_t Size() const { return data_.size(); }
  size_t Position() const { return position_; }
  void Seek(size_t position) { position_ = position; }
  // A larger size fills with zero bytes; the position stays.
  void SetSize(size_t size) { data_.resize(size); }
  // Writes at the position, growing the stream as needed.
  void Write(const void* bytes, size_t count);
  // Reads from the position; the number of bytes read.
  size_t Read(void* bytes, size_t count);
  unsigned char* Memory() { return data_.data(); }
  const unsigned char* Memory() const { return data_.data(); }
  std::string Text() const { return std::string(data_.begin(), data_.end()); }

 private:
  std::vector<unsigned char> data_;
  size_t position_ = 0;
};

enum TrsStreamFileDir { fdCustom, fdApplication, fdWindows, fdUserProfile };
enum TrsStreamDataOption : unsigned { doAutoName = 1, doAutoCreateDir = 2 };
// A copy of the data file held in memory (InternalImage) and when it is read instead.
enum TrsInternalFileLoad { iflNone, iflAlways, iflNoRealFile };

class TrsStreamData;
// May fill (load) or take (save) the image; leaving doStandard false skips the file.
using TrsStreamEvent =
    std::function<void(TrsStreamData& sender, TrsMemoryStream& stream, bool& doStandard)>;

class TrsStreamData : public TrsStorageData {
 public:
  TrsStreamData() = default;
  ~TrsStreamData() override = default;

  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& name);
  TrsStreamFileDir FileDir() const { return fileDir_; }
  void SetFileDir(TrsStreamFileDir fileDir) { fileDir_ = fileDir; }
  unsigned Options() const { return options_; }  // TrsStreamDataOption flags
  void SetOptions(unsigned options) { options_ = options; }

  // The full path of the data file.
  std::string GetFileName() const;
  // Creates every missing folder along the path. Works on the first 263 bytes; of a longer
  // path only the folders named in full within them are created.
  static void CheckCreateDirs(const std::string& path);

  TrsInternalFileLoad InternalFileLoad = iflNone;
  TrsStreamEvent OnLoadFromStream;
  TrsStreamEvent OnSaveToStream;
  TrsMemoryStream& InternalImage() { return internalImage_; }
  // After a save: the text written.
  const TrsMemoryStream& FileImage() const { return fileImage_; }

  // The text format overrides both and calls these first.
  virtual void LoadFromStream(TrsMemoryStream& stream) { writeStream = &stream; }
  virtual void SaveToStream(TrsMemoryStream& stream) { writeStream = &stream; }

 protected:
  void InternalLoad() override;
  void InternalSave() override;

  // Output gathered for writeStream, handed on whenever the next piece would not fit.
  void BufferClear() { writeBufferPos = 1; }
  void BufferFlush();
  void BufferWrite(const void* bytes, size_t count);
  void BufferWriteStr(const std::string& text) { BufferWrite(text.data(), text.size()); }
  // bound: the caller's upper bound of the formatted length; a longer text is still
  // written whole, never past the buffer.
  void BufferWriteFmt(int bound, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void BufferWriteEOL();

  static constexpr int kWriteBufferSize = 4096;
  TrsMemoryStream* writeStream = nullptr;
  char writeBuffer[kWriteBufferSize];
  int writeBufferPos = 1;  // one more than the bytes held
  std::string defaultExt;

 private:
  std::string fileName_;
  TrsStreamFileDir fileDir_ = fdApplication;
  unsigned options_ = doAutoName;
  TrsMemoryStream fileImage_;
  TrsMemoryStream internalImage_;
};

#endif  // BRISQUEL_STORAGE_RSSTORAGE_H_
