// SupportFilesWindowCuedTest.cpp — the support files window on the real cue server beside another client (a Python peer on 127.0.0.2).
#include "windows/admin/SupportFilesWindow.h"

#include "cued/CueServerProcessSupport.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/PythonPeer.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/ServerListener.h"
#include "windows/admin/SupportFileHeadersTableWidget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

const std::string kSupportFilesPeer = std::string(SONAVO_SOURCE_DIR) + "/tests/windows/admin/sfiles_peer.py";

std::string Hex(const QByteArray& bytes) { return bytes.toHex().toStdString(); }

QMessageBox* FindBox(const QString& title) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    if (box != nullptr && box->isVisible() && box->windowTitle() == title) return box;
  }
  return nullptr;
}

void CloseBoxes() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    if (box != nullptr && box->isVisible() && !box->buttons().isEmpty()) box->buttons().front()->click();
  }
}

class SupportFilesWindowCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    ASSERT_EQ(home_.Create("sonavo-sfiles-cued", "HOME"), 0);
    ASSERT_EQ(files_.Create("sonavo-sfiles-local", nullptr), 0);
    StartAll();
    window_ = std::make_unique<SupportFilesWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(mixerListener_.Port(), cuePort_);
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->show();
    window_->ConnectTo("127.0.0.1");
    ASSERT_TRUE(mixerListener_.Accept());
    ASSERT_TRUE(WaitForGui([&] { return window_->IsAutomationConnected() && Table()->IsWritable(); }))
        << cued_->Output();
    peer_ = std::make_unique<msgkit_test::PythonPeer>(kSupportFilesPeer, "edit", cuePort_);
    ASSERT_TRUE(peer_->WaitForLine("READY")) << peer_->Output();
  }
  void TearDown() override {
    if (peer_) {
      (void)peer_->SendLine("END");
      EXPECT_EQ(peer_->Finish(), 0) << peer_->Output();
    }
    CloseBoxes();
    window_.reset();
    CueServerProcessFixture::TearDown();
  }
  SupportFileHeadersTableWidget* Table() const { return window_->GetFilesTable(); }
  QString Local(const QString& name) const { return QString::fromStdString(files_.Path()) + "/" + name; }
  QString WriteLocal(const QString& name, const QByteArray& bytes) const {
    QFile file(Local(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size());
    return Local(name);
  }
  // The server's support files as the other client reads them (see sfiles_peer.py).
  QJsonObject List() {
    const std::string tag = std::to_string(++requests_);
    const std::string prefix = "LIST" + tag + " ";
    if (!peer_->SendLine("LIST " + tag) || !peer_->WaitForLine(prefix)) return QJsonObject();
    const std::string& out = peer_->Output();
    const size_t start = out.find(prefix) + prefix.size();
    return QJsonDocument::fromJson(QByteArray::fromStdString(out.substr(start, out.find('\n', start) - start)))
        .object();
  }
  bool PeerAdds(int id, const QByteArray& name, const QByteArray& comment, const QByteArray& data) {
    const std::string tag = std::to_string(++requests_);
    // "-" stands for an empty field.
    const auto word = [](const QByteArray& bytes) { return bytes.isEmpty() ? std::string("-") : Hex(bytes); };
    return peer_->SendLine("ADD " + tag + " " + std::to_string(id) + " " + word(name) + " " + word(comment) + " " +
                           word(data)) &&
           peer_->WaitForLine("ADD" + tag + "\n");
  }
  bool RowsAre(int count) {
    return WaitForGui([&] { return Table()->GetNumRows() == count; });
  }
  int32_t IdOf(const char* name) const {
    for (const int32_t id : Table()->GetIdsInReceivedOrder()) {
      if (Table()->FindRowItem(id)->GetName() == name) return id;
    }
    return -1;
  }

  msgkit_test::ScopedTemporaryFolder home_;
  msgkit_test::ScopedTemporaryFolder files_;
  ServerListener mixerListener_;  // a stand-in mixer: the files live on the cue server only
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<SupportFilesWindow> window_;
  std::unique_ptr<msgkit_test::PythonPeer> peer_;
  int requests_ = 0;
};

TEST_F(SupportFilesWindowCuedTest, ImportStoresHeaderAndOneLevelNineBlockThatZlibRestores) {
  QByteArray varied;
  for (int i = 0; i < 200000; ++i) varied.append(char((i * 7919) >> 3));
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const std::vector<Case> cases = {
      {"show.txt", QByteArray("Act one\nAct two\n").repeated(100)}, {"empty.bin", QByteArray()}, {"varied.raw", varied}};
  QStringList paths;
  for (const Case& c : cases) paths << WriteLocal(c.name, c.bytes);
  Table()->ImportFilesChosen(paths);
  ASSERT_TRUE(RowsAre(3)) << peer_->Output();
  EXPECT_TRUE(WaitForGui([&] { return window_->GetUndoTitle() == "Import Support Files"; }))
      << window_->GetUndoTitle().toStdString();

  QJsonObject files;
  ASSERT_TRUE(WaitForGui([&] {
    files = List();
    int complete = 0;
    for (const QString& id : files.keys()) complete += files[id].toObject()["blocks"].toInt() == 1 ? 1 : 0;
    return complete == 3;
  })) << peer_->Output();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject file;
    for (const QString& id : files.keys()) {
      if (files[id].toObject()["name"].toString().toStdString() == Hex(c.name)) file = files[id].toObject();
    }
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(file["what"].toString(), "dboy");
    if (c.bytes.isEmpty()) {
      EXPECT_TRUE(file["size"].isNull());  // "sf_h" is left out for 0
    } else {
      EXPECT_EQ(file["size"].toInt(), c.bytes.size());
    }
    EXPECT_EQ(file["magic"].toString(), "zlic");
    EXPECT_EQ(file["count"].toInt(), c.bytes.size());
    EXPECT_TRUE(file["level9"].toBool());
    EXPECT_EQ(file["data"].toString().toStdString(), Hex(c.bytes));
  }
  const int32_t show = IdOf("show.txt");
  ASSERT_GE(show, 0);
  QString cell;
  Table()->GetCellText(cell, SupportFileHeadersTableWidget::kColumnFileSize, show, Table()->FindRowItem(show));
  EXPECT_EQ(cell, QString("%1 bytes").arg(cases[0].bytes.size()));
}

TEST_F(SupportFilesWindowCuedTest, SameNamedImportUpdatesTheFirstReceivedRowAndKeepsItsIdAndComment) {
  ASSERT_TRUE(PeerAdds(901, "a.txt", "keep me", "old")) << peer_->Output();
  ASSERT_TRUE(RowsAre(1));
  ASSERT_TRUE(PeerAdds(902, "a.txt", "second", "other")) << peer_->Output();
  ASSERT_TRUE(RowsAre(2));

  // Both rows of the shared name are drawn light red (the editable cells unshaded).
  ASSERT_TRUE(WaitForGui([&] { return Table()->HasDuplicateName(901) && Table()->HasDuplicateName(902); }));
  const QImage shot = Table()->viewport()->grab().toImage();
  for (const int32_t id : {901, 902}) {
    const QRect cell = Table()->visualRect(
        Table()->GetModel()->index(Table()->GetRowOfId(id), SupportFileHeadersTableWidget::kColumnComment));
    EXPECT_EQ(QColor(shot.pixel(cell.left() + 3, cell.center().y())), QColor(255, 200, 200)) << id;
  }

  Table()->ImportFilesChosen({WriteLocal("a.txt", "brand new content")});
  QJsonObject files;
  ASSERT_TRUE(WaitForGui([&] {
    files = List();
    return files["901"].toObject()["data"].toString().toStdString() == Hex("brand new content");
  })) << peer_->Output();
  EXPECT_EQ(files.size(), 2);  // no new file
  EXPECT_EQ(files["901"].toObject()["cmt"].toString().toStdString(), Hex("keep me"));
  EXPECT_EQ(files["901"].toObject()["size"].toInt(), 17);
  EXPECT_EQ(files["902"].toObject()["data"].toString().toStdString(), Hex("other"));
  EXPECT_EQ(files["902"].toObject()["cmt"].toString().toStdString(), Hex("second"));
  EXPECT_EQ(FindBox("Couldn't import support files"), nullptr);

  // A rename clears both marks at the end of the next batch.
  ASSERT_TRUE(PeerAdds(902, "b.txt", "second", "other")) << peer_->Output();
  EXPECT_TRUE(WaitForGui([&] { return !Table()->HasDuplicateName(901) && !Table()->HasDuplicateName(902); }));
}

TEST_F(SupportFilesWindowCuedTest, FailedImportsAreListedAndTheOthersStillGoUp) {
  struct Case {
    const char* what;
    int missing;           // unreadable paths
    bool oversized;        // one file above the limit of 10 bytes
    int listedPaths;       // paths the box shows
    bool ellipsis;
    bool limitLine;
  };
  const std::vector<Case> cases = {{"twelve unreadable", 12, false, 10, true, false},
                                   {"ten unreadable", 10, false, 10, false, false},
                                   {"one above the limit", 0, true, 1, false, true}};
  int expectedRows = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseBoxes();
    Table()->SetMaxImportBytes(c.oversized ? 10 : kDefaultMaxSupportImportBytes);
    QStringList paths;
    for (int i = 0; i < c.missing; ++i) paths << Local(QString("missing-%1.txt").arg(i));
    if (c.oversized) paths << WriteLocal("big.bin", QByteArray(11, 'x'));
    const QString good = QString("good-%1.txt").arg(expectedRows);
    paths << WriteLocal(good, "fine");
    Table()->ImportFilesChosen(paths);
    ++expectedRows;
    ASSERT_TRUE(RowsAre(expectedRows));
    EXPECT_GE(IdOf(good.toUtf8().constData()), 0);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(WaitForGui([&] { return (box = FindBox("Couldn't import support files")) != nullptr; }));
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    const QString text = box->text();
    EXPECT_TRUE(text.startsWith("There the following files were not imported, due to an error while reading "
                                "them:\n\n"));
    int listed = 0;
    for (const QString& path : paths) listed += text.contains(path + "\n") ? 1 : 0;
    EXPECT_EQ(listed, c.listedPaths) << text.toStdString();
    if (c.missing > 10) EXPECT_FALSE(text.contains(paths[10]));
    EXPECT_EQ(text.contains("[...]"), c.ellipsis) << text.toStdString();
    EXPECT_EQ(text.contains("larger than 10 bytes"), c.limitLine) << text.toStdString();
  }
}

TEST_F(SupportFilesWindowCuedTest, ExportWritesLastComponentsIntoTheFolderAndReplacesLinksNotTheirTargets) {
  ASSERT_TRUE(PeerAdds(901, "../x", "", "up and out")) << peer_->Output();
  ASSERT_TRUE(PeerAdds(902, "/abs.txt", "", "absolute")) << peer_->Output();
  ASSERT_TRUE(PeerAdds(903, "plain.txt", "", "plain")) << peer_->Output();
  ASSERT_TRUE(PeerAdds(904, "..", "", "nowhere")) << peer_->Output();
  ASSERT_TRUE(PeerAdds(905, "nothing.txt", "", "")) << peer_->Output();
  ASSERT_TRUE(RowsAre(5));
  const QString out = Local("out");
  ASSERT_TRUE(QDir().mkpath(out));
  // A link where an exported file goes: the export replaces the link, never its target.
  const QString victim = WriteLocal("victim.txt", "untouched");
  ASSERT_TRUE(QFile::link(victim, out + "/plain.txt"));

  Table()->selectAll();
  Table()->ExportDirectoryChosen({out});
  EXPECT_EQ(Table()->GetExportFolder(), out + "/");
  QMessageBox* box = nullptr;
  ASSERT_TRUE(WaitForGui([&] { return (box = FindBox("File Export Complete")) != nullptr; }));
  EXPECT_EQ(box->text(), QString("Successfully exported 4 files to\ndirectory %1/").arg(out));
  struct Written {
    const char* name;
    QByteArray bytes;
  };
  for (const Written& w : std::vector<Written>{
           {"x", "up and out"}, {"abs.txt", "absolute"}, {"plain.txt", "plain"}, {"nothing.txt", ""}}) {
    QFile file(out + "/" + w.name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << w.name;
    EXPECT_EQ(file.readAll(), w.bytes) << w.name;
  }
  EXPECT_FALSE(QFileInfo(out + "/plain.txt").isSymLink());
  QFile victimFile(victim);
  ASSERT_TRUE(victimFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(victimFile.readAll(), "untouched");
  EXPECT_FALSE(QFileInfo::exists(Local("x")));  // "../x" stayed inside the folder
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);  // no temporary left

  // A folder that cannot be written: one error box per file, no completion box.
  CloseBoxes();
  Table()->ExportDirectoryChosen({Local("no-such-folder")});
  ASSERT_TRUE(WaitForGui([&] { return FindBox("Export file write error") != nullptr; }));
  EXPECT_TRUE(FindBox("Export file write error")->text().startsWith("Error writing exported support file to: " +
                                                                     Local("no-such-folder/")));
  EXPECT_EQ(FindBox("File Export Complete"), nullptr);
}

// Another client may store a block of any size: the export expands none past the import
// limit, says which file it left out, and still writes the others.
TEST_F(SupportFilesWindowCuedTest, ExportLeavesOutAFileLargerThanTheLimitAndSaysSo) {
  ASSERT_TRUE(PeerAdds(911, "big.bin", "", QByteArray(5000, 'z'))) << peer_->Output();
  ASSERT_TRUE(PeerAdds(912, "small.txt", "", "small")) << peer_->Output();
  ASSERT_TRUE(RowsAre(2));
  Table()->SetMaxImportBytes(1000);
  const QString out = Local("capped");
  ASSERT_TRUE(QDir().mkpath(out));
  Table()->selectAll();
  Table()->ExportDirectoryChosen({out});
  QMessageBox* box = nullptr;
  ASSERT_TRUE(WaitForGui([&] { return (box = FindBox("File Export Complete")) != nullptr; }));
  EXPECT_EQ(box->text(), QString("Successfully exported 1 files to\ndirectory %1/").arg(out));
  QMessageBox* refused = FindBox("Export file write error");
  ASSERT_NE(refused, nullptr);
  EXPECT_TRUE(refused->text().startsWith("Couldn't export support file big.bin:")) << refused->text().toStdString();
  EXPECT_TRUE(refused->text().contains("1000 bytes")) << refused->text().toStdString();
  EXPECT_FALSE(QFileInfo::exists(out + "/big.bin"));
  EXPECT_TRUE(QFileInfo::exists(out + "/small.txt"));
}

TEST_F(SupportFilesWindowCuedTest, DroppedFilesFromAFileManagerImportAndOtherDropsDoNot) {
  const QString path = WriteLocal("dropped.txt", "from the desktop");
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(path)});
  QMimeData text;
  text.setText("just text");
  const QPointF at(10, 10);
  QDropEvent textDrop(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  EXPECT_FALSE(Table()->CanDropAtRow(&textDrop));
  EXPECT_FALSE(Table()->DropAtRow(&textDrop));
  QDropEvent fileDrop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  EXPECT_TRUE(Table()->CanDropAtRow(&fileDrop));
  EXPECT_TRUE(Table()->DropAtRow(&fileDrop));
  ASSERT_TRUE(RowsAre(1));
  EXPECT_GE(IdOf("dropped.txt"), 0);
  EXPECT_TRUE(WaitForGui([&] { return window_->GetUndoTitle() == "Import Support File"; }));
}

TEST_F(SupportFilesWindowCuedTest, FilesMenuFollowsTheConnectionAndExportTheSelection) {
  QMenu* menu = window_->GetFilesMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(WaitForGui([&] { return menu->menuAction()->isEnabled(); }));
  QAction* exportItem = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->data().toInt() == SupportFileHeadersTableWidget::kMenuExport && !action->isSeparator()) {
      exportItem = action;
    }
  }
  ASSERT_NE(exportItem, nullptr);
  EXPECT_TRUE(exportItem->text().startsWith("&Export Selected Files"));
  Q_EMIT menu->aboutToShow();
  EXPECT_FALSE(exportItem->isEnabled());
  ASSERT_TRUE(PeerAdds(901, "one.txt", "", "1")) << peer_->Output();
  ASSERT_TRUE(RowsAre(1));
  Table()->selectAll();
  Q_EMIT menu->aboutToShow();
  EXPECT_TRUE(exportItem->isEnabled());

  // A window that has no cue server connection offers no "&Files" menu.
  SupportFilesWindow unconnected(Queue<String>(), kAllWindowTypesAllowed);
  unconnected.UpdateWindowStatus();
  ASSERT_NE(unconnected.GetFilesMenu(), nullptr);
  EXPECT_FALSE(unconnected.GetFilesMenu()->menuAction()->isEnabled());
  EXPECT_EQ(unconnected.GetFilesMenu()->title(), "&Files");
}

}  // namespace
}  // namespace msgkit
