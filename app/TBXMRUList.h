// A list of recently used files shown as commands of a menu: the recent projects (at most 10,
// newest first) and the rule files of the "&Insert Rule" menu (at most 400, in scan order).
//
//   TTBXMRUList recent(10);
//   recent.ShowIn(fileMenu, separatorAfterTheEntries);
//   recent.OnClick = [](const std::string& path) { open(path); };
//   recent.Add("/home/u/p.bsq");        // made absolute, put (or moved) to the top
//
// Choosing a command moves its entry to the top of the list, then calls OnClick with its path.
// The menu and the action named in ShowIn must outlive the list's use of them.
#ifndef BRISQUEL_APP_TBXMRULIST_H_
#define BRISQUEL_APP_TBXMRULIST_H_

#include <functional>
#include <string>
#include <vector>

#include <QObject>

class QAction;
class QMenu;

class TTBXMRUList : public QObject {
 public:
  explicit TTBXMRUList(int maxItems, QObject* parent = nullptr);

  int MaxItems() const { return maxItems_; }
  const std::vector<std::string>& Items() const { return items_; }
  // Replaces the whole list; entries beyond MaxItems are dropped.
  void SetItems(std::vector<std::string> items);
  void Clear() { SetItems({}); }

  // The path, made absolute, goes to the top; an entry naming the same file (compared without
  // regard to case) moves up and takes the new text. The oldest entries beyond MaxItems drop.
  void Add(const std::string& path);
  // Appends the path as it stands; dropped at once when the list is full.
  void Append(const std::string& path);

  // The entries appear as commands of the menu in front of the given action.
  void ShowIn(QMenu* menu, QAction* before);
  // The commands shown, in list order.
  const std::vector<QAction*>& Commands() const { return commands_; }
  // Acts as choosing the entry at that index from the menu.
  void Choose(int index);

  // "&1 name.bsq": the accelerator ("1" to "9", then "A" to "Z", then none) and the file's name
  // without its folder, with every "&" doubled.
  static std::string Caption(int index, const std::string& path);

  std::function<void(const std::string& path)> OnClick;

 private:
  void RebuildCommands();

  int maxItems_;
  std::vector<std::string> items_;
  QMenu* menu_ = nullptr;
  QAction* before_ = nullptr;
  std::vector<QAction*> commands_;
};

#endif  // BRISQUEL_APP_TBXMRULIST_H_
