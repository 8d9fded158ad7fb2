// Keeps a list of named properties of a window as keys of one section of a store.
//
// Each property is a path ("acSplitterPanelMain.SplitterPos") with a getter and a setter;
// the key has that name. An integer property is an integer key, a text property a string
// key, and a string list one string key with every entry followed by CR LF. SaveValues
// writes every listed property into the store and leaves all other sections and keys as
// they are, so that TrsStorage::Save writes them back unchanged; LoadValues sets, in list
// order, each property whose key exists (a key of another kind counts as missing, except
// that a text takes an integer's digits).
//
// Window placement: set both PlacementGetter and PlacementSetter to keep it under the key
// "FormPlacement" (a string), written after the listed properties and handed back after
// they are set; a getter that has no placement to give leaves the key as the store holds it.
// The getters and setters must outlive the saver's use.
#ifndef BRISQUEL_STORAGE_RSPROPSAVER_H_
#define BRISQUEL_STORAGE_RSPROPSAVER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/rsStore.h"

class TrsPropSaver {
 public:
  static constexpr const char* kFormPlacementKey = "FormPlacement";

  TrsStorage* Storage = nullptr;
  std::string Section;

  void AddInteger(const std::string& path, std::function<int32_t()> get,
                  std::function<void(int32_t)> set);
  void AddText(const std::string& path, std::function<std::string()> get,
               std::function<void(const std::string&)> set);
  void AddStringList(const std::string& path, std::function<std::vector<std::string>()> get,
                     std::function<void(const std::vector<std::string>&)> set);

  std::function<std::optional<std::string>()> PlacementGetter;
  std::function<void(const std::string&)> PlacementSetter;

  void LoadValues();
  void SaveValues();

  // The text of a list (each entry and CR LF) and back (split at CR LF, CR or LF; the
  // break after the last entry adds none).
  static std::string ListToText(const std::vector<std::string>& list);
  static std::vector<std::string> TextToList(const std::string& text);

 private:
  struct Property {
    std::string path;
    std::function<TrsValue()> get;
    std::function<bool(const TrsValue&)> set;  // false: the key's kind does not fit
  };
  bool KeepsPlacement() const { return PlacementGetter && PlacementSetter; }

  std::vector<Property> properties_;
};

#endif  // BRISQUEL_STORAGE_RSPROPSAVER_H_
