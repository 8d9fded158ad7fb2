/*
 * Wraps each window property's getter and setter into functions that turn it into a TrsValue and
 * back, then copies the whole list between the window and one section of a TrsStorage. SaveValues
 * makes Section the store's root section and writes each property through SetValue, then the
 * placement text. LoadValues finds that section and hands each existing key to the property's
 * setter function, which refuses a key of a kind it cannot take. A string list travels as one
 * string key built by ListToText and split again by TextToList.
 */
#include "storage/rsPropSaver.h"

#include <string>

namespace {

// A string key, or the digits of an integer one, or nothing.
const std::string* TextOf(const TrsValue& value, std::string& digits) {
  // The returned pointer may point into digits, so the caller must keep digits alive until it has
  // used the text; an int32_t 42 or an int64_t 42 both give "42".
  if (const auto* text = std::get_if<std::string>(&value)) return text;
  if (const auto* number = std::get_if<int32_t>(&value)) return &(digits = std::to_string(*number));
  if (const auto* number = std::get_if<int64_t>(&value)) return &(digits = std::to_string(*number));
  return nullptr;
}

}  // namespace

void TrsPropSaver::AddInteger(const std::string& path, std::function<int32_t()> get,
                              std::function<void(int32_t)> set) {
  properties_.push_back(
      {path, [get] { return TrsValue(get()); },
       [set](const TrsValue& value) {
         // Only an int32_t key fits; an int64_t or a string key returns false and the property
         // keeps its value.
         if (const auto* number = std::get_if<int32_t>(&value)) {
           set(*number);
           return true;
         }
         return false;
       }});
}

void TrsPropSaver::AddText(const std::string& path, std::function<std::string()> get,
                           std::function<void(const std::string&)> set) {
  properties_.push_back({path, [get] { return TrsValue(get()); },
                         [set](const TrsValue& value) {
                           // Declared inside the setter so that the text TextOf points to stays
                           // valid through the call to set.
                           std::string digits;
                           const std::string* text = TextOf(value, digits);
                           if (text != nullptr) set(*text);
                           return text != nullptr;
                         }});
}

void TrsPropSaver::AddStringList(const std::string& path,
                                 std::function<std::vector<std::string>()> get,
                                 std::function<void(const std::vector<std::string>&)> set) {
  properties_.push_back({path, [get] { return TrsValue(ListToText(get())); },
                         [set](const TrsValue& value) {
                           std::string digits;
                           const std::string* text = TextOf(value, digits);
                           if (text != nullptr) set(TextToList(*text));
                           return text != nullptr;
                         }});
}

void TrsPropSaver::LoadValues() {
  if (Storage == nullptr) return;
  const int section = Storage->FindSection(Section);
  if (section < 0) return;
  for (const Property& property : properties_) {
    // The setter's false result is not acted on: a key of the wrong kind is passed over like a
    // missing one.
    if (const TrsKeyItem* key = Storage->FindKey(section, property.path)) property.set(key->Value);
  }
  // Runs after every listed property is set, so the placement is handed back last.
  if (KeepsPlacement()) {
    const TrsKeyItem* key = Storage->FindKey(section, kFormPlacementKey);
    if (key != nullptr) {
      if (const auto* text = std::get_if<std::string>(&key->Value)) PlacementSetter(*text);
    }
  }
}

void TrsPropSaver::SaveValues() {
  if (Storage == nullptr) return;
  // Its destructor sets the root section back to "" on every way out, including an exception from
  // a getter or from SetValue.
  struct RootBack {
    TrsStorage& storage;
    ~RootBack() { storage.SetRootSection(""); }
  } rootBack{*Storage};
  Storage->SetRootSection(Section);
  for (const Property& property : properties_) Storage->SetValue(property.path, property.get());
  if (!KeepsPlacement()) return;
  // An empty optional writes nothing, so an existing placement key stays as the store holds it.
  if (const std::optional<std::string> placement = PlacementGetter()) {
    Storage->WriteText(kFormPlacementKey, *placement);
  }
}

std::string TrsPropSaver::ListToText(const std::vector<std::string>& list) {
  std::string text;
  // Every entry gets its own CR LF: {"a","b"} gives "a\r\nb\r\n", and an empty list gives "".
  for (const std::string& entry : list) text += entry + "\r\n";
  return text;
}

std::vector<std::string> TrsPropSaver::TextToList(const std::string& text) {
  std::vector<std::string> list;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      list.push_back(text.substr(start));
      break;
    }
    list.push_back(text.substr(start, end - start));
    // A CR followed by LF counts as one break, a lone CR or LF as one each: "a\n\nb" gives
    // {"a","","b"}. A break at the very end leaves start at the size, so the loop ends without
    // adding an empty entry.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return list;
}
