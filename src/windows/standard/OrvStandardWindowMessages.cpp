// OrvStandardWindowMessages.cpp — messages from the mixer, the cue server and the host daemon; pages and access policies.
#include "windows/standard/OrvStandardWindow.h"

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexRangeSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "db/PolicyPassword.h"
#include "editors/script/TemplateEngine.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageTransceiverHandler.h"
#include "qtsupport/SettingsStore.h"
#include "qtsupport/WindowTypes.h"
#include "windows/standard/BlinkyStatusBarWidget.h"
#include "windows/standard/OrvEditCommands.h"
#include "windows/standard/ProgressBarDialog.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// Routes messages from the mixer, the cue server and the host daemon into the window. Each message
// first passes FilterProgressMarkers; the cue server and host handlers then act on the codes they
// know and hand other messages to the chains of their source. Policy nodes collect in
// accessPolicies_ while a cue server batch runs, and RescanAccessPoliciesFile turns them into
// policiesInForce_ when it ends. IsActionPermitted answers from that list, but only once the
// access ping has been answered. Windows reach each other through the host daemon, with the ovh
// codes and session ids as addresses.
constexpr int32_t kMaxPageToolTipChars = 1024;
// "Cre" and 0x7F: the cue server hands the client a layout to open.
constexpr uint32_t kOpenLayoutNoticeCode = 0x4372657F;
constexpr uint32_t kChatWindowType = MakeTypeCode("ovwA");
constexpr uint32_t kCaptureWindowType = MakeTypeCode("ovwE");
constexpr uint32_t kCreTrackCount = 0x43726581;
constexpr uint32_t kUtilityButtonUpdateCode = 0x43726582;

// The n-th "/"-separated component of `path` (0 for the first; a leading "/" counts as
// an empty first component).
String PathComponent(const String& path, uint32_t n) {
  const char* at = path.Cstr();
  for (uint32_t i = 0; i < n; i++) {
    // With the path "default/policies/7/apdata" and n = 2, two slashes are skipped and "7" is
    // returned. A path with too few components gives an empty string, which callers that use atol
    // read as 0.
    at = strchr(at, '/');
    if (at == nullptr) return String();
    ++at;
  }
  const char* end = strchr(at, '/');
  return end == nullptr ? String(at) : String(at, static_cast<uint32_t>(end - at));
}

// The n-th component of a session root ("/host/session", the leading "/" optional).
String RootComponent(const String& root, uint32_t n) {
  // One leading slash is removed so both spellings number alike: "/desk/12" and "desk/12" give
  // "desk" for 0 and "12" for 1.
  return PathComponent(root.StartsWith("/") ? String(root.Cstr() + 1) : root, n);
}

// A pattern that does not compile matches no title, so a malformed request leaves the windows
// alone.
bool TitleMatches(const String& pattern, const QString& title) {
  StringMatcher matcher;
  return matcher.CompilePattern(pattern, true) == 0 && matcher.MatchesText(title.toUtf8().constData());
}

}  // namespace

// Joins the line to the tooltip and then drops whole lines from the front until the text fits, so
// the newest page survives. A 1000-character tooltip plus a newline and a 40-character line makes
// 1041, over 1024, so the oldest line goes. A single line that is itself too long has no newline
// to cut at and leaves an empty text, which ends the loop.
QString AppendPageAlertLine(const QString& toolTip, const QString& line) {
  QString text = toolTip;
  if (!text.isEmpty()) text += "\n";
  text += line;
  while (text.size() > kMaxPageToolTipChars) {
    const int newline = text.indexOf('\n');
    text = newline < 0 ? QString() : text.mid(newline + 1);
  }
  return text;
}

// ---- Batches ----

void OrvStandardWindow::BeginMessageReceivedFromMixerBatch() {
  // The number names the source: 0 mixer, 1 cue server, 2 host daemon. The same number must go to
  // the begin, message and end calls of a chain.
  ConfirmFirstBatch(0);
  mixerChain_.BeginIncomingBatch(0);
}

void OrvStandardWindow::EndMessageReceivedFromMixerBatch() { mixerChain_.EndIncomingBatch(0); }

void OrvStandardWindow::BeginMessageReceivedFromAutomationBatch() {
  ConfirmFirstBatch(1);
  automationChain_.BeginIncomingBatch(1);
}

void OrvStandardWindow::EndMessageReceivedFromAutomationBatch() {
  automationChain_.EndIncomingBatch(1);
  // Policy nodes only raise this flag, so a batch with many of them costs one rescan. It is tested
  // after the chain has ended its batch, which also catches changes delivered by that call, and
  // cleared before the rescan so a change raised during it is kept for the next batch.
  if (policiesChanged_) {
    policiesChanged_ = false;
    RescanAccessPoliciesFile();
  }
}

void OrvStandardWindow::BeginMessageReceivedFromHostBatch() { hostControlPointChain_.BeginIncomingBatch(2); }

void OrvStandardWindow::EndMessageReceivedFromHostBatch() {
  hostControlPointChain_.EndIncomingBatch(2);
  // Same pattern as the policy flag: the menu is refreshed once per batch, however many windows
  // came or went in it.
  if (otherWindowsChanged_) {
    otherWindowsChanged_ = false;
    UpdateWindowsMenuCheckmarks();
  }
}

// ---- Mixer ----

void OrvStandardWindow::MessageReceivedFromMixer(const MessageRef& message) {
  if (!message) return;
  // Zero means the filter has consumed the message, so it must not reach the chain as well.
  if (FilterProgressMarkers(message, true) == 0) return;
  (void)mixerChain_.NetworkMessageReceived(message, 0);
}

// ---- Cue server ----

void OrvStandardWindow::MessageReceivedFromAutomation(const MessageRef& message) {
  if (!message) return;
  if (FilterProgressMarkers(message, true) == 0) return;
  // Replies to project requests are taken out before the switch, so a code listed below is seen
  // there only if HandleProjectReply declined the message.
  if (HandleProjectReply(message)) return;
  const Message& m = *message;
  switch (m.what) {
    case MakeTypeCode("!Pr1"): {
      // The first cue server reply of the process checks the templates folder once, so
      // a wrong template set shows in the log however many windows open (a folder set
      // later is checked once in turn).
      static String checkedTemplatesFolder;
      static bool templatesVersionChecked = false;
      const String templatesFolder = GetTemplatesFolderPath();
      if (!templatesVersionChecked || templatesFolder != checkedTemplatesFolder) {
        templatesVersionChecked = true;
        checkedTemplatesFolder = templatesFolder;
        (void)CheckTemplatesFolderVersion(true);  // a mismatch is only reported
      }
      String root;
      if (m.ReadString("!Root", root) == 0) {
        // For the root "/desk/12" the host text becomes "desk" and the session id 12.
        clientHostText_ = RootComponent(root, 0);
        cueSessionId_ = static_cast<int32_t>(std::atol(RootComponent(root, 1).Cstr()));
        ScheduleUpdateWindowStatus();
        // These paths end in the client's host text, for example "logi/desk", so the subscriptions
        // have to wait until the root has been read. Their updates come back through NodeUpdated.
        for (const char* prefix : {"dirty/", "logi/", "default/ppath/"}) {
          (void)automationChain_.SubscribeToNodes(String(prefix) + clientHostText_, ConstQueryFilterRef(),
                                                  automationWatcher_, false);
        }
      }
      return;
    }
    case MakeTypeCode("CuLr"):
      // Replies that do not belong to a remembered grant go on to the chain, where a password
      // typed by the user gets its answer.
      if (HandlePresentedGrantReply(m)) return;
      break;
    case MakeTypeCode("!Pr5"):
      // Only the first answer counts. Until it arrives IsActionPermitted refuses every known
      // privilege, so the chains are told to ask again as soon as the flag flips. The message
      // still continues to the chain, which may be waiting for its own ping.
      if (!accessPingAnswered_ && m.HasField("accessping")) {
        accessPingAnswered_ = true;
        policiesInForce_.SetAccessCheckCompleted(true);
        NotifyAllAccessPoliciesChanged();
      }
      break;
    case MakeTypeCode("Cp2q"):
      HandlePage(m);
      return;
    case kOpenLayoutNoticeCode: {
      MessageRef data;
      // Without the layout data there is nothing to open. The two flags below are optional and
      // stay false when absent.
      if (m.ReadMessage("filedata", data) != 0 || !data) return;
      bool more = false;
      bool loadPorts = false;
      (void)m.ReadBool("morelayout", more);
      (void)m.ReadBool("loadports", loadPorts);
      (void)QueueLayoutOpen(QStringList(), !more, loadPorts, data);
      return;
    }
    case MakeTypeCode("Cret"): {
      int32_t type = 0;
      int8_t action = 0;
      // Both the type and the action are required; the message for the new window is optional and
      // stays null when absent.
      if (m.ReadInt32("wintype", type) != 0 || m.ReadInt8("winaction", action) != 0) return;
      MessageRef initial;
      (void)m.ReadMessage("winmsg", initial);
      ShowHideWindowType(static_cast<uint8_t>(action), type, initial, false, true);
      return;
    }
    case MakeTypeCode("Creu"):
      HandleWindowsByTitle(m);
      return;
    case MakeTypeCode("Crev"):
      HandleChannelSelection(m);
      return;
    case MakeTypeCode("Crew"):
      HandlePageIndices(m);
      return;
    case MakeTypeCode("Cre~"): {
      const uint32_t count = m.CountFieldItems("msgs", kMessageTypeCode);
      for (uint32_t i = 0; i < count; i++) {
        MessageRef relayed;
        // A damaged or null entry is skipped on its own, so the rest of the relayed messages still
        // reach the host daemon.
        if (m.ReadMessage("msgs", i, relayed) != 0 || !relayed) continue;
        // Relayed channel selections are dropped while the user has the follow action switched
        // off; the other codes pass regardless of it.
        if (relayed->what == MakeTypeCode("ovtE") && !followChannelSelectsAction_->isChecked()) continue;
        (void)hostControlPointChain_.SendMessageToServer(relayed, nullptr);
      }
      return;
    }
    case kUtilityButtonUpdateCode:
      ForwardButtonUpdateByTitle(message);
      return;
    case MakeTypeCode("Cres"):
      editCommands_->HandleDeletesFailed(message);
      return;
    case kCreTrackCount: {
      int32_t count = 0;
      if (m.ReadInt32("tftc", count) != 0) return;
      // The count is stored even when no progress dialog is open, so it is not lost if the dialog
      // appears later.
      trackCount_ = count;
      if (progressDialog_) progressDialog_->SetTrackCount(count);
      return;
    }
    default:
      break;
  }
  (void)automationChain_.NetworkMessageReceived(message, 1);
}

void OrvStandardWindow::HandlePage(const Message& m) {
  bool alert = false;
  (void)m.ReadBool("alertflag", alert);
  // A missing flag reads as false and so ends the alert. RespondToPage sends this form to the GUI
  // clients, which is how one answer quiets the other windows too.
  if (!alert) {
    StopPageAlert();
    return;
  }
  String name;
  QString who = tr("A user");
  if (m.ReadString("uname", name) == 0 && name.Length() > 0) who = QString::fromUtf8(name.Cstr());
  const QString when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
  pageAlert_->SetCustomToolTip(AppendPageAlertLine(pageAlert_->GetCustomToolTip(), tr("%1: %2 paged you").arg(when, who)));
  pageAlert_->SetBlinking(true);
  pageAlert_->SetColor(Qt::cyan);
  // Ten ticks are added per page. A counter that was not zero means the flash timer is still
  // running and will use up the extra ticks, so only a start from zero calls the flash routine
  // here.
  const int32_t before = pageFlashCounter_;
  pageFlashCounter_ += 10;
  if (before == 0) HandlePageNotifyFlash();
}

// Runs one tick and re-arms itself every 250 ms until the counter is 0. From 10, the even ticks
// 10, 8, 6, 4 and 2 paint cyan and the odd ones restore the default palette, giving five flashes
// in about 2.5 seconds. The call that finds 0 restores the palette once more and sets no timer, so
// clearing the counter from outside also ends the flashing cleanly.
void OrvStandardWindow::HandlePageNotifyFlash() {
  const int32_t c = pageFlashCounter_;
  if (c == 0) {
    clientArea_->setPalette(QPalette());
    return;
  }
  pageFlashCounter_ = c - 1;
  if ((c & 1) != 0) {
    clientArea_->setPalette(QPalette());
  } else {
    QPalette p = clientArea_->palette();
    p.setColor(QPalette::Window, Qt::cyan);
    p.setColor(QPalette::WindowText, GetContrastingTextColor(Qt::cyan));
    clientArea_->setPalette(p);
  }
  QTimer::singleShot(250, this, &OrvStandardWindow::HandlePageNotifyFlash);
}

// Leaves the tooltip with its list of earlier pages, and leaves the flash counter to the caller.
void OrvStandardWindow::StopPageAlert() {
  pageAlert_->SetBlinking(false);
  pageAlert_->SetColor(QApplication::palette().color(QPalette::Active, QPalette::Base));
}

void OrvStandardWindow::RespondToPage() {
  ShowOrCreateWindowType(static_cast<int>(kChatWindowType));
  StopPageAlert();
  // A flash still under way ends at its next tick, which sees 0 and restores the palette.
  pageFlashCounter_ = 0;
  MessageRef answer = GetMessageFromPool(MakeTypeCode("Cp2q"));
  const String key = String("/") + clientHostText_ + "/*/guiclient";
  if (answer && answer->AppendBool("alertflag", false) == 0 && answer->AppendString("!SnKy", key) == 0 &&
      answer->AppendString("session", "") == 0) {
    (void)automationChain_.SendMessageToServer(answer, nullptr);
  }
}

// The "wintype" field holds a title pattern here, not a type code. Other windows get the update
// through the host daemon; this window is tested apart, by its displayed title, and handles the
// message as if the host had sent it.
void OrvStandardWindow::ForwardButtonUpdateByTitle(const MessageRef& message) {
  String pattern;
  if (message->ReadString("wintype", pattern) != 0) return;
  Hashtable<int32_t, MessageRef>::Iterator walk(otherWindows_);
  for (const int32_t* id = walk.NextKey(); id != nullptr; id = walk.NextKey()) {
    const MessageRef* state = otherWindows_.GetValuePointer(*id);
    String title;
    if (state == nullptr || !*state || (*state)->ReadString("title", title) != 0) continue;
    // Each target gets its own copy because SendMessageToWindow writes the destination into the
    // message it is given.
    if (TitleMatches(pattern, QString::fromUtf8(title.Cstr()))) {
      (void)SendMessageToWindow(*id, ObtainMessageCopyFromPool(*message));
    }
  }
  if (TitleMatches(pattern, GetWindowTitleToDisplay())) MessageReceivedFromHost(message);
}

void OrvStandardWindow::HandleWindowsByTitle(const Message& m) {
  String pattern;
  int8_t action = 0;
  if (m.ReadString("wintype", pattern) != 0 || m.ReadInt8("winaction", action) != 0) return;
  MessageRef initial;
  (void)m.ReadMessage("winmsg", initial);
  // Translates the action into the host code that the receiving window handles in
  // HandleHostWindowProtocol: 0 shows, 1 minimizes, 4 quits. Other actions give 0, which makes the
  // loop below skip every window.
  auto codeFor = [](int8_t a) -> uint32_t {
    switch (a) {
      case 0: return MakeTypeCode("ovh0");
      case 1: return MakeTypeCode("ovh4");
      case 4: return MakeTypeCode("ovh1");
      default: return 0;
    }
  };
  const uint32_t code = codeFor(action);
  Hashtable<int32_t, MessageRef>::Iterator walk(otherWindows_);
  for (const int32_t* id = walk.NextKey(); id != nullptr; id = walk.NextKey()) {
    const MessageRef* state = otherWindows_.GetValuePointer(*id);
    String title;
    if (code == 0 || state == nullptr || !*state || (*state)->ReadString("title", title) != 0) continue;
    if (!TitleMatches(pattern, QString::fromUtf8(title.Cstr()))) continue;
    (void)SendMessageToWindow(*id, GetMessageFromPool(code));
    // Only a show request carries the initial message along, and it is sent after the show code.
    if (action == 0 && initial) (void)SendMessageToWindow(*id, ObtainMessageCopyFromPool(*initial));
  }
  // This window comes last and is acted on directly, so a quit request that matches it too is made
  // after the other windows have been told.
  if (!TitleMatches(pattern, GetWindowTitleToDisplay())) return;
  switch (action) {
    case 0:
      ShowWindow();
      if (initial) MessageReceivedFromHost(initial);
      break;
    case 1: MinimizeWindow(); break;
    case 4: RequestQuitAsync(); break;
    default: break;
  }
}

// Sets a boolean control point over ranges of channels. The first address in the message is a
// template whose first zero component marks where the channel index goes. Action 0 replaces the
// selection, 2 deselects the listed indices, and other values add to it. Nothing is written unless
// the fields, the template and the index text are all usable.
void OrvStandardWindow::HandleChannelSelection(const Message& m) {
  String text;
  int8_t action = 0;
  Queue<ControlPointAddress> addresses;
  if (m.ReadString("selindices", text) != 0 || m.ReadInt8("selaction", action) != 0 ||
      AppendAddressesFromMessage(addresses, m) != 0 || addresses.IsEmpty()) {
    return;
  }
  const ControlPointAddress& first = addresses[0];
  uint32_t position = ControlPointAddress::kNumComponents;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; i++) {
    if (first.GetComponent(i) == 0) {
      position = i;
      break;
    }
  }
  // A template with no zero component has no place for an index, so the request is ignored.
  if (position == ControlPointAddress::kNumComponents) return;
  IndexRangeSet indices;
  if (indices.SetFromString(text, true) != 0) return;
  IControlPointValueUpdateGateway& chain = hostControlPointChain_;
  // One batch holds the clearing and the setting, so both go through the chain as a single group
  // of changes.
  chain.BeginBatch();
  if (action == 0) {
    // Replacing first writes false from the template's own index 0 up to 512, then the loop below
    // turns the listed indices on. The order matters: clearing afterwards would wipe the new
    // selection.
    ControlPointAddress last(first);
    last.SetComponent(position, 512);
    (void)chain.SetControlPointValues(BlockAddressSet(first, last), SingleValueSet(ControlPointValue(false)), nullptr, 0);
  }
  const SingleValueSet value{ControlPointValue(action != 2)};
  for (uint32_t r = 0; r < indices.GetNumRanges(); r++) {
    const IndexRange& range = indices.GetRanges()[r];
    // Both corners start as the template and differ only at the index position, so a range of 3 to
    // 5 addresses exactly those three channels.
    ControlPointAddress from(first);
    ControlPointAddress to(first);
    from.SetComponent(position, range.GetFirst());
    to.SetComponent(position, range.GetLast());
    (void)chain.SetControlPointValues(BlockAddressSet(from, to), value, nullptr, 0);
  }
  (void)chain.EndBatch();
}

// Each index is optional and applied on its own, so a message can move one of them and leave the
// others where they are.
void OrvStandardWindow::HandlePageIndices(const Message& m) {
  int32_t index = 0;
  if (m.ReadInt32("colidx", index) == 0) SetPrimaryPageIndex(index);
  if (m.ReadInt32("rowidx", index) == 0) SetSecondaryPageIndex(index);
  if (m.ReadInt32("flipidx", index) == 0) SetFlipIndex(index);
  if (m.ReadInt32("emodeidx", index) == 0) SetEditModeIndex(index);
}

// ---- Host daemon ----

void OrvStandardWindow::MessageReceivedFromHost(const MessageRef& message) {
  // Also ends the recursion for a null entry inside a "!Pc=" message.
  if (!message) return;
  if (FilterProgressMarkers(message, true) == 0) return;
  const Message& m = *message;
  switch (m.what) {
    // A bundle is unpacked in order, and each part is dispatched as if it had arrived alone,
    // progress filter included.
    case MakeTypeCode("!Pc="): {
      const uint32_t count = m.CountFieldItems("!SnKy", kMessageTypeCode);
      for (uint32_t i = 0; i < count; i++) {
        MessageRef sub;
        if (m.ReadMessage("!SnKy", i, sub) == 0) MessageReceivedFromHost(sub);
      }
      return;
    }
    case MakeTypeCode("!Pr1"): {
      String root;
      if (m.ReadString("!Root", root) == 0) {
        hostSessionId_ = static_cast<int32_t>(std::atol(RootComponent(root, 1).Cstr()));
      }
      int64_t serverId = -1;
      (void)m.ReadInt64("serverid", serverId);
      // The new id must be stored before the calls below, since both the rescan and the choice of
      // remembered grants are made against hostServerId_. A repeated greeting with the same id
      // does nothing further.
      if (serverId != hostServerId_) {
        hostServerId_ = serverId;
        RescanAccessPoliciesFile();
        // Unlocks bound to this host session could not be presented before its id was
        // known, and an unlock made on the machine before this window joined the host
        // daemon came with a rescan request this window never got.
        PresentRememberedGrants();
      }
      return;
    }
    case MakeTypeCode("!Pr2"):
      (void)hostAutomationChain_.NetworkMessageReceived(message, 2);
      return;
    case MakeTypeCode("!Pr5"):
      // Pongs with a tag answer a request of the chain and go there at once; the others are
      // queued. The flag keeps a burst of them to a single drain call.
      if (m.HasField("pingtag")) {
        (void)hostAutomationChain_.NetworkMessageReceived(message, 2);
      } else if (pongQueue_.AppendItem(message) == 0 && !pongDrainScheduled_) {
        // Never inside the requesting call: the layout opens from the event loop.
        pongDrainScheduled_ = true;
        QTimer::singleShot(0, this, &OrvStandardWindow::DrainPongQueue);
      }
      return;
    case MakeTypeCode("Crew"):
      HandlePageIndices(m);
      return;
    case kUtilityButtonUpdateCode:
      UpdateCustomUtilityButtons(message);
      return;
    case MakeTypeCode("ovh0"):
    case MakeTypeCode("ovh1"):
    case MakeTypeCode("ovh2"):
    case MakeTypeCode("ovh3"):
    case MakeTypeCode("ovh4"):
    case MakeTypeCode("ovh5"):
      HandleHostWindowProtocol(message);
      return;
    default:
      // The control point chain is asked first; a nonzero result means it did not take the
      // message, which then goes to the other host chain.
      if (hostControlPointChain_.NetworkMessageReceived(message, 2) != 0) {
        (void)hostAutomationChain_.NetworkMessageReceived(message, 2);
      }
      return;
  }
}

void OrvStandardWindow::HandleHostWindowProtocol(const MessageRef& message) {
  const Message& m = *message;
  switch (m.what) {
    case MakeTypeCode("ovh0"):
      // Clears just the hidden and minimized bits, so a maximized window, for instance, keeps that
      // state when it is brought back.
      SetWindowMode(GetWindowStateBits(*this) & ~(kWindowModeHidden | kWindowModeMinimized));
      break;
    case MakeTypeCode("ovh1"): {
      // A colour-scheme change reopens the windows of other processes in their own.
      bool reopen = false;
      int32_t process = 0;
      // Reopening needs the flag, a process id other than our own and a successful ReopenInPlace.
      // If one of these fails, the window quits as for a plain request.
      if (m.ReadBool("ovsw_reopen", reopen) == 0 && reopen && m.ReadInt32("ovsw_pid", process) == 0 &&
          process != static_cast<int32_t>(getpid()) && ReopenInPlace() == 0) {
        break;
      }
      // Set before the quit request so that code handling the close can tell it came from another
      // window.
      setProperty("sv_quitByOtherWindow", true);
      RequestQuitAsync();
      break;
    }
    case MakeTypeCode("ovh2"):
      (void)LoadGlobalPreferencesFromRegistry();
      break;
    case MakeTypeCode("ovh3"): {
      String onlyIf;
      // A sender can limit the request to windows on a given server; those connected elsewhere
      // ignore it. Without the field it applies to whichever window receives it.
      if (m.ReadString("ovsw_onlyifhost", onlyIf) == 0 && onlyIf != GetServerString(true)) break;
      String host;
      // A missing or empty host is a request to disconnect.
      if (m.ReadString("ovsw_host", host) != 0 || host.Length() == 0) {
        UserDisconnectFromServers();
      } else {
        ConnectTo(host);
      }
      break;
    }
    case MakeTypeCode("ovh4"):
      MinimizeWindow();
      break;
    case MakeTypeCode("ovh5"):
      RescanAccessPoliciesFile();
      PresentRememberedGrants();
      break;
    default:
      break;
  }
}

int OrvStandardWindow::SendMessageToWindow(int32_t sessionId, const MessageRef& message) {
  if (!message) return -1;
  char key[32];
  (void)snprintf(key, sizeof(key), "/*/%li", static_cast<long>(sessionId));
  if (message->OverwriteString(true, "!SnKy", key) != 0) return -1;
  return hostAutomationChain_.SendMessageToServer(message, nullptr);
}

void OrvStandardWindow::ClientWindowSelected(int32_t sessionId) {
  if (sessionId < 0) return;
  (void)SendMessageToWindow(sessionId, GetMessageFromPool(MakeTypeCode("ovh0")));
}

void OrvStandardWindow::ClientWindowSelectedAux() {
  const auto* action = qobject_cast<const QAction*>(sender());
  if (action != nullptr) ClientWindowSelected(GetActionDataInt(action));
}

void OrvStandardWindow::ForceAllWindowsToRescanAccessPolicies() {
  (void)hostHandler_->SendMessageToSession(GetMessageFromPool(MakeTypeCode("ovh5")));
  // The broadcast goes out first; this window's own rescan waits for the event loop, so a caller
  // in the middle of handling a reply finishes before the policy list is rebuilt.
  QTimer::singleShot(0, this, [this] {
    RescanAccessPoliciesFile();
    PresentRememberedGrants();
  });
}

void OrvStandardWindow::PresentRememberedGrants() {
  // Grants are presented to the cue server, so nothing can be done until it is connected.
  if (!automationConnected_) return;
  Message access;
  if (LoadMessageFromRegistry(kAccessRecordKey, access) != 0) return;
  const Queue<RememberedGrant> grants = CollectRememberedGrants(access, GetServerString(false), hostServerId_);
  for (uint32_t i = 0; i < grants.GetNumItems(); i++) {
    const RememberedGrant& entry = grants[i];
    MessageRef login = GetMessageFromPool(MakeTypeCode("CuLg"));
    // The policy name is entered in presentedGrants_ before the login is sent, so that the reply
    // finds it. If a step fails the entry is taken out again, since no reply would ever clear it.
    if (!login || login->AppendString("policy", entry.policyName) != 0 ||
        login->AppendString("grant", entry.grant) != 0 || presentedGrants_.PutValue(entry.policyName, entry.key) != 0 ||
        automationChain_.SendMessageToServer(login, nullptr) != 0) {
      (void)presentedGrants_.RemoveEntry(entry.policyName);
    }
  }
}

bool OrvStandardWindow::HandlePresentedGrantReply(const Message& reply) {
  // Only the answer to a grant: a password typed for the same policy meanwhile (in the
  // policy window) is answered apart, and its "wrong password" says nothing of the grant.
  bool byGrant = false;
  if (reply.ReadBool("bygrant", byGrant) != 0 || !byGrant) return false;
  String name;
  String key;
  // Removing the entry also yields the key of the stored record, and makes each presentation good
  // for one reply. A name that was not presented leaves the reply to the chain.
  if (reply.ReadString("policy", name) != 0 || presentedGrants_.RemoveEntry(name, &key) != 0) return false;
  bool granted = false;
  String reason;
  (void)reply.ReadBool("granted", granted);
  (void)reply.ReadString("reason", reason);
  // A busy server, a flood of attempts or a missing project may pass: the grant is kept.
  if (granted || (reason != "wrong password" && reason != "unknown policy")) return true;
  Message access;
  if (LoadMessageFromRegistry(kAccessRecordKey, access) != 0) return true;
  const int32_t entry = FindAccessRecordEntry(access, key);
  // The record may have been deleted since the grant was presented; then there is nothing to
  // forget.
  if (entry < 0) return true;
  RemoveAccessRecordEntry(access, uint32_t(entry));
  // Other windows are told to rescan only once the shortened record has been saved, because they
  // read it from the registry.
  if (SaveMessageToRegistry(kAccessRecordKey, access) == 0) ForceAllWindowsToRescanAccessPolicies();
  return true;
}

void OrvStandardWindow::HandleInitMessage() {
  if (!initMessage_) return;
  MessageRef initial = initMessage_;
  // Cleared before dispatch, so a nested call finds nothing and the message is handled once; the
  // local reference keeps it alive meanwhile.
  initMessage_ = MessageRef();
  MessageReceivedFromHost(initial);
}

// ---- Node updates and access policies ----

void OrvStandardWindow::NodeUpdated(const String& path, const MessageRef& data, int32_t watcherId) {
  if (watcherId == 2) {
    WatchedHostNodeUpdated(path, data);
    return;
  }
  if (watcherId != 1) return;
  // For "default/policies/7/apdata" the id is 7 and the suffix marks the data half; a path without
  // the suffix carries the header half.
  if (path.StartsWith("default/policies/")) {
    const int32_t id = static_cast<int32_t>(std::atol(PathComponent(path, 2).Cstr()));
    UpdateAccessPolicy(id, data, path.EndsWith("/apdata"));
  } else if (path.StartsWith("default/kmaps/")) {
    const int32_t slash = path.LastIndexOfChar('/');
    UpdateKeyMapping(static_cast<int32_t>(std::atol(path.Cstr() + slash + 1)), data);
  } else if (path.StartsWith("logi/")) {
    LogNotifierNodeUpdated(data);
  } else if (path == "default/title" || path == "default/deftitle") {
    String title;
    QString text;
    // A removed title node arrives with null data and leaves the text empty.
    if (data && data->ReadString("title", title) == 0) text = QString::fromUtf8(title.Cstr());
    (path == "default/title" ? projectTitle_ : defaultProjectTitle_) = text;
    ScheduleUpdateWindowStatus();
  } else {
    HandleProjectNodeUpdate(path, data);
  }
}

// A policy comes as two nodes, header and data, in either order, and this keeps one record for
// both. Null data means the node was removed. Content that does not parse changes nothing, so the
// last good half stays. Changes only raise policiesChanged_; the list in force is rebuilt at the
// end of the batch.
void OrvStandardWindow::UpdateAccessPolicy(int32_t id, const MessageRef& data, bool isData) {
  AccessPolicyRecord* record = accessPolicies_.GetValuePointer(id);
  if (record == nullptr) {
    // Removal of a policy never seen must not create an empty record.
    if (!data) return;
    record = accessPolicies_.GetOrPut(id);
    if (record == nullptr) return;
  }
  if (isData) {
    OrvAccessPolicyData parsed;
    if (data && parsed.SetFromMessage(*data) == 0) {
      record->data = parsed;
      record->dataPresent = true;
      policiesChanged_ = true;
    } else if (!data && record->dataPresent) {
      record->dataPresent = false;
      policiesChanged_ = true;
    }
  } else {
    OrvAccessPolicyHeader parsed;
    bool ok = false;
    if (data) {
      // A password that is not a stored form is never kept.
      Message header(*data);
      String password;
      // The field is deleted from a local copy, so the received message stays as it came, and the
      // rest of the header is still used.
      if (header.ReadString("aph_pw", password) == 0 && !IsPolicyPasswordHash(password)) {
        (void)header.DeleteField("aph_pw");
      }
      ok = parsed.SetFromMessage(header) == 0;
    }
    // An identical header raises no flag, which avoids a rescan when the node is merely sent
    // again.
    if (ok && (!record->headerPresent || !record->header.IsEqualTo(parsed))) {
      record->header = parsed;
      record->headerPresent = true;
      policiesChanged_ = true;
    } else if (!data && record->headerPresent) {
      record->headerPresent = false;
      policiesChanged_ = true;
    }
  }
  // The record goes once both halves are gone; the pointer must not be used after this line.
  if (!record->headerPresent && !record->dataPresent) (void)accessPolicies_.RemoveEntry(id);
}

// Null restores the built-in verifier, so verifier_ can be used without a check. The pointer is
// kept but not owned: the caller's object must outlive its use here. The change takes effect at
// the next rescan.
void OrvStandardWindow::SetAccessPolicyVerifier(const IAccessPolicyVerifier* verifier) {
  verifier_ = verifier != nullptr ? verifier : &defaultVerifier_;
}

// Rebuilds the list of policies in force from the collected records, the registry's access record,
// the server name and the host server id. Call it whenever one of these changes. The chains are
// notified last, when the list is complete and sorted.
void OrvStandardWindow::RescanAccessPoliciesFile() {
  Message access;
  if (LoadMessageFromRegistry("access", access) == 0 && DropClearPasswordUnlocks(access) > 0) {
    (void)SaveMessageToRegistry("access", access);  // no clear password stays behind
  }
  Queue<AccessPolicyInForce>& inForce = policiesInForce_.GetPolicies();
  inForce.RemoveAllItems();
  const String server = GetServerString(false);
  Hashtable<int32_t, AccessPolicyRecord>::Iterator walk(accessPolicies_);
  for (const int32_t* id = walk.NextKey(); id != nullptr; id = walk.NextKey()) {
    AccessPolicyRecord* record = accessPolicies_.GetValuePointer(*id);
    // Both halves must be present before a policy can apply. The msgkit:: prefix is needed because
    // the member function of the same name would hide the free one.
    record->applied = record->headerPresent && record->dataPresent &&
                      msgkit::IsAccessPolicyApplied(*id, record->header, server, access, hostServerId_, *verifier_);
    if (!record->applied) continue;
    AccessPolicyInForce entry;
    entry.header = record->header;
    entry.data = record->data;
    entry.inForce = true;
    (void)inForce.AppendItem(entry);
  }
  SortAccessPoliciesByPrecedence(inForce);
  NotifyAllAccessPoliciesChanged();
}

bool OrvStandardWindow::IsAccessPolicyApplied(int32_t policyId) const {
  const AccessPolicyRecord* record = accessPolicies_.GetValuePointer(policyId);
  return record != nullptr && record->applied;
}

// A privilege beyond the known range is allowed outright, even before the access ping is answered;
// a known one is refused until then.
bool OrvStandardWindow::IsActionPermitted(int32_t privilege, const ControlPointAddress* address) const {
  if (privilege >= kNumPrivileges) return true;
  if (!accessPingAnswered_) return false;
  return policiesInForce_.IsActionPermitted(privilege, address);
}

void OrvStandardWindow::NotifyAllAccessPoliciesChanged() {
  automationChain_.NotifyAccessPoliciesChanged();
  mixerChain_.NotifyAccessPoliciesChanged();
}

void OrvStandardWindow::AccessPoliciesChanged() {
  for (uint32_t i = 0; i < privilegedActions_.GetNumItems(); i++) {
    const PrivilegedAction& entry = privilegedActions_[i];
    entry.action->setEnabled(IsActionPermitted(entry.privilege, nullptr));
  }
  // The silence action writes one particular control point, so it is checked against that address,
  // while the actions above are checked without one.
  const ControlPointAddress mute(component::kSystem, component::kMute);
  silenceAction_->setEnabled(IsActionPermitted(0, &mute));
  ScheduleUpdateWindowStatus();
}

void OrvStandardWindow::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address == ControlPointAddress(component::kSystem, component::kLowLevel, component::kMeter, component::kServer)) {
    const String text(value.GetString());
    // The metering setting is applied again only when the server text really differs, so a
    // repeated update does not disturb it.
    if (text != meteringServer_) {
      meteringServer_ = text;
      ApplyUDPMeteringSetting();
    }
  } else if (address == ControlPointAddress(component::kSystem, component::kTimeCode, component::kEnable)) {
    timeCodeEnabled_ = value.GetBool(false);
    ScheduleUpdateWindowStatus();
  } else if (address == ControlPointAddress(component::kAutomation, component::kEnable)) {
    // The control point says whether automation is enabled, the field whether fades are paused,
    // hence the inversion.
    fadesPaused_ = !value.GetBool(false);
    ScheduleUpdateWindowStatus();
  }
}

}  // namespace msgkit
