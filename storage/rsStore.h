// The in-memory store of sections and typed keys behind the settings and project files,
// and the base of its data back-ends.
//
// Usage: link a store to its back-end with TrsStorage::SetData (both must outlive the
// link; destroying either ends it); Load empties the store and has the back-end fill it,
// Save has the back-end write it whole. Keys are written into the current section, which
// SetRootSection selects by its path ("a\\b" or "a/b", created when missing; "" is the
// root).
//
// Order: sections by the creation number of their parent, then by name; keys by section,
// then by name; names compare by CompareText, and two names equal under it are one name,
// kept in the form in which it was first created. The root has creation number 0 and is not
// among the indexed sections.
#ifndef BRISQUEL_STORAGE_RSSTORE_H_
#define BRISQUEL_STORAGE_RSSTORE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "storage/rsUtils.h"

struct TrsCurrency {
  int64_t Value;  // ten-thousandths
  bool operator==(const TrsCurrency&) const = default;
};
struct TrsDateTime {
  double Value;  // days since 30 December 1899
  bool operator==(const TrsDateTime&) const = default;
};
struct TrsPoint {
  int32_t X, Y;
  bool operator==(const TrsPoint&) const = default;
};
struct TrsPointer {
  uint32_t Value;
  bool operator==(const TrsPointer&) const = default;
};

// The alternatives stand in the order of their type codes, so a value's index() is its code.
enum TrsKeyType {
  ktNone, ktString, ktBuffer, ktInteger, ktFloat, ktCurrency, ktDateTime, ktBoolean, ktPoint,
  ktInt64, ktPointer,
};
using TrsValue = std::variant<std::monostate, std::string, TrsBytes, int32_t, double,
                              TrsCurrency, TrsDateTime, bool, TrsPoint, int64_t, TrsPointer>;

struct TrsSectionItem {
  std::string Name;
  int Number;        // creation number, from 1
  int ParentNumber;  // 0 for a top-level section
};

struct TrsKeyItem {
  std::string Name;
  int SectionNumber;
  TrsValue Value;
  int Type() const { return static_cast<int>(Value.index()); }
};

enum TrsStorageOption : unsigned { soSaveEmptySection = 1 };

class TrsStorage;

// A data back-end: TrsStorage calls Load and Save, which run InternalLoad and InternalSave
// and set the store's current section back to the root however they end.
class TrsStorageData {
 public:
  TrsStorageData() = default;
  virtual ~TrsStorageData();
  // Linked to one store by pointer.
  TrsStorageData(const TrsStorageData&) = delete;
  TrsStorageData& operator=(const TrsStorageData&) = delete;

  TrsStorage* Storage() const { return storage_; }
  void Load();
  void Save();

  // Called with the percentage whenever it has grown since the last call of this load or
  // save; never while the total is 0.
  std::function<void(TrsStorageData& sender, int percent)> OnProgress;

 protected:
  virtual void DoProgress();
  virtual void InternalLoad() {}
  virtual void InternalSave() {}

  int progressTotal = 0;
  int progressCount = 0;

 private:
  friend class TrsStorage;
  void StartProgress();
  // Runs a load or save step and sets the store's current section back to the root.
  void Run(void (TrsStorageData::*step)());

  TrsStorage* storage_ = nullptr;
  int lastPercent_ = -1;
};

class TrsStorage {
 public:
  TrsStorage();
  ~TrsStorage();
  // Linked to its back-end by pointer.
  TrsStorage(const TrsStorage&) = delete;
  TrsStorage& operator=(const TrsStorage&) = delete;

  unsigned Options = 0;  // TrsStorageOption flags

  void SetData(TrsStorageData* data);
  TrsStorageData* Data() const { return data_; }
  void Load();  // empties the store, then the back-end fills it
  void Save();
  void Clear();

  int SectionCount() const { return static_cast<int>(children_.size()); }
  const TrsSectionItem& GetSectionItem(int index) const;
  // "a\\b" for section b below a; empty for index -1, the root.
  std::string SectionFullName(int index) const;
  void SetRootSection(const std::string& path);
  int RootSection() const { return current_; }  // creation number of the current section
  // Creation number of the section at a path from the root, or -1 when it does not exist.
  int FindSection(const std::string& path) const;
  // Room hints before many sections or keys are added.
  void SectionListGrow(int count);
  void KeyListGrow(int count);

  int KeyCount() const { return static_cast<int>(keys_.size()); }
  const TrsKeyItem& GetKeyItem(int index) const;
  // The keys of one section lie together: [first, end). False when it has none.
  bool KeyFindRange(int sectionNumber, int& first, int& end) const;
  const TrsKeyItem* FindKey(int sectionNumber, const std::string& name) const;

  // A key name may hold a section path: "a\\k" is key k of the section a below the current
  // one, "\\a\\k" of the top-level section a.
  const TrsValue* FindValue(const std::string& name) const;
  int GetKeyType(const std::string& name) const;  // -1 when there is no such key
  // Adds the key to its section or replaces the value of the key of that name.
  void SetValue(const std::string& name, TrsValue value);

  void WriteInteger(const std::string& name, int32_t value) { SetValue(name, value); }
  void WriteFloat(const std::string& name, double value) { SetValue(name, value); }
  void WriteInt64(const std::string& name, int64_t value) { SetValue(name, value); }
  void WriteBuffer(const std::string& name, TrsBytes value) { SetValue(name, std::move(value)); }
  void WritePoint(const std::string& name, TrsPoint value) { SetValue(name, value); }
  void WriteText(const std::string& name, std::string value) { SetValue(name, std::move(value)); }

 private:
  friend class TrsStorageData;

  int FindPath(int start, const std::string& path) const;  // -1 when a part is missing
  int MakePath(int start, const std::string& path);
  int FindChild(int parent, const std::string& name) const;
  // The indexed views below follow the maps again after sections or keys were added.
  void Reindex() const;

  // (parent or section number, name) in the store's order.
  using NameId = std::pair<int, std::string>;
  struct NameLess {
    bool operator()(const NameId& a, const NameId& b) const;
  };

  std::vector<TrsSectionItem> sections_;         // by creation number; [0] is the root
  std::map<NameId, int, NameLess> children_;     // creation numbers, in the store's order
  std::map<NameId, TrsKeyItem, NameLess> keys_;  // in the store's order
  mutable std::vector<int> order_;               // children_ by index
  mutable std::vector<const TrsKeyItem*> keyIndex_;
  mutable bool indexed_ = true;
  int current_ = 0;
  TrsStorageData* data_ = nullptr;
};

#endif  // BRISQUEL_STORAGE_RSSTORE_H_
