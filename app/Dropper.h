// Makes one widget of a window accept files dropped from the desktop, and reports each dropped
// name, or the files (or folders) inside a dropped folder, through OnDrop.
//
//   TFileDropper dropper(window);
//   dropper.DropSite = fileList;                  // not owned; may go before the dropper does
//   dropper.OnDrop = [](QObject*, const std::string& path) { ... };
//   dropper.AllowDir = false;
//   dropper.Loaded();                             // from here on fileList takes drops of files
//
// Only drags that carry local files (text/uri-list) are taken; every other drag and event reaches
// the drop site as before. Names are 8-bit texts of at most kMaxDroppedName bytes, in the order
// the drag lists them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

class QEvent;
class QMimeData;
class QWidget;

using TOnDrop = std::function<void(QObject* Sender, const std::string& Filename)>;

class TFileDropper : public QObject {
  Q_OBJECT

 public:
  // Longest dropped name taken; the rest of a longer one is cut off.
  static constexpr std::size_t kMaxDroppedName = 255;

  explicit TFileDropper(QObject* owner = nullptr);
  ~TFileDropper() override;
  TFileDropper(const TFileDropper&) = delete;  // one filter on one drop site
  TFileDropper& operator=(const TFileDropper&) = delete;

  // Puts the filter on DropSite (nothing when it is not set); call once the properties are set.
  void Loaded();
  void BeforeDestruction();
  // Takes the filter off the drop site again and forgets the drop site.
  void Uninitialize();

  // Reports every local file name of a drop through Add, setting MultiDropIndex and MultiDropTotal.
  void DropFile(const QMimeData& drop);
  // What one dropped name yields, by AllowDir, OnlyDirs and the recursion options.
  void Add(const std::string& name);
  // Reports the names of files, or of folders, inside folder.
  void AddFolder(const std::string& folder);
  // True for a folder, and for a name that cannot be examined (such as a cut name).
  static bool IsDirectory(const std::string& name);

  // The local file names of a drag, cut at kMaxDroppedName bytes; empty when it carries none.
  static std::vector<std::string> DroppedNames(const QMimeData& drop);

  std::int32_t MultiDropIndex = 0;
  std::int32_t MultiDropTotal = 0;
  QWidget* DropSite = nullptr;
  TOnDrop OnDrop;
  bool AllowDir = true;
  bool OnlyDirs = false;
  bool OnlyLeafs = false;
  bool RecurseAllSubFolders = false;
  bool RecurseOneSubFolder = false;
  std::string FileMaskText;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The filter on the drop site's window: takes drags of local files, passes on everything else.
  bool WndProc(QEvent* event);
  void Report(const std::string& name);

  // The widget that really receives the drops (a scroll area's viewport), watched for its life.
  QPointer<QWidget> dropSiteHandle;
  bool oldAcceptDrops = false;
};
