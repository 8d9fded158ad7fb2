/*
 * Keeps the list of paths and mirrors it as actions of a menu. Every change to the list ends in
 * RebuildCommands, which replaces all the actions, putting one for each entry in front of the
 * action given to ShowIn. Before ShowIn names a menu, the list changes but no actions exist. A
 * chosen command goes through Choose, which reorders the list before calling OnClick.
 */
#include "app/TBXMRUList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include <QAction>
#include <QMenu>
#include <QString>

namespace {

bool SameTextNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::toupper(x) == std::toupper(y);
         });
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  // If absolute fails, the error is ignored and the path is kept as given. Otherwise "." and ".."
  // parts are folded away: "/a/./b/../p.bsq" becomes "/a/p.bsq".
  return absolute.empty() ? path : absolute.lexically_normal().string();
}

}  // namespace

TTBXMRUList::TTBXMRUList(int maxItems, QObject* parent) : QObject(parent), maxItems_(maxItems) {}

void TTBXMRUList::SetItems(std::vector<std::string> items) {
  // Entries are cut from the end, so the first maxItems_ are kept.
  if (static_cast<int>(items.size()) > maxItems_) items.resize(static_cast<size_t>(maxItems_));
  items_ = std::move(items);
  RebuildCommands();
}

void TTBXMRUList::Add(const std::string& path) {
  const std::string absolute = AbsolutePath(path);
  const auto same = std::find_if(items_.begin(), items_.end(), [&](const std::string& item) {
    return SameTextNoCase(item, absolute);
  });
  // Erasing the match before inserting keeps a single entry per file. After the insert the list
  // may be one over maxItems_, and the resize drops the last, oldest entry.
  if (same != items_.end()) items_.erase(same);
  items_.insert(items_.begin(), absolute);
  if (static_cast<int>(items_.size()) > maxItems_) items_.resize(static_cast<size_t>(maxItems_));
  RebuildCommands();
}

void TTBXMRUList::Append(const std::string& path) {
  // Unlike Add, this neither makes the path absolute nor removes a duplicate.
  if (static_cast<int>(items_.size()) >= maxItems_) return;
  items_.push_back(path);
  RebuildCommands();
}

void TTBXMRUList::ShowIn(QMenu* menu, QAction* before) {
  menu_ = menu;
  before_ = before;
  RebuildCommands();
}

void TTBXMRUList::Choose(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  // The path is copied before the erase. OnClick runs after the rebuild, so it sees the list and
  // the menu already reordered.
  const std::string path = items_[static_cast<size_t>(index)];
  items_.erase(items_.begin() + index);
  items_.insert(items_.begin(), path);
  RebuildCommands();
  if (OnClick) OnClick(path);
}

std::string TTBXMRUList::Caption(int index, const std::string& path) {
  std::string name;
  // For a path without '/', npos + 1 wraps to 0 and the whole path is taken. Each '&' is doubled
  // so that the menu shows it instead of making it an accelerator.
  for (char c : path.substr(path.find_last_of('/') + 1)) {
    name += c;
    if (c == '&') name += '&';
  }
  // Index 0 gets "&1", 8 gets "&9", 9 gets "&A" and 34 gets "&Z". From 35 on there is no
  // accelerator.
  if (index < 0 || index >= 9 + 26) return name;
  const char key = index < 9 ? static_cast<char>('1' + index) : static_cast<char>('A' + index - 9);
  return std::string("&") + key + " " + name;
}

void TTBXMRUList::RebuildCommands() {
  for (QAction* command : commands_) delete command;
  commands_.clear();
  if (menu_ == nullptr) return;
  // Each action captures its index, which matches only the list it was built from. That is why
  // every change rebuilds all of the actions.
  for (size_t i = 0; i < items_.size(); ++i) {
    auto* command =
        new QAction(QString::fromLocal8Bit(Caption(static_cast<int>(i), items_[i])), menu_);
    // Queued: choosing rebuilds the commands, the chosen one among them.
    connect(
        command, &QAction::triggered, this, [this, i] { Choose(static_cast<int>(i)); },
        Qt::QueuedConnection);
    menu_->insertAction(before_, command);
    commands_.push_back(command);
  }
}
