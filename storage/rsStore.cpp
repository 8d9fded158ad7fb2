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
  bool fromRoot;
  std::string path;
  std::string name;
};

KeyPath SplitKeyName(const std::string& name) {
  const size_t last = name.find_last_of("\\/");
  if (last == std::string::npos) return {false, "", name};
  return {IsPathSeparator(name[0]), name.substr(0, last), name.substr(last + 1)};
}

}  // namespace

// ---- TrsStorageData ----

TrsStorageData::~TrsStorageData() {
  if (storage_ != nullptr) storage_->data_ = nullptr;
}

void TrsStorageData::StartProgress() {
  progressTotal = 0;
  progressCount = 0;
  lastPercent_ = -1;
}

void TrsStorageData::Load() {
  if (storage_ == nullptr) return;
  struct RootBack {
    TrsStorage& storage;
    ~RootBack() { storage.current_ = 0; }
  } rootBack{*storage_};
  StartProgress();
  InternalLoad();
}

void TrsStorageData::Save() {
  if (storage_ == nullptr) return;
  struct RootBack {
    TrsStorage& storage;
    ~RootBack() { storage.current_ = 0; }
  } rootBack{*storage_};
  StartProgress();
  InternalSave();
}

void TrsStorageData::DoProgress() {
  if (!OnProgress || progressTotal <= 0) return;
  const int percent = static_cast<int>(static_cast<long long>(progressCount) * 100 / progressTotal);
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
  if (data_ != nullptr) data_->storage_ = nullptr;
  if (data != nullptr && data->storage_ != nullptr) data->storage_->data_ = nullptr;
  data_ = data;
  if (data_ != nullptr) data_->storage_ = this;
}

void TrsStorage::Load() {
  Clear();
  if (data_ != nullptr) data_->Load();
}

void TrsStorage::Save() {
  if (data_ != nullptr) data_->Save();
}

void TrsStorage::Clear() {
  sections_.assign(1, TrsSectionItem{"", 0, 0});
  order_.clear();
  keys_.clear();
  current_ = 0;
}

const TrsSectionItem& TrsStorage::GetSectionItem(int index) const {
  return sections_[static_cast<size_t>(order_[static_cast<size_t>(index)])];
}

std::string TrsStorage::SectionFullName(int index) const {
  if (index < 0) return "";
  std::vector<const std::string*> names;
  for (int number = order_[static_cast<size_t>(index)]; number != 0;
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

size_t TrsStorage::ChildPosition(int parent, const std::string& name) const {
  const auto it = std::lower_bound(order_.begin(), order_.end(), 0, [&](int number, int) {
    const TrsSectionItem& section = sections_[static_cast<size_t>(number)];
    if (section.ParentNumber != parent) return section.ParentNumber < parent;
    return CompareText(section.Name, name) < 0;
  });
  return static_cast<size_t>(it - order_.begin());
}

int TrsStorage::FindChild(int parent, const std::string& name) const {
  const size_t position = ChildPosition(parent, name);
  if (position == order_.size()) return -1;
  const TrsSectionItem& section = sections_[static_cast<size_t>(order_[position])];
  return section.ParentNumber == parent && CompareText(section.Name, name) == 0 ? section.Number
                                                                                : -1;
}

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
    const int child = FindChild(number, name);
    if (child >= 0) {
      number = child;
      continue;
    }
    const int created = static_cast<int>(sections_.size());
    sections_.push_back(TrsSectionItem{name, created, number});
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(ChildPosition(number, name)),
                  created);
    number = created;
  }
  return number;
}

void TrsStorage::SetRootSection(const std::string& path) { current_ = MakePath(0, path); }

int TrsStorage::FindSection(const std::string& path) const { return FindPath(0, path); }

void TrsStorage::SectionListGrow(int count) {
  order_.reserve(order_.size() + static_cast<size_t>(std::clamp(count, 0, kMaxGrowHint)));
  sections_.reserve(order_.capacity() + 1);
}

void TrsStorage::KeyListGrow(int count) {
  keys_.reserve(keys_.size() + static_cast<size_t>(std::clamp(count, 0, kMaxGrowHint)));
}

size_t TrsStorage::KeyPosition(int sectionNumber, const std::string& name) const {
  const auto it = std::lower_bound(keys_.begin(), keys_.end(), 0, [&](const TrsKeyItem& key, int) {
    if (key.SectionNumber != sectionNumber) return key.SectionNumber < sectionNumber;
    return CompareText(key.Name, name) < 0;
  });
  return static_cast<size_t>(it - keys_.begin());
}

bool TrsStorage::KeyFindRange(int sectionNumber, int& first, int& end) const {
  const auto begin = std::partition_point(keys_.begin(), keys_.end(), [&](const TrsKeyItem& key) {
    return key.SectionNumber < sectionNumber;
  });
  const auto past = std::partition_point(begin, keys_.end(), [&](const TrsKeyItem& key) {
    return key.SectionNumber == sectionNumber;
  });
  if (begin == past) return false;
  first = static_cast<int>(begin - keys_.begin());
  end = static_cast<int>(past - keys_.begin());
  return true;
}

const TrsKeyItem* TrsStorage::FindKey(int sectionNumber, const std::string& name) const {
  const size_t position = KeyPosition(sectionNumber, name);
  if (position == keys_.size()) return nullptr;
  const TrsKeyItem& key = keys_[position];
  return key.SectionNumber == sectionNumber && CompareText(key.Name, name) == 0 ? &key : nullptr;
}

const TrsValue* TrsStorage::FindValue(const std::string& name) const {
  const KeyPath key = SplitKeyName(name);
  const int section = FindPath(key.fromRoot ? 0 : current_, key.path);
  if (section < 0) return nullptr;
  const TrsKeyItem* item = FindKey(section, key.name);
  return item != nullptr ? &item->Value : nullptr;
}

int TrsStorage::GetKeyType(const std::string& name) const {
  const TrsValue* value = FindValue(name);
  return value != nullptr ? static_cast<int>(value->index()) : -1;
}

void TrsStorage::SetValue(const std::string& name, TrsValue value) {
  const KeyPath key = SplitKeyName(name);
  const int section = MakePath(key.fromRoot ? 0 : current_, key.path);
  const size_t position = KeyPosition(section, key.name);
  if (position < keys_.size() && keys_[position].SectionNumber == section &&
      CompareText(keys_[position].Name, key.name) == 0) {
    keys_[position].Value = std::move(value);
    return;
  }
  keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(position),
               TrsKeyItem{key.name, section, std::move(value)});
}
