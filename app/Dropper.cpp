/*
 * Makes a widget accept drags of local files and reports each dropped name, or the entries of a
 * dropped folder, through OnDrop. Loaded puts the filter on the widget that really gets the drops
 * and saves its acceptDrops, which Uninitialize puts back. A drop runs eventFilter, WndProc,
 * DropFile, then Add for each name. Add either reports the name or hands a folder to AddFolder,
 * which recurses only under RecurseAllSubFolders.
 */
#include "app/Dropper.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "platform/Files.h"

namespace {

const char kAllEntries[] = "*.*";

std::string JoinPath(const std::string& folder, const std::string& name) {
  // Keeps a folder that already ends in '/' from getting a second one: "/tmp/" and "a" give
  // "/tmp/a".
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Names beginning with '.' are passed over in every listing: ".", ".." and hidden entries.
bool IsDotEntry(const platform::FolderEntry& entry) {
  return !entry.name.empty() && entry.name.front() == '.';
}

// A file name is bytes, whatever their encoding: the address carries them percent-encoded, and
// only a name on another host needs Qt's own reading of it.
std::string LocalFileName(const QUrl& url) {
  if (!url.host().isEmpty()) return url.toLocalFile().toLocal8Bit().toStdString();
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

bool CarriesLocalFiles(const QMimeData* drop) {
  return drop != nullptr && !TFileDropper::DroppedNames(*drop).empty();
}

}  // namespace

TFileDropper::TFileDropper(QObject* owner) : QObject(owner) {}

TFileDropper::~TFileDropper() { BeforeDestruction(); }

void TFileDropper::Loaded() {
  if (DropSite == nullptr) return;
  // Drops land on a scroll area's viewport, not on the frame around it.
  auto* scrollArea = qobject_cast<QAbstractScrollArea*>(DropSite);
  dropSiteHandle = scrollArea != nullptr ? scrollArea->viewport() : DropSite;
  // Saved so that Uninitialize can give the widget back the setting it had.
  oldAcceptDrops = dropSiteHandle->acceptDrops();
  dropSiteHandle->installEventFilter(this);
  dropSiteHandle->setAcceptDrops(true);
}

void TFileDropper::BeforeDestruction() { Uninitialize(); }

void TFileDropper::Uninitialize() {
  // The QPointer is null once the widget is gone, so nothing is touched then.
  if (dropSiteHandle) {
    dropSiteHandle->removeEventFilter(this);
    dropSiteHandle->setAcceptDrops(oldAcceptDrops);
  }
  DropSite = nullptr;
  dropSiteHandle = nullptr;
}

bool TFileDropper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dropSiteHandle && WndProc(event)) return true;
  return QObject::eventFilter(watched, event);
}

bool TFileDropper::WndProc(QEvent* event) {
  if (DropSite == nullptr) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      auto* drag = static_cast<QDropEvent*>(event);
      // Returning false lets the widget handle any other drag as it would without the filter.
      if (!CarriesLocalFiles(drag->mimeData())) return false;
      // Only the names are taken: a copy, so that no source ever deletes what it offered.
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      if (event->type() == QEvent::Drop) DropFile(*drag->mimeData());
      return true;
    }
    default:
      return false;
  }
}

std::vector<std::string> TFileDropper::DroppedNames(const QMimeData& drop) {
  std::vector<std::string> names;
  if (!drop.hasUrls()) return names;
  for (const QUrl& url : drop.urls()) {
    if (!url.isLocalFile()) continue;
    std::string name = LocalFileName(url);
    // A name of 300 bytes keeps its first 255.
    if (name.size() > kMaxDroppedName) name.resize(kMaxDroppedName);
    names.push_back(std::move(name));
  }
  return names;
}

void TFileDropper::DropFile(const QMimeData& drop) {
  const std::vector<std::string> names = DroppedNames(drop);
  // Set before the loop, so every OnDrop call made during this drop sees the full count.
  MultiDropTotal = static_cast<std::int32_t>(names.size());
  for (std::int32_t i = 0; i < MultiDropTotal; ++i) {
    MultiDropIndex = i;
    Add(names[static_cast<std::size_t>(i)]);
  }
}

void TFileDropper::Report(const std::string& name) {
  if (OnDrop) OnDrop(this, name);
}

void TFileDropper::Add(const std::string& name) {
  // A file is reported as it is unless OnlyDirs is set. A folder, or a name that cannot be
  // examined, goes on below. The main window sets AllowDir to false, so a folder dropped there
  // yields nothing.
  if (!IsDirectory(name) && !OnlyDirs) {
    Report(name);
    return;
  }
  if (!AllowDir) return;
  // Without recursion a folder is reported as one name.
  if (!RecurseAllSubFolders && !RecurseOneSubFolder) {
    Report(name);
    return;
  }
  // With RecurseOneSubFolder alone, AddFolder lists a single level, since it only descends under
  // RecurseAllSubFolders.
  if (OnlyDirs && !OnlyLeafs) Report(name);
  AddFolder(name);
}

void TFileDropper::AddFolder(const std::string& folder) {
  const std::string mask = FileMaskText.empty() ? kAllEntries : FileMaskText;

  bool hasSubFolders = false;
  // Under OnlyLeafs, a folder that has any subfolder reports none of its own files.
  if (OnlyLeafs) {
    for (const platform::FolderEntry& entry : platform::ListFolder(JoinPath(folder, kAllEntries))) {
      if (!IsDotEntry(entry) && IsDirectory(JoinPath(folder, entry.name))) {
        hasSubFolders = true;
        break;
      }
    }
    if (!hasSubFolders && OnlyDirs) Report(folder);
  }

  if (!OnlyDirs && !hasSubFolders) {
    for (const platform::FolderEntry& entry : platform::ListFolder(JoinPath(folder, mask))) {
      if (!IsDotEntry(entry) && !entry.isDirectory) Report(JoinPath(folder, entry.name));
    }
  }

  if (RecurseAllSubFolders) {
    for (const platform::FolderEntry& entry : platform::ListFolder(JoinPath(folder, kAllEntries))) {
      if (IsDotEntry(entry) || !entry.isDirectory) continue;
      const std::string subFolder = JoinPath(folder, entry.name);
      if (OnlyDirs && !OnlyLeafs) Report(subFolder);
      AddFolder(subFolder);
    }
  }
}

bool TFileDropper::IsDirectory(const std::string& name) {
  const platform::PathKind kind = platform::StatPath(name.c_str());
  // A name that cannot be examined counts as a folder, so Add never reports it as a file.
  return kind == platform::PathKind::Directory || kind == platform::PathKind::Missing;
}
