/*
 * Keeps sections in a flat vector indexed by creation number, with a map from (parent number,
 * name) to child number and a map from (section number, name) to key, both ordered by NameLess.
 * Lookups walk path names through the child map. Writes create missing sections and mark the
 * indexed views stale, and Reindex rebuilds those views on the next indexed read. TrsStorage and
 * TrsStorageData point at each other, and each side clears the other's pointer when it is
 * destroyed or relinked. Load and Save go through TrsStorageData::Run, which resets progress and
 * returns the current section to the root afterwards.
 */
#include "storage/rsStore.h"

#include <algorithm>

#include "storage/rsSysUtils.h"

namespace {

// Room hints come from counting lines of a file; a hint beyond this is left to growth, so
// that a large file of junk cannot ask for a huge allocation up front.
constexpr int kMaxGrowHint = 1 << 16;

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The names of a path; separators at its ends and empty names between two separators
// are passed over.
std::vector<std::string> PathNames(const std::string& path) {
  // Splits on either separator and skips empty names, so "\\a//b\\" gives {"a", "b"} and "" gives
  // no names.
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsPathSeparator(path[i])) {
      if (i > start) names.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return names;
}

// A key name with a separator: the section path before its last one and the bare name.
struct KeyPath {
  // True when the name starts with a separator, so its path is resolved from the root rather than
  // from the current section.
  bool fromRoot;
  std::string path;
  std::string name;
};

// Splits at the last separator: "a\\k" gives {false, "a", "k"}, "\\k" gives {true, "", "k"}, and
// "k" gives {false, "", "k"}.
KeyPath SplitKeyName(const std::string& name) {
  const size_t last = name.find_last_of("\\/");
  if (last == std::string::npos) return {false, "", name};
  return {IsPathSeparator(name[0]), name.substr(0, last), name.substr(last + 1)};
}

}  // namespace

// ---- TrsStorageData ----

TrsStorageData::~TrsStorageData() {
  // Clears the store's back pointer so the store no longer calls into this back-end.
  if (storage_ != nullptr) storage_->data_ = nullptr;
}

void TrsStorageData::StartProgress() {
  progressTotal = 0;
  progressCount = 0;
  // Starting below 0 lets the first DoProgress report 0 percent.
  lastPercent_ = -1;
}

void TrsStorageData::Load() { Run(&TrsStorageData::InternalLoad); }

void TrsStorageData::Save() { Run(&TrsStorageData::InternalSave); }

void TrsStorageData::Run(void (TrsStorageData::*step)()) {
  if (storage_ == nullptr) return;
  // The guard's destructor also runs during unwinding, so the current section returns to the root
  // even when the step throws.
  struct RootBack {
    TrsStorage& storage;
    ~RootBack() { storage.current_ = 0; }
  } rootBack{*storage_};
  StartProgress();
  (this->*step)();
}

void TrsStorageData::DoProgress() {
  if (!OnProgress || progressTotal <= 0) return;
  // Widened before multiplying so a large count cannot overflow int; 3 of 8 gives 300 / 8 = 37.
  const int percent = static_cast<int>(static_cast<long long>(progressCount) * 100 / progressTotal);
  // Equal or smaller percentages are dropped, so a listener sees each value at most once per run.
  if (percent <= lastPercent_) return;
  lastPercent_ = percent;
  OnProgress(*this, percent);
}

// ---- TrsStorage ----

TrsStorage::TrsStorage() { Clear(); }

TrsStorage::~TrsStorage() {
  if (data_ != nullptr) data_->storage_ = nullptr;
}

void TrsStorage::SetData(TrsStorageData* data) {
  // Unlinks the old back-end and takes the new one away from any store it served, keeping the link
  // one to one.
  if (data_ != nullptr) data_->storage_ = nullptr;
  if (data != nullptr && data->storage_ != nullptr) data->storage_->data_ = nullptr;
  data_ = data;
  if (data_ != nullptr) data_->storage_ = this;
}

void TrsStorage::Load() {
  // Emptied first, so the back-end fills a store that holds only the root.
  Clear();
  if (data_ != nullptr) data_->Load();
}

void TrsStorage::Save() {
  if (data_ != nullptr) data_->Save();
}

void TrsStorage::Clear() {
  // Creation number 0 is the root, with parent 0; it never enters children_, so SectionCount
  // leaves it out.
  sections_.assign(1, TrsSectionItem{"", 0, 0});
  children_.clear();
  keys_.clear();
  order_.clear();
  keyIndex_.clear();
  indexed_ = true;
  current_ = 0;
}

bool TrsStorage::NameLess::operator()(const NameId& a, const NameId& b) const {
  // Names under different parents never compare equal; within one parent, names equal under
  // CompareText are one map key, so a later spelling finds the first.
  if (a.first != b.first) return a.first < b.first;
  return CompareText(a.second, b.second) < 0;
}

// Rebuilds only after an insertion cleared indexed_; std::map nodes do not move on insertion, so
// the stored key pointers stay valid as keys are added.
void TrsStorage::Reindex() const {
  if (indexed_) return;
  order_.clear();
  for (const auto& child : children_) order_.push_back(child.second);
  keyIndex_.clear();
  for (const auto& key : keys_) keyIndex_.push_back(&key.second);
  indexed_ = true;
}

const TrsSectionItem& TrsStorage::GetSectionItem(int index) const {
  Reindex();
  // index is a position in the store's order, not a creation number; order_ maps it to one.
  return sections_[static_cast<size_t>(order_[static_cast<size_t>(index)])];
}

std::string TrsStorage::SectionFullName(int index) const {
  if (index < 0) return "";
  std::vector<const std::string*> names;
  // Walks parent links up to the root, collecting names leaf first: section b below a gives [b,
  // a], which is reversed into "a\\b".
  for (int number = GetSectionItem(index).Number; number != 0;
       number = sections_[static_cast<size_t>(number)].ParentNumber) {
    names.push_back(&sections_[static_cast<size_t>(number)].Name);
  }
  std::string fullName;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it != names.rbegin()) fullName += '\\';
    fullName += **it;
  }
  return fullName;
}

int TrsStorage::FindChild(int parent, const std::string& name) const {
  const auto it = children_.find(NameId(parent, name));
  return it != children_.end() ? it->second : -1;
}

// An empty path stays at start; the first missing name ends the walk with -1.
int TrsStorage::FindPath(int start, const std::string& path) const {
  int number = start;
  for (const std::string& name : PathNames(path)) {
    number = FindChild(number, name);
    if (number < 0) return -1;
  }
  return number;
}

int TrsStorage::MakePath(int start, const std::string& path) {
  int number = start;
  for (const std::string& name : PathNames(path)) {
    // The current vector size is offered as the new creation number, so sections_[n].Number is n
    // for every section; for an existing name the offer is discarded.
    const auto [it, created] =
        children_.try_emplace(NameId(number, name), static_cast<int>(sections_.size()));
    if (created) {
      sections_.push_back(TrsSectionItem{name, it->second, number});
      indexed_ = false;
    }
    number = it->second;
  }
  return number;
}

void TrsStorage::SetRootSection(const std::string& path) { current_ = MakePath(0, path); }

int TrsStorage::FindSection(const std::string& path) const { return FindPath(0, path); }

void TrsStorage::SectionListGrow(int count) {
  // Negative hints count as 0.
  sections_.reserve(sections_.size() + static_cast<size_t>(std::clamp(count, 0, kMaxGrowHint)));
}

void TrsStorage::KeyListGrow(int count) {
  // Reserves only the pointer view, since std::map has no reserve.
  keyIndex_.reserve(keys_.size() + static_cast<size_t>(std::clamp(count, 0, kMaxGrowHint)));
}

const TrsKeyItem& TrsStorage::GetKeyItem(int index) const {
  Reindex();
  return *keyIndex_[static_cast<size_t>(index)];
}

bool TrsStorage::KeyFindRange(int sectionNumber, int& first, int& end) const {
  Reindex();
  // keys_ orders by section number first, so keyIndex_ is sorted by it and two binary searches
  // bound one section's keys.
  const auto begin = std::partition_point(keyIndex_.begin(), keyIndex_.end(),
                                          [&](const TrsKeyItem* key) {
                                            return key->SectionNumber < sectionNumber;
                                          });
  const auto past = std::partition_point(begin, keyIndex_.end(), [&](const TrsKeyItem* key) {
    return key->SectionNumber == sectionNumber;
  });
  if (begin == past) return false;
  first = static_cast<int>(begin - keyIndex_.begin());
  end = static_cast<int>(past - keyIndex_.begin());
  return true;
}

const TrsKeyItem* TrsStorage::FindKey(int sectionNumber, const std::string& name) const {
  const auto it = keys_.find(NameId(sectionNumber, name));
  return it != keys_.end() ? &it->second : nullptr;
}

const TrsValue* TrsStorage::FindValue(const std::string& name) const {
  const KeyPath key = SplitKeyName(name);
  // A leading separator starts at the root; otherwise the path is taken from the current section.
  const int section = FindPath(key.fromRoot ? 0 : current_, key.path);
  if (section < 0) return nullptr;
  const TrsKeyItem* item = FindKey(section, key.name);
  return item != nullptr ? &item->Value : nullptr;
}

int TrsStorage::GetKeyType(const std::string& name) const {
  const TrsValue* value = FindValue(name);
  // The variant's index is the TrsKeyType code, for example 3 for an int32_t.
  return value != nullptr ? static_cast<int>(value->index()) : -1;
}

void TrsStorage::SetValue(const std::string& name, TrsValue value) {
  const KeyPath key = SplitKeyName(name);
  // Missing sections on the path are created, so a write never fails for want of a section.
  const int section = MakePath(key.fromRoot ? 0 : current_, key.path);
  const auto it = keys_.find(NameId(section, key.name));
  if (it != keys_.end()) {
    // Replacing a value keeps the first spelling of the name and the map node, so the indexed
    // views stay valid without reindexing.
    it->second.Value = std::move(value);
    return;
  }
  keys_.emplace(NameId(section, key.name), TrsKeyItem{key.name, section, std::move(value)});
  indexed_ = false;
}
