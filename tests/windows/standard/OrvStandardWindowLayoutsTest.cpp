// OrvStandardWindowLayoutsTest.cpp — state uploads, the other-windows table and layout files of the standard window.
#include "windows/standard/OrvStandardWindow.h"

#include "msgkit/util/TypeCodes.h"
#include "ravozo/HostDaemon.h"
#include "msgkit/zlib/ZlibBlockCodec.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/SettingsStore.h"
#include "qtsupport/WindowLaunch.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/OrvCustomUtilityButtonWidget.h"
#include "windows/HostDaemonThread.h"
#include "windows/ServerListener.h"
#include "windows/SettingsWriteCounter.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QEventLoop>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

constexpr uint32_t kInputsType = MakeTypeCode("ovw@");
constexpr uint32_t kSecondType = MakeTypeCode("ovw1");

uint64_t gLayoutNowMicros = 5000000;
uint64_t LayoutTestClock() { return gLayoutNowMicros; }

// Layouts open windows only for a program with a path.
const Queue<String>& ProgramArgs() {
  static const Queue<String> args = [] {
    Queue<String> q;
    (void)q.AppendItem(String("sonavo"));
    return q;
  }();
  return args;
}

class TypedWindow : public OrvStandardWindow {
 public:
  explicit TypedWindow(uint32_t type, const Queue<String>& args = ProgramArgs())
      : OrvStandardWindow(args, kAllWindowTypesAllowed), type_(type) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return type_; }
  int saveAsRequests = 0;

 protected:
  void SaveLayoutAsRequester() override { saveAsRequests++; }

 private:
  uint32_t type_;
};

// Windows the layout opener makes in this process are recorded and deleted by the test.
std::vector<TypedWindow*> gOpened;
OrvMessageTransceiverThreadPool* gLayoutPool = nullptr;
OrvWindow* MakeRecordedWindow(const Queue<String>& args, uint32_t type, uint32_t) {
  auto* window = new TypedWindow(type, args);
  window->SetHostDaemonPort(1);  // nobody there
  window->SetConnectionMaster(gLayoutPool);  // the test's threads, ended with the test
  gOpened.push_back(window);
  return window;
}

// A window state as another process would upload it.
MessageRef StateOf(uint32_t type, const char* title) {
  MessageRef state = GetMessageFromPool(type);
  EXPECT_EQ(state->AppendString("ctitle", title), 0);
  return state;
}

using msgkit_test::WaitForGui;

// Notes the text of the message box of `title` when it is shown (the box may go with
// its window).
class BoxShownWatcher : public QObject {
 public:
  explicit BoxShownWatcher(const char* title) : title_(QString::fromUtf8(title)) {
    QApplication::instance()->installEventFilter(this);
  }
  ~BoxShownWatcher() override { QApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* candidate = qobject_cast<QMessageBox*>(watched);
    if (event->type() == QEvent::Show && candidate != nullptr && candidate->windowTitle() == title_) {
      seen = true;
      text = candidate->text();
      if (shown) shown();
    }
    return false;
  }
  bool seen = false;
  QString text;
  std::function<void()> shown;

 private:
  QString title_;
};

class OrvStandardWindowLayoutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(msgkit_test::TestApplication() != nullptr);
    ASSERT_EQ(home_.Create("sonavo-layouts", "HOME"), 0);
    // Opened windows find no host daemon on the service port, and a probe that answers,
    // so none tries to start a daemon of its own.
    ASSERT_TRUE(probe_.Ok());
    setenv("SONAVO_HOSTD", ("1:" + std::to_string(probe_.Port()) + ":1000").c_str(), 1);
    gOpened.clear();
    pool_ = std::make_unique<OrvMessageTransceiverThreadPool>(msgkit_test::TestApplication());
    gLayoutPool = pool_.get();
    SetWindowFactory(&MakeRecordedWindow);
    ASSERT_EQ(args_.AppendItem(String("sonavo")), 0);
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(w) != nullptr) delete w;
    }
    for (TypedWindow* w : gOpened) delete w;
    gOpened.clear();
    SetWindowFactory(nullptr);
    gLayoutPool = nullptr;
    pool_.reset();
    unsetenv("SONAVO_HOSTD");
  }
  static MessageRef NextOfKind(ServerListener& peer, uint32_t what, uint32_t* skippedUploads = nullptr) {
    for (int i = 0; i < 200; i++) {
      MessageRef m = peer.ReadMessage();
      if (!m || m->what == what) return m;
      if (skippedUploads != nullptr && m->what == MakeTypeCode("!Pc4")) (*skippedUploads)++;
    }
    return MessageRef();
  }
  QString Path(const char* name) const { return QString::fromStdString(home_.Path()) + "/" + name; }
  // Shows `first` and `second` on `daemon` and waits until each has learnt the other's state
  // from the "orv" node the other uploaded.
  void ShowOnHostDaemon(TypedWindow* first, TypedWindow* second, const HostDaemonThread& daemon) {
    for (TypedWindow* w : {first, second}) {
      w->SetConnectionMaster(pool_.get());
      w->SetHostDaemonPort(daemon.Port());
      w->InitializeWindow();
      w->show();
    }
    ASSERT_TRUE(WaitForGui([&] {
      return first->GetOtherWindows().GetNumItems() == 1 && second->GetOtherWindows().GetNumItems() == 1;
    }));
  }
  static void Feed(TypedWindow& window, const char* path, const MessageRef& data) {
    window.NodeUpdated(String(path), data, 2);
  }

  msgkit_test::ScopedTemporaryFolder home_;
  Queue<String> args_;
  std::unique_ptr<OrvMessageTransceiverThreadPool> pool_;
  ServerListener probe_;  // stands for a running host daemon's probe port
};

TEST_F(OrvStandardWindowLayoutsTest, MovesCoalesceIntoOneUploadAndCloseUploadsQuietly) {
  ServerListener host;
  ASSERT_TRUE(host.Ok());
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  auto* window = new TypedWindow(kInputsType);
  QPointer<TypedWindow> watch(window);
  window->SetClock(&LayoutTestClock);
  window->SetConnectionMaster(&pool);
  window->SetHostDaemonPort(host.Port());
  window->InitializeWindow();
  window->show();
  ASSERT_TRUE(host.Accept());
  ASSERT_TRUE(WaitForGui([&] { return window->IsHostConnected(); }));
  ASSERT_TRUE(NextOfKind(host, MakeTypeCode("!Pc4")));  // reaching the host daemon uploads once

  for (int i = 0; i < 40; i++) {
    window->move(100 + i, 80);
    window->resize(400 + i, 300);
    gLayoutNowMicros += 50000;  // still moving: each change pushes the deadline on
  }
  QTest::qWait(0);
  ASSERT_TRUE(window->IsStateUploadPending());
  gLayoutNowMicros += 3000000;  // quiet for three seconds
  ASSERT_TRUE(WaitForGui([&] { return !window->IsStateUploadPending(); }));

  // A marker sent afterwards shows how many uploads went before it.
  ASSERT_EQ(window->MigrateWindows(nullptr, "10.1.1.1"), 0);
  uint32_t extraUploads = 0;
  MessageRef upload = NextOfKind(host, MakeTypeCode("!Pc4"));
  ASSERT_TRUE(upload);
  ASSERT_TRUE(NextOfKind(host, MakeTypeCode("ovh3"), &extraUploads));
  EXPECT_EQ(extraUploads, 0u);
  MessageRef state;
  ASSERT_EQ(upload->ReadMessage("orv", state), 0);
  EXPECT_EQ(state->what, kInputsType);
  EXPECT_FALSE(upload->HasField("!SnQ2"));
  Rect geometry;
  ASSERT_EQ(state->ReadRect("geometry", 0, geometry), 0);
  EXPECT_EQ(geometry.Right() - geometry.Left(), 439.0f);

  // The settings store keeps the same state under the type's decimal code.
  Message stored;
  ASSERT_EQ(LoadMessageFromRegistry(("wintype_" + std::to_string(kInputsType)).c_str(), stored), 0);
  Rect storedGeometry;
  ASSERT_EQ(stored.ReadRect("geometry", 0, storedGeometry), 0);
  EXPECT_EQ(storedGeometry.Left(), geometry.Left());

  window->close();
  MessageRef last = NextOfKind(host, MakeTypeCode("!Pc4"));
  ASSERT_TRUE(last);
  bool quiet = false;
  EXPECT_EQ(last->ReadBool("!SnQ2", quiet), 0);
  EXPECT_TRUE(quiet);
  ASSERT_TRUE(WaitForGui([&] { return watch.isNull(); }));
}

TEST_F(OrvStandardWindowLayoutsTest, OtherWindowsTableFollowsHostNodesInMenuOrder) {
  TypedWindow window(kInputsType);
  const int32_t inputsPos = window.GetWindowTypeMenuPosition(kInputsType);
  const int32_t secondPos = window.GetWindowTypeMenuPosition(kSecondType);
  ASSERT_GE(inputsPos, 0);
  ASSERT_GE(secondPos, 0);
  ASSERT_NE(inputsPos, secondPos);
  const uint32_t earlyType = inputsPos < secondPos ? kInputsType : kSecondType;
  const uint32_t lateType = earlyType == kInputsType ? kSecondType : kInputsType;

  Feed(window, "127.0.0.1/9/orv", StateOf(lateType, "late 9"));
  Feed(window, "127.0.0.1/12/orv", StateOf(earlyType, "early 12"));
  Feed(window, "127.0.0.1/3/orv", StateOf(earlyType, "early 3"));
  // Paths that are not another window's state change nothing.
  for (const char* ignored : {"127.0.0.1/4/orvx/deeper", "127.0.0.1/5/other", "127.0.0.1/6", "127.0.0.1/7/orv/a"}) {
    SCOPED_TRACE(ignored);
    Feed(window, ignored, StateOf(earlyType, "ignored"));
  }
  ASSERT_EQ(window.GetOtherWindows().GetNumItems(), 3u);

  // Type position first, then session id; the layout lists this window first.
  Message layout;
  ASSERT_EQ(window.BuildLayoutMessage(layout), 0);
  EXPECT_EQ(layout.what, MakeTypeCode("qgui"));
  const char* const expected[] = {nullptr, "early 3", "early 12", "late 9"};
  ASSERT_EQ(layout.CountFieldItems("_subs"), 4u);
  for (uint32_t i = 0; i < 4; i++) {
    MessageRef sub;
    ASSERT_EQ(layout.ReadMessage("_subs", i, sub), 0);
    if (i == 0) {
      EXPECT_EQ(sub->what, kInputsType);
      EXPECT_FALSE(sub->HasField("__sessionID"));
      continue;
    }
    String title;
    EXPECT_EQ(sub->ReadString("ctitle", title), 0);
    EXPECT_STREQ(title.Cstr(), expected[i]);
  }
  int32_t key = 0;
  ASSERT_EQ((*window.GetOtherWindows().GetValuePointer(12))->ReadInt32("__sessionID", key), 0);
  EXPECT_EQ(key, std::min(inputsPos, secondPos) * 100000 + 12);

  // A later state of a session replaces its entry; a removed node removes it.
  Feed(window, "127.0.0.1/9/orv", StateOf(lateType, "late 9 renamed"));
  Feed(window, "127.0.0.1/3/orv", MessageRef());
  ASSERT_EQ(window.GetOtherWindows().GetNumItems(), 2u);
  EXPECT_FALSE(window.GetOtherWindows().ContainsKey(3));
  // A session whose window changes type moves to its new place, back and forth; a state
  // that keeps the type keeps the place.
  const auto order = [&] {
    std::vector<int32_t> ids;
    Hashtable<int32_t, MessageRef>::Iterator walk(window.GetOtherWindows());
    for (const int32_t* id = walk.NextKey(); id != nullptr; id = walk.NextKey()) ids.push_back(*id);
    return ids;
  };
  struct Step {
    const char* path;
    uint32_t type;
    std::vector<int32_t> order;
  };
  for (const Step& step : {Step{"127.0.0.1/12/orv", lateType, {9, 12}}, Step{"127.0.0.1/9/orv", lateType, {9, 12}},
                           Step{"127.0.0.1/12/orv", earlyType, {12, 9}}}) {
    SCOPED_TRACE(step.path);
    Feed(window, step.path, StateOf(step.type, step.type == earlyType ? "early 12" : "late"));
    EXPECT_EQ(order(), step.order);
  }

  // Check marks: this window's type and the types of the other windows.
  window.EndMessageReceivedFromHostBatch();
  for (QAction* action : window.GetWindowsMenu()->actions()) {
    if (!action->isCheckable() || !action->data().isValid()) continue;
    const uint32_t code = static_cast<uint32_t>(action->data().toInt());
    if (!IsWindowTypeCode(code)) continue;
    SCOPED_TRACE(action->text().toStdString());
    EXPECT_EQ(action->isChecked(), code == kInputsType || code == kSecondType);
  }
  Feed(window, "127.0.0.1/9/orv", MessageRef());
  Feed(window, "127.0.0.1/12/orv", MessageRef());
  window.EndMessageReceivedFromHostBatch();
  for (QAction* action : window.GetWindowsMenu()->actions()) {
    if (action->data().isValid() && static_cast<uint32_t>(action->data().toInt()) == kSecondType) {
      EXPECT_EQ(action->isChecked(), kSecondType == kInputsType);
    }
  }
}

TEST_F(OrvStandardWindowLayoutsTest, RenamingStoresTheStateAndCancellingStoresNothing) {
  TypedWindow window(kInputsType);
  const std::string key = "wintype_" + std::to_string(kInputsType);
  Message stored;
  window.RenameThisWindowComplete(0, "Cancelled");
  EXPECT_NE(LoadMessageFromRegistry(key.c_str(), stored), 0);
  window.RenameThisWindowComplete(1, "Stage Left");
  ASSERT_EQ(LoadMessageFromRegistry(key.c_str(), stored), 0);
  String title;
  EXPECT_EQ(stored.ReadString("ctitle", title), 0);
  EXPECT_STREQ(title.Cstr(), "Stage Left");
}

TEST_F(OrvStandardWindowLayoutsTest, UploadsWriteTheStoreOnlyWhenItHoldsAnotherState) {
  TypedWindow window(kInputsType);
  const std::string key = "wintype_" + std::to_string(kInputsType);
  msgkit_test::SettingsWriteCounter writes(key);
  ASSERT_TRUE(writes.Ok());
  window.UploadState(false);  // nothing stored yet
  window.UploadState(false);  // as each further connection does: the same state
  EXPECT_EQ(writes.Count(), 1);
  window.RenameThisWindowComplete(1, "Stage Left");
  window.UploadState(true);
  EXPECT_EQ(writes.Count(), 2);
  // Another window of the type stored its own state since: this one's is written again.
  ASSERT_EQ(SaveMessageToRegistry(key.c_str(), *StateOf(kInputsType, "other")), 0);
  window.UploadState(false);
  EXPECT_EQ(writes.Count(), 4);
  Message stored;
  ASSERT_EQ(LoadMessageFromRegistry(key.c_str(), stored), 0);
  String title;
  EXPECT_EQ(stored.ReadString("ctitle", title), 0);
  EXPECT_STREQ(title.Cstr(), "Stage Left");
}

// An I/O thread whose next drain first runs `slot`, as the slot of one of its results.
class SlotRunningThread : public OrvMessageTransceiverThread {
 public:
  using OrvMessageTransceiverThread::OrvMessageTransceiverThread;
  void HandleQueuedIncomingEvents() override {
    if (slot) std::exchange(slot, nullptr)();
    OrvMessageTransceiverThread::HandleQueuedIncomingEvents();
  }
  std::function<void()> slot;
};

TEST_F(OrvStandardWindowLayoutsTest, UploadsInOneDrainWriteTheStoreOnceWhenItEndsAndClosingWritesAtOnce) {
  // Windows of one type reaching the host daemon in the same drain, as a layout's do.
  TypedWindow first(kInputsType);
  TypedWindow second(kInputsType);
  first.RenameThisWindowComplete(1, "First");
  second.RenameThisWindowComplete(1, "Second");
  const std::string key = "wintype_" + std::to_string(kInputsType);
  msgkit_test::SettingsWriteCounter writes(key);
  ASSERT_TRUE(writes.Ok());
  const auto storedTitle = [&] {
    Message stored;
    String title;
    if (LoadMessageFromRegistry(key.c_str(), stored) != 0 || stored.ReadString("ctitle", title) != 0) return std::string();
    return std::string(title.Cstr());
  };
  struct Case {
    const char* name;
    bool quiet;
    int writesInDrain;
  };
  for (const Case& c : {Case{"uploads on connecting", false, 0}, Case{"uploads on closing", true, 3}}) {
    SCOPED_TRACE(c.name);
    const int before = writes.Count();
    SlotRunningThread thread("t", msgkit_test::TestApplication());
    int inDrain = -1;
    std::string seenInDrain;
    thread.slot = [&] {
      for (TypedWindow* w : {&first, &second, &first}) w->UploadState(c.quiet);
      inDrain = writes.Count() - before;
      seenInDrain = storedTitle();
    };
    msgkit_test::TestApplication()->ScheduleThreadDrain(&thread);
    ASSERT_TRUE(WaitForGui([&] { return !thread.slot; }));
    EXPECT_EQ(inDrain, c.writesInDrain);
    EXPECT_EQ(seenInDrain, "First");  // the store answers with the last upload at once
    EXPECT_EQ(writes.Count() - before, c.quiet ? 3 : 1);
    EXPECT_EQ(storedTitle(), "First");
    ASSERT_EQ(SaveMessageToRegistry(key.c_str(), *StateOf(kInputsType, "reset")), 0);
  }
}

TEST_F(OrvStandardWindowLayoutsTest, SaveLayoutAsAddsTheSuffixOnlyWhenMissing) {
  struct Row {
    const char* name;
    const char* given;
    const char* written;
  };
  const Row rows[] = {
      {"NoSuffix", "show", "show.quilLayout"},
      {"Suffix", "show.quilLayout", "show.quilLayout"},
      {"SuffixOtherCase", "SHOW.QUILLAYOUT", "SHOW.QUILLAYOUT"},
      {"OtherSuffix", "show.txt", "show.txt.quilLayout"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TypedWindow window(kInputsType);
    Feed(window, "127.0.0.1/4/orv", StateOf(kSecondType, "other"));
    window.SaveLayoutAs(QStringList{Path(row.given)});
    EXPECT_EQ(QString::fromUtf8(window.GetLayoutFilePath().Cstr()), Path(row.written));
    Message saved;
    ASSERT_EQ(LoadMessageFromFile(Path(row.written).toUtf8().constData(), saved), 0);
    EXPECT_EQ(saved.what, MakeTypeCode("qgui"));
    EXPECT_EQ(saved.CountFieldItems("_subs"), 2u);
    QFile::remove(Path(row.written));
  }
}

TEST_F(OrvStandardWindowLayoutsTest, SaveLayoutWithoutALayoutFileAsksForOne) {
  TypedWindow window(kInputsType);
  window.SaveLayout();
  EXPECT_EQ(window.saveAsRequests, 1);
  // A path taken from a project is never overwritten with a bare layout. (The project's
  // layout holds no window, so the window stays to be asked; an exclusive open of a file
  // without a layout no longer takes its path.)
  const QString project = Path("p.quilProject");
  Message file(MakeTypeCode("qprj"));
  ASSERT_EQ(file.AppendMessage("layout", GetMessageFromPool(MakeTypeCode("qgui"))), 0);
  ASSERT_EQ(SaveMessageToFile(project.toUtf8().constData(), file, 9), 0);
  QFile before(project);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const QByteArray bytes = before.readAll();
  before.close();
  ASSERT_EQ(window.QueueLayoutOpen(QStringList{project}, true, true, MessageRef()), 0);
  window.SaveLayout();
  EXPECT_EQ(window.saveAsRequests, 2);
  QFile after(project);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), bytes);
}

TEST_F(OrvStandardWindowLayoutsTest, SaveLayoutAsDefaultWritesTheSettingsFolderFile) {
  TypedWindow window(kInputsType);
  window.SaveLayoutAsDefault();
  Message saved;
  ASSERT_EQ(LoadMessageFromFile((home_.Path() + "/Sonavo_Settings/Default.quilLayout").c_str(), saved), 0);
  EXPECT_EQ(saved.what, MakeTypeCode("qgui"));
  EXPECT_TRUE(window.GetLayoutFilePath().Length() == 0);
}

// Writes a layout of one window of `type` with server "layouthost" to `path`.
void WriteLayoutFile(const QString& path, uint32_t what, uint32_t type) {
  Message layout(what);
  MessageRef state = StateOf(type, "from file");
  ASSERT_EQ(state->AppendString("server", "layouthost"), 0);
  ASSERT_EQ(state->AppendBool("connected", false), 0);
  if (what == MakeTypeCode("qprj")) {
    MessageRef inner = GetMessageFromPool(MakeTypeCode("qgui"));
    ASSERT_EQ(inner->AppendMessage("_subs", state), 0);
    ASSERT_EQ(layout.AppendMessage("layout", inner), 0);
  } else {
    ASSERT_EQ(layout.AppendMessage("_subs", state), 0);
  }
  ASSERT_EQ(SaveMessageToFile(path.toUtf8().constData(), layout, 9), 0);
}

TEST_F(OrvStandardWindowLayoutsTest, LayoutOpensFromTheEventLoopNeverInsideTheCall) {
  struct Row {
    const char* name;
    uint32_t what;
    size_t opened;
  };
  const Row rows[] = {
      {"Layout", MakeTypeCode("qgui"), 1},
      {"ProjectWithLayout", MakeTypeCode("qprj"), 1},
      {"OtherKindOpensNothing", MakeTypeCode("abcd"), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gOpened.clear();
    TypedWindow window(kInputsType);
    const QString file = Path("open.quilLayout");
    WriteLayoutFile(file, row.what, kSecondType);
    ASSERT_EQ(window.QueueLayoutOpen(QStringList{file}, false, true, MessageRef()), 0);
    EXPECT_TRUE(gOpened.empty());
    if (row.opened == 0) {
      QTest::qWait(50);  // give a wrong open its chance before checking that none came
      EXPECT_TRUE(gOpened.empty());
      continue;
    }
    EXPECT_TRUE(WaitForGui([&] { return gOpened.size() == row.opened; })) << gOpened.size();
    EXPECT_EQ(gOpened[0]->GetWindowType(), kSecondType);
    EXPECT_STREQ(gOpened[0]->GetServerInUse().Cstr(), "layouthost");  // ports loaded from the file
    delete gOpened[0];
    gOpened.clear();
  }
}

TEST_F(OrvStandardWindowLayoutsTest, LayoutWithoutPortsTakesThisWindowsServerAtAnyDepth) {
  Message outer(MakeTypeCode("qgui"));
  MessageRef nested = GetMessageFromPool(MakeTypeCode("qgui"));
  MessageRef deep = StateOf(kSecondType, "deep");
  ASSERT_EQ(deep->AppendString("server", "elsewhere"), 0);
  ASSERT_EQ(nested->AppendMessage("_subs", deep), 0);
  ASSERT_EQ(outer.AppendMessage("_subs", nested), 0);
  ASSERT_EQ(outer.AppendMessage("_subs", StateOf(kInputsType, "top")), 0);
  OrvStandardWindow::ApplyServerToLayout(outer, "mine:2", true);
  const MessageRef states[] = {deep, MessageRef()};
  MessageRef top;
  ASSERT_EQ(outer.ReadMessage("_subs", 1, top), 0);
  for (const MessageRef& state : {states[0], top}) {
    String server;
    bool connected = false;
    EXPECT_EQ(state->ReadString("server", server), 0);
    EXPECT_STREQ(server.Cstr(), "mine:2");
    EXPECT_EQ(state->ReadBool("connected", connected), 0);
    EXPECT_TRUE(connected);
  }
  EXPECT_FALSE(nested->HasField("server"));  // a layout is not a window
}

TEST_F(OrvStandardWindowLayoutsTest, ExclusiveOpenSetsTheLayoutFileAndTheRequesterQuits) {
  const QString file = Path("one.quilLayout");
  WriteLayoutFile(file, MakeTypeCode("qgui"), kSecondType);
  auto* window = new TypedWindow(kInputsType);
  QPointer<TypedWindow> watch(window);
  ASSERT_EQ(window->QueueLayoutOpen(QStringList{file, file}, true, true, MessageRef()), 0);
  EXPECT_EQ(window->GetLayoutFilePath().Length(), 0u);  // several files: no single path
  ASSERT_EQ(window->QueueLayoutOpen(QStringList{file}, true, true, MessageRef()), 0);
  EXPECT_STREQ(window->GetLayoutFilePath().Cstr(), QFile::encodeName(file).constData());
  ASSERT_TRUE(WaitForGui([&] { return watch.isNull(); }));
  EXPECT_EQ(gOpened.size(), 3u);  // the file twice, then once more
}

TEST_F(OrvStandardWindowLayoutsTest, UnreadableLayoutFileShowsTheLoadErrorAndOthersStillOpen) {
  const QString good = Path("good.quilLayout");
  WriteLayoutFile(good, MakeTypeCode("qgui"), kSecondType);
  QFile bad(Path("bad.quilLayout"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a message file");
  bad.close();
  auto* window = new TypedWindow(kInputsType);
  // Waits on the two events themselves: the error box shown, and the requester gone
  // because the good file opened. The time-out is only a fail-safe.
  QEventLoop loop;
  bool left = false;
  BoxShownWatcher error("Layout Settings Load Error");
  const auto quitWhenBoth = [&] {
    if (left && error.seen) loop.quit();
  };
  QObject::connect(window, &QObject::destroyed, [&] {
    left = true;
    quitWhenBoth();
  });
  error.shown = quitWhenBoth;
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  ASSERT_EQ(window->QueueLayoutOpen(QStringList{bad.fileName(), good}, true, true, MessageRef()), 0);
  if (!left || !error.seen) loop.exec();
  ASSERT_TRUE(error.seen);
  ASSERT_TRUE(left);
  EXPECT_TRUE(error.text.contains("bad.quilLayout"));
  EXPECT_EQ(gOpened.size(), 1u);
}

// An exclusive open of files that hold no layout shows the load error and tells no window
// to quit: every window of the machine went before the file turned out unreadable.
TEST_F(OrvStandardWindowLayoutsTest, AnExclusiveOpenOfAnUnreadableFileKeepsEveryWindow) {
  QFile bad(Path("bad.quilLayout"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a message file");
  bad.close();
  HostDaemonThread daemon;
  auto* first = new TypedWindow(kInputsType);
  auto* second = new TypedWindow(kSecondType);
  QPointer<TypedWindow> watchFirst(first);
  QPointer<TypedWindow> watchSecond(second);
  ASSERT_NO_FATAL_FAILURE(ShowOnHostDaemon(first, second, daemon));
  BoxShownWatcher error("Layout Settings Load Error");
  EXPECT_EQ(first->QueueLayoutOpen(QStringList{bad.fileName()}, true, true, MessageRef()), -1);
  ASSERT_TRUE(WaitForGui([&] { return error.seen; }));
  EXPECT_TRUE(error.text.contains("bad.quilLayout"));
  EXPECT_EQ(first->GetLayoutFilePath().Length(), 0u);
  // A request sent through the host daemon afterwards reaches the second window: a quit
  // sent before it would have arrived first.
  first->ShowHideWindowType(1, static_cast<int>(kSecondType), MessageRef(), false, false);
  ASSERT_TRUE(WaitForGui(
      [&] { return watchSecond.isNull() || (GetWindowStateBits(*second) & kWindowModeMinimized) != 0; }));
  EXPECT_FALSE(watchSecond.isNull());
  QCoreApplication::processEvents();
  EXPECT_FALSE(watchFirst.isNull());
  EXPECT_TRUE(gOpened.empty());
  delete watchSecond.data();
  delete watchFirst.data();
}

// The bytes of a one-window layout, wrapped in `layers` zlib blocks.
ByteBufferRef LayoutBytes(int layers) {
  Message layout(MakeTypeCode("qgui"));
  EXPECT_EQ(layout.AppendMessage("_subs", StateOf(kSecondType, "from server")), 0);
  ByteBufferRef bytes = FlattenToNewBuffer(layout);
  for (int i = 0; i < layers; i++) {
    ZlibBlockCodec codec(6);
    bytes = codec.CompressBlock(*bytes, true);
  }
  return bytes;
}

TEST_F(OrvStandardWindowLayoutsTest, ServerLayoutDataOpensPlainOnceOrTwiceCompressed) {
  struct Row {
    const char* name;
    ByteBufferRef bytes;
    size_t opened;
  };
  ByteBufferRef garbage = ObtainByteBufferFromPool(16);
  memset(garbage->GetBuffer(), 0x5A, 16);
  const Row rows[] = {
      {"Plain", LayoutBytes(0), 1},
      {"Once", LayoutBytes(1), 1},
      {"Twice", LayoutBytes(2), 1},
      {"ThreeLayersIsTooDeep", LayoutBytes(3), 0},
      {"Garbage", garbage, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gOpened.clear();
    TypedWindow window(kInputsType);
    MessageRef notice = GetMessageFromPool(0x4372657F);
    MessageRef data = GetMessageFromPool(0);
    ASSERT_EQ(data->AppendTypedData("filedata", row.bytes->GetBuffer(), row.bytes->GetNumBytes(), kRawTypeCode), 0);
    ASSERT_EQ(notice->AppendMessage("filedata", data), 0);
    ASSERT_EQ(notice->AppendBool("morelayout", true), 0);  // additive: the window stays
    window.MessageReceivedFromAutomation(notice);
    if (row.opened == 0) {
      QTest::qWait(50);  // give a wrong open its chance before checking that none came
      EXPECT_TRUE(gOpened.empty());
    } else {
      EXPECT_TRUE(WaitForGui([&] { return gOpened.size() == row.opened; })) << gOpened.size();
    }
    for (TypedWindow* w : gOpened) delete w;
    gOpened.clear();
  }
}

TEST_F(OrvStandardWindowLayoutsTest, UtilityButtonsTravelInTheStateAndUpdatesReachWindowsByTitle) {
  HostDaemonThread daemon;
  auto* first = new TypedWindow(kInputsType);
  auto* second = new TypedWindow(kSecondType);
  second->SetCustomTitle("Stage Left");
  ASSERT_NO_FATAL_FAILURE(ShowOnHostDaemon(first, second, daemon));
  MessageRef settings = GetMessageFromPool(0);
  ASSERT_EQ(settings->AppendString("cub_key", "cue7"), 0);
  ASSERT_NE(second->AddCustomUtilityButtonFromMessage(settings), nullptr);
  second->UploadState(false);
  // The other window sees the row in the uploaded state.
  ASSERT_TRUE(WaitForGui([&] {
    const MessageRef* state = first->GetOtherWindows().GetValuePointer(second->GetHostSessionId());
    MessageRef button;
    String key;
    return state != nullptr && *state && (*state)->ReadMessage("cub", button) == 0 &&
           button->ReadString("cub_key", key) == 0 && key == "cue7";
  }));

  // The cue server's update for windows titled "Stage*" reaches the second window
  // through the host daemon; the first, titled otherwise, gets no button.
  MessageRef update = GetMessageFromPool(0x43726582);
  ASSERT_EQ(update->AppendString("wintype", "Stage*"), 0);
  ASSERT_EQ(update->AppendString("btnkey", "cue*"), 0);
  ASSERT_EQ(update->AppendInt8("winaction", 0), 0);
  ASSERT_EQ(update->AppendString("cub_lab0", "Go"), 0);
  first->MessageReceivedFromAutomation(update);
  ASSERT_TRUE(WaitForGui([&] {
    const Queue<OrvCustomUtilityButtonWidget*>& buttons = second->GetCustomUtilityButtons();
    return buttons.GetNumItems() == 1 && buttons[0]->labels[0] == "Go";
  }));
  EXPECT_TRUE(first->GetCustomUtilityButtons().IsEmpty());
  delete second;
  delete first;
}

TEST_F(OrvStandardWindowLayoutsTest, SelectServerMovesEveryWindowAndThisWindowOnlyMovesOne) {
  HostDaemonThread daemon;
  auto* first = new TypedWindow(kInputsType);
  auto* second = new TypedWindow(kSecondType);
  ASSERT_NO_FATAL_FAILURE(ShowOnHostDaemon(first, second, daemon));
  Queue<OrvStandardWindow::ServerEntry> servers;
  ASSERT_EQ(servers.AppendItem({QString("Stage"), String("127.0.0.1:41")}), 0);
  ASSERT_EQ(servers.AppendItem({QString("Booth"), String("127.0.0.1:42")}), 0);
  for (TypedWindow* w : {first, second}) {
    w->SetPortBases(1, 2);  // nobody there: the windows keep retrying the server they were given
    w->BuildServersMenu(servers);
  }
  auto serverOf = [](const TypedWindow* w) { return std::string(w->GetServerString(false).Cstr()); };

  // Select Server: the window it was picked in and the other window of the machine.
  first->ServerSelected(0);
  EXPECT_EQ(serverOf(first), "127.0.0.1:41");
  ASSERT_TRUE(WaitForGui([&] { return serverOf(second) == "127.0.0.1:41"; })) << serverOf(second);
  EXPECT_EQ(std::string(second->GetReconnectTarget().Cstr()), "127.0.0.1:41");

  // This Window Only: the other window stays where it is.
  second->SingleServerSelected(1);
  EXPECT_EQ(serverOf(second), "127.0.0.1:42");
  first->ServerSelected(0);  // a round trip through the host daemon behind the selection above
  ASSERT_TRUE(WaitForGui([&] { return serverOf(second) == "127.0.0.1:41"; }));
  second->SingleServerSelected(1);
  // A state upload behind it reaches the first window after anything the choice sent.
  second->SetCustomTitle("Booth Only");
  second->UploadState(false);
  ASSERT_TRUE(WaitForGui([&] {
    const MessageRef* state = first->GetOtherWindows().GetValuePointer(second->GetHostSessionId());
    String title;
    return state != nullptr && *state && (*state)->ReadString("ctitle", title) == 0 && title == "Booth Only";
  }));
  EXPECT_EQ(serverOf(first), "127.0.0.1:41");

  // Disconnect All while not connected takes every window off its server.
  first->ReconnectAll();
  EXPECT_EQ(first->GetReconnectTarget().Length(), 0u);
  ASSERT_TRUE(WaitForGui([&] { return second->GetReconnectTarget().Length() == 0; }));
  delete second;
  delete first;
}

TEST_F(OrvStandardWindowLayoutsTest, WindowsOfATypeAreShownMinimisedAndQuitThroughTheHostDaemon) {
  HostDaemonThread daemon;
  auto* first = new TypedWindow(kInputsType);
  auto* second = new TypedWindow(kSecondType);
  QPointer<TypedWindow> watchSecond(second);
  ASSERT_NO_FATAL_FAILURE(ShowOnHostDaemon(first, second, daemon));
  EXPECT_TRUE(first->GetOtherWindows().ContainsKey(second->GetHostSessionId()));
  EXPECT_FALSE(first->GetOtherWindows().ContainsKey(first->GetHostSessionId()));
  QAction* secondEntry = nullptr;
  for (QAction* action : first->GetWindowsMenu()->actions()) {
    if (action->data().isValid() && static_cast<uint32_t>(action->data().toInt()) == kSecondType) secondEntry = action;
  }
  ASSERT_NE(secondEntry, nullptr);
  ASSERT_TRUE(WaitForGui([&] { return secondEntry->isChecked(); }));

  // Mode 1 minimises the other window, mode 0 shows it again, mode 3 finds it and creates nothing.
  first->ShowHideWindowType(1, static_cast<int>(kSecondType), MessageRef(), false, false);
  ASSERT_TRUE(WaitForGui([&] { return (GetWindowStateBits(*second) & kWindowModeMinimized) != 0; }));
  first->ShowHideWindowType(3, static_cast<int>(kSecondType), MessageRef(), false, false);
  ASSERT_TRUE(WaitForGui([&] { return (GetWindowStateBits(*second) & kWindowModeMinimized) == 0; }));
  EXPECT_TRUE(gOpened.empty());

  // Mode 4 quits it; its node goes with its session, and the check mark follows.
  first->ShowHideWindowType(4, static_cast<int>(kSecondType), MessageRef(), false, false);
  ASSERT_TRUE(WaitForGui([&] { return watchSecond.isNull(); }));
  ASSERT_TRUE(WaitForGui([&] { return first->GetOtherWindows().IsEmpty() && !secondEntry->isChecked(); }));
  delete first;
}

// Windows of this process that the host daemon does not list (here there is none) count
// the same: the Windows menu checks their types, and picking a type shows, minimises or
// quits the window there instead of opening another.
TEST_F(OrvStandardWindowLayoutsTest, WindowsOfThisProcessCountWithoutTheHostDaemonsList) {
  auto* first = new TypedWindow(kInputsType);
  auto* second = new TypedWindow(kSecondType);
  QPointer<TypedWindow> watchSecond(second);
  for (TypedWindow* w : {first, second}) {
    w->SetHostDaemonPort(1);  // nobody there
    w->SetConnectionMaster(pool_.get());
    w->InitializeWindow();
    w->show();
  }
  QCoreApplication::processEvents();
  ASSERT_TRUE(first->GetOtherWindows().IsEmpty());
  QMenu* menu = first->GetWindowsMenu();
  QAction* secondEntry = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->data().isValid() && static_cast<uint32_t>(action->data().toInt()) == kSecondType) secondEntry = action;
  }
  ASSERT_NE(secondEntry, nullptr);
  Q_EMIT menu->aboutToShow();
  EXPECT_TRUE(secondEntry->isChecked());

  struct Step {
    uint8_t mode;
    bool minimised;
  };
  for (const Step& step : {Step{1, true}, Step{3, false}, Step{0, false}}) {
    SCOPED_TRACE(int(step.mode));
    first->ShowHideWindowType(step.mode, static_cast<int>(kSecondType), MessageRef(), false, false);
    ASSERT_TRUE(WaitForGui([&] { return ((GetWindowStateBits(*second) & kWindowModeMinimized) != 0) == step.minimised; }));
    EXPECT_TRUE(gOpened.empty());  // found here: nothing new opened
  }
  first->ShowHideWindowType(4, static_cast<int>(kSecondType), MessageRef(), false, false);
  ASSERT_TRUE(WaitForGui([&] { return watchSecond.isNull(); }));
  Q_EMIT menu->aboutToShow();
  EXPECT_FALSE(secondEntry->isChecked());
  EXPECT_TRUE(gOpened.empty());
  // A standard window placed inside another widget is no window of the process.
  QWidget container;
  auto* embedded = new TypedWindow(kSecondType);
  embedded->setParent(&container);
  container.show();
  Q_EMIT menu->aboutToShow();
  EXPECT_FALSE(secondEntry->isChecked());
  delete first;
}

// New windows of a type start from the type's last state, which holds one place: each
// opens a cascade step off the windows already there instead of on top of them.
TEST_F(OrvStandardWindowLayoutsTest, NewWindowsCascadeOffTheWindowsAlreadyOpen) {
  MessageRef saved = StateOf(kSecondType, "saved");
  ASSERT_EQ(saved->AppendRect("geometry", Rect(100.0f, 120.0f, 500.0f, 420.0f)), 0);
  ASSERT_EQ(SaveMessageToRegistry(("wintype_" + std::to_string(kSecondType)).c_str(), *saved), 0);
  TypedWindow requester(kInputsType);
  requester.SetHostDaemonPort(1);
  requester.move(300, 300);
  requester.show();
  std::set<std::pair<int, int>> places;
  for (size_t n = 1; n <= 3; n++) {
    SCOPED_TRACE(n);
    requester.ShowHideWindowType(2, static_cast<int>(kSecondType), MessageRef(), false, true);
    ASSERT_TRUE(WaitForGui([&] { return gOpened.size() == n && gOpened.back()->isVisible(); }));
    places.emplace(gOpened.back()->pos().x(), gOpened.back()->pos().y());
  }
  EXPECT_EQ(places, (std::set<std::pair<int, int>>{{100, 120}, {124, 144}, {148, 168}}));
}


// A type without a last state: the new window opens a step off the requester but sizes
// itself (to its strips, for a masters window), not to the requester's size.
TEST_F(OrvStandardWindowLayoutsTest, NewWindowWithoutSavedStateTakesOnlyThePlaceOfItsRequester) {
  TypedWindow requester(kInputsType);
  requester.SetHostDaemonPort(1);
  requester.resize(200, 150);
  requester.move(100, 100);
  requester.show();
  ASSERT_TRUE(WaitForGui([&] { return requester.isVisible(); }));
  requester.ShowHideWindowType(2, static_cast<int>(kSecondType), MessageRef(), false, true);
  ASSERT_TRUE(WaitForGui([&] { return gOpened.size() == 1 && gOpened.back()->isVisible(); }));
  TypedWindow* opened = gOpened.back();
  EXPECT_EQ(opened->pos(), requester.pos() + QPoint(kWindowCascadeStepPixels, kWindowCascadeStepPixels));
  EXPECT_TRUE(opened->IsInitialResizePending());
}
}  // namespace
}  // namespace msgkit
