// Drags of local files as the platform delivers them: enter, move and drop, sent to an editor's
// viewport, where drops land.
//
//   EXPECT_TRUE(DragAndDropFiles(*editor, {"/tmp/a.log", "/tmp/b.log"}));
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

inline std::unique_ptr<QMimeData> FileDrag(const std::vector<std::string>& paths) {
  auto mime = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const std::string& path : paths) {
    // A name's bytes, whatever their encoding, as a file manager puts them in the address.
    const QByteArray name = QByteArray::fromStdString(path).toPercentEncoding("/");
    urls.push_back(QUrl::fromEncoded("file://" + name));
  }
  mime->setUrls(urls);
  return mime;
}

// True when both the entering drag and the drop were accepted; a taken drop is a copy.
inline bool DragAndDrop(QPlainTextEdit& target, const QMimeData& mime) {
  QWidget* site = target.viewport();
  const QPoint at(5, 5);
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(site, &enter);
  QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(site, &move);
  QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(site, &drop);
  const bool taken = enter.isAccepted() && drop.isAccepted();
  if (taken) {
    EXPECT_EQ(Qt::CopyAction, drop.dropAction());
  }
  return taken;
}

inline bool DragAndDropFiles(QPlainTextEdit& target, const std::vector<std::string>& paths) {
  return DragAndDrop(target, *FileDrag(paths));
}
