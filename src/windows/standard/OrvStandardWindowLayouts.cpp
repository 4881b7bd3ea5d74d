// OrvStandardWindowLayouts.cpp — window-state uploads, the other-windows table and layout files.
#include "windows/standard/OrvStandardWindow.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZlibBlockCodec.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/SettingsStore.h"
#include "qtsupport/WindowLaunch.h"
#include "qtsupport/WindowTypes.h"
#include "windows/standard/LayoutFileDialog.h"

#include <QDateTime>
#include <QFile>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace msgkit {

namespace {

// The same second in two units, the deadline in microseconds and the timer in milliseconds. They
// must be changed together: with a timer shorter than the deadline, each firing would come too
// early and just start another wait.
constexpr uint64_t kStateUploadDelayMicros = 1000000;
constexpr int kStateUploadDelayMillis = 1000;
constexpr int32_t kLayoutFileCompressionLevel = 9;
constexpr int32_t kLayoutDataCompressionLevel = 6;
// Leaves five decimal digits for the session id below the menu position. Ordering by type holds
// while session ids stay under 100000.
constexpr int32_t kSessionSortFactor = 100000;
const char kLayoutSuffix[] = ".quilLayout";

const String& SessionSortField() {
  static const String field("__sessionID");
  return field;
}

int32_t SessionSortKey(const MessageRef& state) {
  int32_t key = 0;
  if (state) (void)state->ReadInt32(SessionSortField(), key);  // none: 0, as before
  return key;
}

// Compares instead of subtracting, which could overflow. States without a key count as 0 and sort
// to the front.
int32_t CompareSessionSortKeys(const MessageRef* a, const MessageRef* b, void*) {
  const int32_t ka = SessionSortKey(*a);
  const int32_t kb = SessionSortKey(*b);
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

// True when the entry of `id` sorts between its neighbours, the rest of `table` being in
// order already.
bool SitsInOrder(const Hashtable<int32_t, MessageRef>& table, int32_t id, int32_t key) {
  const MessageRef* previous = nullptr;
  Hashtable<int32_t, MessageRef>::Iterator walk(table);
  for (const int32_t* at = walk.NextKey(); at != nullptr; at = walk.NextKey()) {
    const MessageRef* value = table.GetValuePointer(*at);
    if (*at != id) {
      previous = value;
      continue;
    }
    // The entry was found, so its two neighbours decide the answer and the walk can end here.
    if (previous != nullptr && SessionSortKey(*previous) > key) return false;
    const int32_t* next = walk.NextKey();
    return next == nullptr || SessionSortKey(*table.GetValuePointer(*next)) >= key;
  }
  // The id is not in the table; the caller then sorts, which does no harm.
  return false;
}

// Component `index` of a node path "host/session/node" (a leading "/" ignored) and the
// number of components; empty when there are fewer.
String NodePathPart(const String& path, uint32_t index, uint32_t* outCount) {
  const char* text = path.Cstr();
  if (*text == '/') text++;
  uint32_t count = 0;
  String result;
  const char* start = text;
  for (const char* at = text;; at++) {
    if (*at == '/' || *at == '\0') {
      if (count == index) result = String(start, static_cast<uint32_t>(at - start));
      count++;
      start = at + 1;
      if (*at == '\0') break;
    }
  }
  if (outCount != nullptr) *outCount = count;
  return result;
}

// True when `file` reads as a layout, or as a project file holding one.
bool FileHoldsLayout(const QString& file) {
  Message loaded;
  if (LoadMessageFromFile(QFile::encodeName(file).constData(), loaded) != 0) return false;
  MessageRef layout;
  return loaded.what == MakeTypeCode("qgui") ||
         (loaded.what == MakeTypeCode("qprj") && loaded.ReadMessage("layout", layout) == 0 && layout);
}

}  // namespace

// ---- State upload ----

void OrvStandardWindow::RequestDelayedWindowStateUpload() {
  // A deadline of 0 means that no timer is running. Further moves just push the deadline out, so
  // dragging a window does not start a timer per event.
  if (uploadDeadlineMicros_ == 0) {
    QTimer::singleShot(kStateUploadDelayMillis, this, &OrvStandardWindow::StateUploadTimerTimedOut);
  }
  uploadDeadlineMicros_ = clock_() + kStateUploadDelayMicros;
}

void OrvStandardWindow::StateUploadTimerTimedOut() {
  if (uploadDeadlineMicros_ == 0) return;
  UpdateWindowModeActions();
  if (clock_() < uploadDeadlineMicros_) {
    // Moved again since the timer started: wait for a quiet second.
    uploadDeadlineMicros_ = 0;
    RequestDelayedWindowStateUpload();
    return;
  }
  uploadDeadlineMicros_ = 0;
  UploadState(false);
}

// Stores the window's state under a settings key and sends it to the host daemon, which keeps the
// other windows' tables current. With `quiet` the settings write is not held back and the upload
// carries an extra flag. If the state cannot be gathered, neither place is touched.
void OrvStandardWindow::UploadState(bool quiet) {
  MessageRef state = GetMessageFromPool(0);
  MessageRef upload = GetMessageFromPool(MakeTypeCode("!Pc4"));
  if (!state || !upload || SaveState(*state) != 0) return;
  // Keyed by window type, so windows of one type share an entry and the last one written wins. The
  // prefix, up to 20 digits and the terminator fit in 32 bytes.
  char key[32];
  (void)snprintf(key, sizeof(key), "wintype_%lu", static_cast<unsigned long>(GetWindowType()));
  // Every connection (mixer, cue server, host daemon) uploads the state again, and each
  // settings write waits for the disk: a state the store already holds is not rewritten.
  Message stored;
  if (LoadMessageFromRegistry(key, stored) != 0 || !stored.EqualsMessage(*state)) {
    // The windows of a layout reach the host daemon together and upload in one drain:
    // the key is written once, when the drain ends. The closing upload is written now.
    const OrvApplication* app = GetOrvApplication();
    if (quiet || app == nullptr || !app->IsDrainingThreads() || HoldRegistryKey(key, *state) != 0) {
      (void)SaveMessageToRegistry(key, *state);
    }
  }
  // Sent even when the stored state was already the same, since the daemon may be newly connected
  // and know nothing of this window.
  if (hostConnected_ && upload->AppendMessage("orv", state) == 0 &&
      (!quiet || upload->AppendBool("!SnQ2", true) == 0)) {
    (void)hostAutomationChain_.SendMessageToServer(upload, nullptr);
  }
  if (ConsoleLogLevel() >= kLogTrace) {
    printf("%s: Window [%s] saved its state to the registry.\n",
           QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8().constData(),
           windowTitle().toUtf8().constData());
  }
}

void OrvStandardWindow::moveEvent(QMoveEvent* e) {
  OrvWindow::moveEvent(e);
  // Once teardown has begun, no timer for a delayed upload is started.
  if (!beingDeleted_) RequestDelayedWindowStateUpload();
}

void OrvStandardWindow::resizeEvent(QResizeEvent* e) {
  OrvWindow::resizeEvent(e);
  if (!beingDeleted_) RequestDelayedWindowStateUpload();
}

// ---- Fit to contents ----

void OrvStandardWindow::TriggerWindowLayoutChangedAsync() {
  // Several layout changes within one event lead to a single fit, made after they have all been
  // applied.
  if (fitPending_) return;
  fitPending_ = true;
  QTimer::singleShot(0, this, &OrvStandardWindow::LayoutChangedAsync);
}

void OrvStandardWindow::LayoutChangedAsync() {
  if (!fitPending_) return;
  fitPending_ = false;
  FitWindowToContents();
}

// ---- Other windows ----

void OrvStandardWindow::WatchedHostNodeUpdated(const String& path, const MessageRef& data) {
  uint32_t count = 0;
  const String session = NodePathPart(path, 1, &count);
  if (count != 3 || !NodePathPart(path, 2, nullptr).StartsWith("orv")) return;
  otherWindowsChanged_ = true;
  const int32_t sessionId = static_cast<int32_t>(std::atol(session.Cstr()));
  if (!data) {
    (void)otherWindows_.RemoveEntry(sessionId);
    return;
  }
  // The position of the type comes first so that the table reads in Windows-menu order.
  const int32_t position = std::max(GetWindowTypeMenuPosition(data->what), 0);
  // Menu position 3 and session 42 give 300042. Types without a menu position are raised to 0, so
  // the key does not turn negative through them.
  const int32_t key = position * kSessionSortFactor + sessionId;
  // The key is written into the state message itself, where CompareSessionSortKeys reads it during
  // a sort.
  if (data->OverwriteInt32(true, SessionSortField(), 0, key) != 0 || otherWindows_.PutValue(sessionId, data) != 0) {
    return;
  }
  // Each window's state reaches every other window, and each again whenever it moves: the
  // table is sorted only when this entry is out of place.
  if (!SitsInOrder(otherWindows_, sessionId, key)) (void)otherWindows_.SortByValue(CompareSessionSortKeys);
}

// Tells the other windows, by way of the host daemon, to move to `newHost`, or to disconnect when
// it is null. `onlyIfHost` travels along when given. Returns -1 without a host connection, which
// callers accept because this window acts on its own.
int32_t OrvStandardWindow::MigrateWindows(const char* onlyIfHost, const char* newHost) {
  MessageRef migrate = GetMessageFromPool(MakeTypeCode("ovh3"));
  if (!migrate || !hostConnected_) return -1;
  if (onlyIfHost != nullptr && migrate->AppendString("ovsw_onlyifhost", onlyIfHost) != 0) return -1;
  if (newHost != nullptr && migrate->AppendString("ovsw_host", newHost) != 0) return -1;
  return hostAutomationChain_.SendMessageToServer(migrate, nullptr);
}

// ---- Building and saving layouts ----

int32_t OrvStandardWindow::BuildLayoutMessage(Message& out) const {
  out.what = MakeTypeCode("qgui");
  MessageRef own = GetMessageFromPool(0);
  if (!own || SaveState(*own) != 0 || out.AppendMessage("_subs", own) != 0) return -1;
  Hashtable<int32_t, MessageRef>::Iterator walk(otherWindows_);
  for (const MessageRef* state = walk.NextValue(); state != nullptr; state = walk.NextValue()) {
    if (*state && out.AppendMessage("_subs", *state) != 0) return -1;
  }
  return 0;
}

void OrvStandardWindow::SaveLayout() {
  // A layout opened from a project file must not be saved over that project, so the user is asked
  // for a name, just as when there is none yet.
  if (layoutFilePath_.Length() == 0 || layoutFilePath_.EndsWith(".quilProject")) {
    SaveLayoutAsRequester();
    return;
  }
  Message layout;
  if (BuildLayoutMessage(layout) == 0 &&
      SaveMessageToFile(layoutFilePath_.Cstr(), layout, kLayoutFileCompressionLevel) == 0) {
    (void)WriteLogLine(kLogInfo, "Saved Layout settings to %s\n", layoutFilePath_.Cstr());
    return;
  }
  LogAndShowMessageBox(this, tr("Layout File Save Error"),
                       tr("Error saving Layout settings to %1").arg(QString::fromUtf8(layoutFilePath_.Cstr())),
                       kLogError);
}

void OrvStandardWindow::SaveLayoutAs(const QStringList& files) {
  if (files.isEmpty()) return;
  const String path(QFile::encodeName(EnsureFileSuffix(files.first(), kLayoutSuffix)).constData());
  if (path != layoutFilePath_) {
    layoutFilePath_ = path;
    ScheduleUpdateWindowStatus();
    (void)SaveGlobalPreferencesToRegistry(true);
  }
  SaveLayout();
}

// Writes to a fixed name in the settings folder and leaves layoutFilePath_ alone, so the next
// plain save still goes to the user's own file.
void OrvStandardWindow::SaveLayoutAsDefault() {
  const QString title = tr("Save Layout Settings Error");
  Message layout;
  if (BuildLayoutMessage(layout) != 0) {
    LogAndShowMessageBox(this, title, tr("Error archiving window positions"), kLogError);
    return;
  }
  const QDir folder = GetSettingsFolder(QString(), true);
  if (!folder.exists()) {
    LogAndShowMessageBox(this, title, tr("Couldn't create settings folder"), kLogError);
    return;
  }
  const QByteArray path = QFile::encodeName(folder.absolutePath() + "/Default.quilLayout");
  if (SaveMessageToFile(path.constData(), layout, kLayoutFileCompressionLevel) == 0) {
    (void)WriteLogLine(kLogInfo, "Saved Layout settings to %s\n", path.constData());
    return;
  }
  LogAndShowMessageBox(this, tr("Layout File Save Error"),
                       tr("Error saving Layout settings to %1").arg(QFile::decodeName(path)), kLogError);
}

// ---- Opening layouts ----

void OrvStandardWindow::ExclusiveOpenLayout(const QStringList& files, bool loadPorts) {
  (void)QueueLayoutOpen(files, true, loadPorts, MessageRef());
}

void OrvStandardWindow::OpenLayout(const QStringList& files, bool loadPorts) {
  (void)QueueLayoutOpen(files, false, loadPorts, MessageRef());
}

void OrvStandardWindow::ExclusiveOpenLayout(const QStringList& files) {
  // Slot 0 belongs to the exclusive dialog, 1 to "Open More" and 2 to saving. Without the dialog
  // there is no checkbox to ask, and the ports in the file are not used.
  const LayoutFileDialog* dialog = layoutDialogs_[0];
  ExclusiveOpenLayout(files, dialog != nullptr && dialog->LoadPortSettings());
}

void OrvStandardWindow::OpenLayout(const QStringList& files) {
  const LayoutFileDialog* dialog = layoutDialogs_[1];
  OpenLayout(files, dialog != nullptr && dialog->LoadPortSettings());
}

LayoutFileDialog* OrvStandardWindow::GetLayoutFileDialog(int32_t index) const {
  return index >= 0 && index < 3 ? layoutDialogs_[index].data() : nullptr;
}

void OrvStandardWindow::ExclusiveOpenLayoutRequester() { ShowLayoutFileDialog(0); }
void OrvStandardWindow::OpenLayoutRequester() { ShowLayoutFileDialog(1); }
void OrvStandardWindow::SaveLayoutAsRequester() { ShowLayoutFileDialog(2); }

// Creates each dialog on first use and keeps it for later. The signal is connected at creation
// alone, so a reopened dialog does not deliver its files twice. The index must be 0, 1 or 2.
void OrvStandardWindow::ShowLayoutFileDialog(int32_t index) {
  LayoutFileDialog* dialog = layoutDialogs_[index];
  if (dialog != nullptr) {
    // A kept dialog may list files that have changed since it was last shown.
    dialog->RereadDir();
  } else {
    dialog = new LayoutFileDialog(index != 2, this);
    layoutDialogs_[index] = dialog;
    switch (index) {
      case 0:
        dialog->setWindowTitle(tr("Open Layout"));
        connect(dialog, &OrvFileDialog::FilesSelected, this, qOverload<const QStringList&>(&OrvStandardWindow::ExclusiveOpenLayout));
        break;
      case 1:
        dialog->setWindowTitle(tr("Open More Layout"));
        connect(dialog, &OrvFileDialog::FilesSelected, this, qOverload<const QStringList&>(&OrvStandardWindow::OpenLayout));
        break;
      default:
        dialog->setWindowTitle(tr("Save Layout"));
        connect(dialog, &OrvFileDialog::FilesSelected, this, &OrvStandardWindow::SaveLayoutAs);
        break;
    }
  }
  (void)ShowAndRaiseWindow(dialog);
}

// Wraps files or layout data in a request that ends up in MessageReceivedFromHost. An exclusive
// open goes by way of the host daemon, so that the other windows hear the quit notice first; any
// other open, or one without the daemon, is delivered directly. A return of 0 means that the
// request is on its way, not that the layout opened.
int32_t OrvStandardWindow::QueueLayoutOpen(const QStringList& files, bool exclusive, bool loadPorts,
                                           const MessageRef& layoutData, bool replaceAll) {
  MessageRef request = GetMessageFromPool(MakeTypeCode("!Pc9"));
  if (!request) return -1;
  for (const QString& file : files) {
    if (request->AppendString("files", QFile::encodeName(file).constData()) != 0) return -1;
  }
  if (layoutData && request->AppendMessage("layoutdata", layoutData) != 0) return -1;
  if (request->AppendBool("loadports", loadPorts) != 0) return -1;
  if (replaceAll && request->AppendBool("ovsw_reopen", true) != 0) return -1;
  // One readable file among several is enough to go on. A request made of layout data alone has no
  // files and skips the test.
  if (exclusive && !files.isEmpty() && std::none_of(files.begin(), files.end(), FileHoldsLayout)) {
    // Nothing would take the windows' place: the other windows are not told to quit (they
    // were, and every window of the machine was gone before the file turned out unreadable).
    for (const QString& file : files) {
      LogAndShowMessageBox(this, tr("Layout Settings Load Error"), tr("Error loading Layout settings file: %1").arg(file),
                           kLogError);
    }
    return -1;
  }
  if (exclusive) {
    // Several files, or none, leave no single file to save back to. The path is then empty, and
    // SaveLayout asks for a name.
    const String path(files.size() == 1 ? QFile::encodeName(files.first()).constData() : "");
    if (path != layoutFilePath_) {
      layoutFilePath_ = path;
      ScheduleUpdateWindowStatus();
      (void)SaveGlobalPreferencesToRegistry(true);
    }
    // DrainPongQueue closes this window on seeing the flag, but only after the layout has opened.
    if (request->AppendBool("dieafter", true) != 0) return -1;
    MessageRef quit = GetMessageFromPool(MakeTypeCode("ovh1"));
    if (quit && replaceAll &&
        (quit->AppendBool("ovsw_reopen", true) != 0 || quit->AppendInt32("ovsw_pid", int32_t(getpid())) != 0)) {
      return -1;
    }
    if (hostConnected_ && quit) {
      // The host daemon answers the request only after passing the quit notice on, so
      // the other windows are on their way out before the layout opens.
      (void)hostAutomationChain_.SendMessageToServer(quit, nullptr);
      if (hostAutomationChain_.SendMessageToServer(request, nullptr) == 0) return 0;
    }
    ScheduleUpdateWindowStatus();
  }
  // The request is relabelled as the reply that the daemon would have sent, so both routes meet in
  // the same handler. An exclusive open also comes here when sending to the daemon fails.
  request->what = MakeTypeCode("!Pr5");
  MessageReceivedFromHost(request);
  return 0;
}

void OrvStandardWindow::DrainPongQueue() {
  // Cleared before the loop, so that a request arriving while windows are being opened can
  // schedule another drain.
  pongDrainScheduled_ = false;
  MessageRef request;
  while (pongQueue_.RemoveHeadItem(request) == 0) {
    if (!request) continue;
    const Message& m = *request;
    bool ok = false;
    bool loadPorts = false;
    (void)m.ReadBool("loadports", loadPorts);
    MessageRef data;
    if (m.ReadMessage("layoutdata", data) == 0 && data) {
      // With "_subs" the data is a layout message already. Otherwise "filedata" should hold the
      // bytes of a layout, possibly compressed.
      if (data->HasField("_subs")) {
        ok = OpenLayoutMessage(data, loadPorts) == 0;
        bool replaceAll = false;
        if (m.ReadBool("ovsw_reopen", replaceAll) == 0 && replaceAll && OpenTypesOutsideWindowsMenu(*data) > 0) ok = true;
      } else {
        const void* bytes = nullptr;
        uint32_t size = 0;
        if (data->LocateItemData("filedata", kRawTypeCode, bytes, &size) == 0) {
          // Up to two zlib layers; each expansion stays under the codec's cap, and the
          // first layer that does not expand is the flattened layout itself.
          ByteBufferRef expanded;
          const uint8_t* at = static_cast<const uint8_t*>(bytes);
          uint32_t length = size;
          for (int pass = 0; pass < 2; pass++) {
            if (ZlibBlockCodec::ExpandedSize(at, length) < 0) break;
            ZlibBlockCodec codec(kLayoutDataCompressionLevel);
            // Expanded into `next` first, because `at` may point into the buffer that `expanded`
            // still holds. Replacing `expanded` before the call would free the bytes being read.
            ByteBufferRef next = codec.ExpandBlock(at, length);
            if (!next) break;
            expanded = next;
            at = expanded->GetBuffer();
            length = expanded->GetNumBytes();
          }
          MessageRef layout = GetMessageFromPool(0);
          // Takes whatever the loop ended on: the original bytes when neither pass expanded
          // anything, else the result of the last pass that did.
          if (layout && layout->Unflatten(at, length) == 0) ok = OpenLayoutMessage(layout, loadPorts) == 0;
        }
        if (!ok) (void)WriteLogLine(kLogError, "Error loading .quilLayout data from server!\n");
      }
    }
    const uint32_t numFiles = m.CountFieldItems("files");
    for (uint32_t i = 0; i < numFiles; i++) {
      String file;
      if (m.ReadString("files", i, file) != 0) continue;
      MessageRef loaded = GetMessageFromPool(0);
      if (!loaded || LoadMessageFromFile(file.Cstr(), *loaded) != 0) {
        LogAndShowMessageBox(this, tr("Layout Settings Load Error"),
                             tr("Error loading Layout settings file: %1").arg(QFile::decodeName(file.Cstr())),
                             kLogError);
        // An unreadable file does not stop the ones after it, nor undo what has already been
        // opened.
        continue;
      }
      MessageRef layout;
      if (loaded->what == MakeTypeCode("qgui")) {
        ok = OpenLayoutMessage(loaded, loadPorts) == 0;
      } else if (loaded->what == MakeTypeCode("qprj") && loaded->ReadMessage("layout", layout) == 0 && layout) {
        ok = OpenLayoutMessage(layout, loadPorts) == 0;
      }
    }
    bool dieAfter = false;
    // If nothing opened, this window stays, so that a failed layout does not leave the user
    // without one.
    if (ok && m.ReadBool("dieafter", dieAfter) == 0 && dieAfter) {
      // The layout's windows replace this one.
      QTimer::singleShot(0, this, &OrvStandardWindow::Quit);
    }
  }
}

// Creates the windows of a layout whose type has no entry in the Windows menu, skipping nested
// groups. The count lets DrainPongQueue treat a layout made up of such windows alone as opened.
uint32_t OrvStandardWindow::OpenTypesOutsideWindowsMenu(const Message& layout) {
  // A layout opens none of them; this process showed them and may show them again.
  uint32_t opened = 0;
  MessageRef sub;
  for (uint32_t i = 0; layout.ReadMessage("_subs", i, sub) == 0; i++) {
    if (sub && !sub->HasField("_subs") && IsWindowTypeCode(sub->what) && !IsWindowTypeInWindowsMenu(sub->what) &&
        CreateWindowFromMessage(args_, *sub, permissionMask_, false) != nullptr) {
      opened++;
    }
  }
  return opened;
}

// Opens the windows of a layout and returns 0 when at least one appeared, so an empty layout
// counts as a failure. Without `loadPorts` the servers saved in it are replaced, in the message
// itself, by this window's current one.
int32_t OrvStandardWindow::OpenLayoutMessage(const MessageRef& layout, bool loadPorts) {
  if (!layout) return -1;
  if (!loadPorts) {
    // A pending retry counts as connected, so windows opened during the pause also try to reach
    // the server.
    const bool connected = reconnectPending_ || automationConnected_ || mixerConnected_;
    ApplyServerToLayout(*layout, serverInUse_.Cstr(), connected);
  }
  return OpenLayoutWindows(multiprocessAction_->isChecked(), args_, *layout, nullptr, false, false, permissionMask_) > 0
             ? 0
             : -1;
}

void OrvStandardWindow::ApplyServerToLayout(Message& message, const char* server, bool connected) {
  // A window's own state takes the server and needs no further descent. Any other message, such as
  // the layout itself, is a container to be searched.
  if (IsWindowTypeCode(message.what)) {
    (void)message.OverwriteString(true, "server", server);
    (void)message.OverwriteBool(true, "connected", 0, connected);
    return;
  }
  MessageFieldIterator it = message.IterateFieldNames(kMessageTypeCode);
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) {
    const uint32_t count = message.CountFieldItems(*name, kMessageTypeCode);
    for (uint32_t i = 0; i < count; i++) {
      MessageRef sub;
      // Changes go into the nested messages and not into the fields of `message`, so the iterator
      // above stays valid.
      if (message.ReadMessage(*name, i, sub) == 0 && sub) ApplyServerToLayout(*sub, server, connected);
    }
  }
}

}  // namespace msgkit
