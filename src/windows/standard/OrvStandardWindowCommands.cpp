// OrvStandardWindowCommands.cpp — window and mixer commands, key mappings and the function keys.
#include "windows/standard/OrvStandardWindow.h"

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/util/Rect.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/OrvMessageTransceiverHandler.h"
#include "qtsupport/SettingsStore.h"
#include "qtsupport/WindowLaunch.h"
#include "qtsupport/WindowTypes.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace msgkit {

namespace {

// HandleCueFocusKey compares this with GetWindowType() to decide whether a cue command is handled
// here or goes through ShowHideWindowType.
constexpr uint32_t kCaptureWindowTypeCode = MakeTypeCode("ovwE");

}  // namespace

// Splits the trailing digits off the title, adds one, and joins the parts again with " #". With a
// minimum of 2, "Mixer" becomes "Mixer #2", "Mixer #4" becomes "Mixer #5" and "Cue9" becomes "Cue
// #10".
QString MakeNumberedTitle(const QString& title, int32_t minimum) {
  int end = title.size();
  while (end > 0 && title[end - 1].isDigit()) --end;
  // toInt() yields 0 for digits too large for an int, so such a title restarts at 1 and is then
  // raised to the minimum.
  int32_t number = end < title.size() ? title.mid(end).toInt() + 1 : minimum;
  if (number < minimum) number = minimum;
  QString base = title.left(end);
  // The old separator goes before the new one is added; otherwise "Mixer #4" would turn into
  // "Mixer # #5".
  if (base.endsWith(" #")) {
    base.chop(2);
  } else if (base.endsWith("#")) {
    base.chop(1);
  }
  return base.trimmed() + " #" + QString::number(number);
}

// ---- State ----

int32_t OrvStandardWindow::SaveState(Message& out) const {
  if (OrvWindow::SaveState(out) != 0) return -1;
  // A pending reconnect counts as connected, so a window saved while its link is down connects
  // again when RestoreState reads the flag.
  const bool connected = reconnectPending_ || automationConnected_ || mixerConnected_;
  if (out.OverwriteString(true, "server", serverInUse_) != 0 || out.OverwriteBool(true, "connected", 0, connected) != 0) {
    return -1;
  }
  AppendCustomUtilityButtonSettings(out);
  return 0;
}

// Fails only when the base class fails; a missing field here falls back to a default. The order
// matters: old links are dropped before ConnectTo starts a new one, and the messages for the
// window itself wait for the event loop.
int32_t OrvStandardWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvWindow::RestoreState(state, outWindowMode) != 0) return -1;
  // The restored state names the servers: nothing of the old connections stays.
  reconnectTarget_ = String();
  attemptCount_ = 0;
  DisconnectFromServers();
  // Emptied before the read, so that a file name from an earlier restore cannot linger when this
  // state has no such field.
  pendingProjectFile_ = String();
  (void)state.ReadString("uploadproject", pendingProjectFile_);
  String server;
  // Stays false when the field is absent; a server name is then remembered without a connection
  // being made.
  bool connected = false;
  (void)state.ReadBool("connected", connected);
  // A stored server, even an empty one, rules out the fallback to the first entry of servers_. An
  // empty name is kept but not connected to.
  if (state.ReadString("server", server) == 0) {
    serverInUse_ = server;
    if (connected && server.Length() > 0) ConnectTo(server);
  } else if (servers_.HasItems()) {
    ConnectTo(servers_[0].host);  // a first start: this machine's own server
  }
  MessageRef initial;
  if (state.ReadMessage("ovsw_initmsg", initial) == 0 && initial) {
    initMessage_ = initial;
    // The zero timer delays the handler until control is back in the event loop, after
    // RestoreState and its callers have finished. With this window as the receiver, the call is
    // dropped if the window is destroyed first.
    QTimer::singleShot(0, this, &OrvStandardWindow::HandleInitMessage);
  } else {
    initMessage_ = MessageRef();  // one kept from an earlier state is not this state's
  }
  MessageRef unsent;
  if (state.ReadMessage("ovsw_unsent", unsent) == 0 && unsent) {
    // Taken over once the window class has restored its own keys.
    unsentInput_ = unsent;
    QTimer::singleShot(0, this, [this] {
      // The member is emptied before the input is used. If two restores queue two of these calls,
      // the first takes the newest message and the second finds nothing to do.
      const MessageRef input = unsentInput_;
      unsentInput_ = MessageRef();
      if (input && !beingDeleted_) RestoreUnsentInput(*input);
    });
  }
  // The existing buttons go first, or a second restore would add the stored ones beside them.
  DeleteAllCustomUtilityButtons(false);
  MessageRef button;
  // Stops at the first index that cannot be read. A button that cannot be added is skipped and the
  // later ones are still tried.
  for (uint32_t i = 0; state.ReadMessage("cub", i, button) == 0; i++) (void)AddCustomUtilityButtonFromMessage(button);
  return 0;
}

// ---- Window mode ----

void OrvStandardWindow::SetWindowMode(uint32_t mode) {
  // The base class changes the mode first, because UpdateWindowModeActions reads the resulting
  // state back from the window.
  OrvWindow::SetWindowMode(mode);
  UpdateWindowModeActions();
}

// Clears the two lowest mode bits and keeps the others, so a window that was maximized or full
// screen keeps that bit if it lies above them. MinimizeWindow and HideWindow set their bit with
// OR, so calling them again changes nothing.
void OrvStandardWindow::ShowWindow() { SetWindowMode(GetWindowStateBits(*this) & ~3u); }
void OrvStandardWindow::MinimizeWindow() { SetWindowMode(GetWindowStateBits(*this) | kWindowModeMinimized); }
void OrvStandardWindow::HideWindow() { SetWindowMode(GetWindowStateBits(*this) | kWindowModeHidden); }
// This and the next two flip their bit with XOR, so a second call undoes the first.
void OrvStandardWindow::MinimizeThisWindow() { SetWindowMode(GetWindowStateBits(*this) ^ kWindowModeMinimized); }
void OrvStandardWindow::ZoomThisWindow() { SetWindowMode(GetWindowStateBits(*this) ^ kWindowModeMaximized); }
void OrvStandardWindow::ToggleFullScreenMode() { SetWindowMode(GetWindowStateBits(*this) ^ kWindowModeFullScreen); }

void OrvStandardWindow::UpdateWindowModeActions() {
  const uint32_t state = GetWindowStateBits(*this);
  minimizeWindowAction_->setChecked((state & kWindowModeMinimized) != 0);
  zoomWindowAction_->setChecked((state & kWindowModeMaximized) != 0);
  fullScreenAction_->setChecked((state & kWindowModeFullScreen) != 0);
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the size is 0 by 0, which any maximum size satisfies, so the action stays
  // enabled.
  const QSize screenSize = screen != nullptr ? screen->size() : QSize(0, 0);
  const QSize limit = maximumSize();
  // A window already in full screen keeps the action enabled, so the user can leave that mode.
  // Otherwise the window must be allowed to grow to the primary screen: a maximum width of 800 on
  // a 1920-wide screen disables it.
  fullScreenAction_->setEnabled((state & kWindowModeFullScreen) != 0 ||
                                (limit.width() >= screenSize.width() && limit.height() >= screenSize.height()));
}

// ---- Windows of a type ----

void OrvStandardWindow::ShowHideWindowType(uint8_t mode, int windowType, const MessageRef& initialMessage,
                                           bool allowShiftNew, bool useSavedState) {
  // Modes: 0 shows matching windows, 1 minimizes them, 2 opens a new one without looking, 3 shows
  // them or opens one if there are none, 4 asks them to quit. With another mode, matches just
  // receive the initial message.
  bool create = mode == 2 || mode == 3;
  const uint32_t type = static_cast<uint32_t>(windowType);
  if (mode != 2) {
    // The host messages that match the direct calls made below: show for modes 0 and 3, minimize
    // for 1, quit for 4. Zero means that no command is sent.
    const uint32_t code = (mode == 0 || mode == 3) ? MakeTypeCode("ovh0")
                          : mode == 1              ? MakeTypeCode("ovh4")
                          : mode == 4              ? MakeTypeCode("ovh1")
                                                   : 0;
    // Matches are sought in three places: windows listed by the host, windows of this process that
    // the host does not list, and this window. All matches are acted on, not just the first, and
    // one match is enough to cancel creation in mode 3.
    Hashtable<int32_t, MessageRef>::Iterator walk(otherWindows_);
    for (const int32_t* id = walk.NextKey(); id != nullptr; id = walk.NextKey()) {
      const MessageRef* state = otherWindows_.GetValuePointer(*id);
      if (state == nullptr || !*state || (*state)->what != type) continue;
      create = false;
      if (code != 0) (void)SendMessageToWindow(*id, GetMessageFromPool(code));
      // Other windows get their own copy, so what one receiver does to the message does not reach
      // the next.
      if (initialMessage) (void)SendMessageToWindow(*id, ObtainMessageCopyFromPool(*initialMessage));
    }
    for (OrvStandardWindow* local : GetUnlistedProcessWindows()) {
      if (local->GetWindowType() != type) continue;
      create = false;
      if (mode == 0 || mode == 3) {
        local->ShowWindow();
      } else if (mode == 1) {
        local->MinimizeWindow();
      } else if (mode == 4) {
        local->RequestQuitAsync();
      }
      if (initialMessage) local->MessageReceivedFromHost(ObtainMessageCopyFromPool(*initialMessage));
    }
    if (GetWindowType() == type) {
      create = false;
      if (mode == 0 || mode == 3) {
        ShowWindow();
      } else if (mode == 1) {
        MinimizeWindow();
      } else if (mode == 4) {
        RequestQuitAsync();
      }
      if (initialMessage) MessageReceivedFromHost(initialMessage);
    }
  }
  // When the caller allows it, holding Shift opens another window even though a match was found
  // and handled.
  const bool shift = allowShiftNew && (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
  if (!create && !shift) return;
  Message state(type);
  if (useSavedState) {
    char key[32];
    (void)snprintf(key, sizeof(key), "wintype_%lu", static_cast<unsigned long>(type));
    // A failed load may have left the message partly filled, so it is replaced by an empty one of
    // the right type.
    if (LoadMessageFromRegistry(key, state) != 0) state = Message(type);
  }
  // Set again because the loaded message can carry its own code. The custom title and desktop of
  // the saved window are removed so that the new window does not inherit them.
  state.what = type;
  (void)state.DeleteField("ctitle");
  (void)state.DeleteField("desktop");
  // Differs from the flag in SaveState: here both links must be up unless a reconnect target is
  // set, while there one link is enough.
  const bool connected = reconnectTarget_.Length() > 0 || (mixerConnected_ && automationConnected_);
  if (state.OverwriteString(true, "server", serverInUse_) != 0 || state.OverwriteBool(true, "connected", 0, connected) != 0) {
    return;
  }
  // The message travels inside the state; RestoreState in the new window finds it under this name
  // and hands it to HandleInitMessage from the event loop.
  if (initialMessage && state.OverwriteMessage(true, "ovsw_initmsg", 0, initialMessage) != 0) return;
  if (PlaceNewWindowState(state) != 0) return;
  (void)OpenWindowFromStateMessage(state);
}

int32_t OrvStandardWindow::PlaceNewWindowState(Message& state) const {
  // A new window starts from the last state of its type, which holds where the last
  // window was; without one it starts at this window's place, with no size, so that it
  // sizes itself. Either way it moves off the top-left corners of the windows already open.
  Rect geometry;
  if (state.ReadRect("geometry", 0, geometry) != 0) {
    const QPoint at = pos();
    // Left equals right and top equals bottom, which gives the zero size that lets the window size
    // itself.
    geometry = Rect(float(at.x()), float(at.y()), float(at.x()), float(at.y()));
  }
  std::vector<QPoint> taken;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // Hidden windows do not block a position.
    if (qobject_cast<OrvWindow*>(widget) != nullptr && widget->isVisible()) taken.push_back(widget->pos());
  }
  Hashtable<int32_t, MessageRef>::Iterator walk(otherWindows_);
  for (const int32_t* id = walk.NextKey(); id != nullptr; id = walk.NextKey()) {
    const MessageRef* other = otherWindows_.GetValuePointer(*id);
    Rect otherGeometry;
    if (other != nullptr && *other && (*other)->ReadRect("geometry", 0, otherGeometry) == 0) {
      // Windows of other processes are known here only through the state the host passed on, so
      // their corners come from its geometry field.
      taken.emplace_back(int(std::lround(otherGeometry.Left())), int(std::lround(otherGeometry.Top())));
    }
  }
  // Size and corner are rounded, not truncated, so 99.6 becomes 100. A stored rectangle of 100,
  // 50, 900, 650 gives a size of 800 by 600; if the cascade moves the corner to 130, 80, the
  // rectangle written back is 130, 80, 930, 680.
  const QSize size(int(std::lround(geometry.Right() - geometry.Left())), int(std::lround(geometry.Bottom() - geometry.Top())));
  const QPoint wanted(int(std::lround(geometry.Left())), int(std::lround(geometry.Top())));
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
  const QPoint at = CascadeWindowPosition(wanted, size, taken, area);
  const Rect placed(float(at.x()), float(at.y()), float(at.x() + size.width()), float(at.y() + size.height()));
  return state.OverwriteRect(true, "geometry", 0, placed);
}

// OpenLayoutWindows expects a layout, so a copy of the state is wrapped as its single "_subs"
// entry. A result of zero or less is reported as -1.
int32_t OrvStandardWindow::OpenWindowFromStateMessage(const Message& windowState) {
  Message layout(0);
  MessageRef sub = ObtainMessageCopyFromPool(windowState);
  if (!sub || layout.AppendMessage("_subs", sub) != 0) return -1;
  return OpenLayoutWindows(multiprocessAction_->isChecked(), args_, layout, nullptr, false, true, permissionMask_) > 0 ? 0 : -1;
}

void OrvStandardWindow::ShowOrCreateWindowType(int windowType) {
  ShowHideWindowType(3, windowType, MessageRef(), true, true);
}

// Takes the window type from the action that sent the signal. Called directly, without a sender,
// it just refreshes the check marks.
void OrvStandardWindow::ShowOrCreateWindowTypeAux() {
  const auto* action = qobject_cast<const QAction*>(sender());
  if (action != nullptr) ShowOrCreateWindowType(GetActionDataInt(action));
  // A click flips the mark of a checkable action by itself, so the marks are worked out again from
  // the windows that are really open.
  UpdateWindowsMenuCheckmarks();
}

std::vector<OrvStandardWindow*> OrvStandardWindow::GetUnlistedProcessWindows() const {
  // The host daemon lists the windows of other host sessions; windows of this process that
  // share this window's session (or have none yet) are not among them.
  // Asked as each window shows and as each host batch ends: the application's list of
  // top-level widgets is made by walking every widget of every window.
  std::vector<OrvStandardWindow*> unlisted;
  for (OrvStandardWindow* other : ProcessWindows()) {
    if (other == this || other->beingDeleted_ || !other->isWindow() || other->windowType() == Qt::Desktop) continue;
    const int32_t session = other->hostSessionId_;
    // A listed window is already reached through the host; returning it here as well would make
    // ShowHideWindowType act on it twice. A negative id means that it has no session yet, so it
    // cannot be listed.
    if (session >= 0 && otherWindows_.ContainsKey(session)) continue;
    unlisted.push_back(other);
  }
  return unlisted;
}

// Collects the types of all known windows, this one included, and checks the menu entries whose
// type is among them. The table serves as a set; its bool values are not read.
void OrvStandardWindow::UpdateWindowsMenuCheckmarks() {
  Hashtable<uint32_t, bool> open;
  (void)open.PutValue(GetWindowType(), true);
  Hashtable<int32_t, MessageRef>::Iterator walk(otherWindows_);
  for (const MessageRef* state = walk.NextValue(); state != nullptr; state = walk.NextValue()) {
    if (*state) (void)open.PutValue((*state)->what, true);
  }
  for (const OrvStandardWindow* local : GetUnlistedProcessWindows()) (void)open.PutValue(local->GetWindowType(), true);
  for (qsizetype i = windowTypeEntries_.size() - 1; i >= 0; --i) {
    QAction* action = windowTypeEntries_[i];
    action->setChecked(open.ContainsKey(static_cast<uint32_t>(GetActionDataInt(action))));
  }
}

// Minimizes rather than hides, using the code that ShowHideWindowType sends for mode 1. The
// message is obtained first, so that a failure leaves this window as it was.
void OrvStandardWindow::HideAllWindows() {
  MessageRef hide = GetMessageFromPool(MakeTypeCode("ovh4"));
  if (!hide) return;
  SetWindowMode(GetWindowStateBits(*this) | kWindowModeMinimized);
  (void)hostAutomationChain_.SendMessageToServer(hide, nullptr);
}

// The clone gets this window's full saved state, including its server and connected flag, so it
// connects as this one does. Its title is numbered from 2: a clone of "Mixer" is called "Mixer
// #2".
void OrvStandardWindow::CloneThisWindow() {
  Message state;
  if (SaveState(state) != 0) return;
  String title;
  if (state.ReadString("title", title) == 0) {
    const QString numbered = MakeNumberedTitle(QString::fromUtf8(title.Cstr()), 2);
    (void)state.OverwriteString(true, "ctitle", numbered.toUtf8().constData());
  }
  (void)OpenWindowFromStateMessage(state);
}

void OrvStandardWindow::ResetThisWindow() {
  if (!hostConnected_) return;
  // Mode 2 opens a replacement unconditionally, and without saved state it starts from defaults,
  // keeping just the server and the connected flag.
  ShowHideWindowType(2, static_cast<int>(GetWindowType()), MessageRef(), false, false);
  // The request to open the replacement may still be queued for the host, so this window asks to
  // be told when the queue has drained. It hides only if that request was accepted.
  if (hostHandler_->RequestDrainedSignal() == 0) hide();
}

void OrvStandardWindow::RenameThisWindow() {
  const QString current = GetCustomTitle().isEmpty() ? GetWindowTypeName() : GetCustomTitle();
  // The window is the dialog's parent, so the dialog cannot outlive it. The answer arrives through
  // the signal and is handled in RenameThisWindowComplete.
  auto* dialog = new OrvInputDialog(true, tr("Rename Window"), tr("Please enter a name for this window."), current, this);
  connect(dialog, &OrvInputDialog::OptionChosen, this,
          [this](int option, const QString& text, const MessageRef&, int, int) { RenameThisWindowComplete(option, text); });
  dialog->Go(0, 0, MessageRef());
}

void OrvStandardWindow::RenameThisWindowComplete(int result, const QString& text) {
  // Read again, since the title may have changed while the dialog was open. Accepting the
  // suggested type name unchanged therefore does not turn it into a custom title.
  const QString current = GetCustomTitle().isEmpty() ? GetWindowTypeName() : GetCustomTitle();
  if (result == 0 || text == current) return;
  // An empty answer clears the custom title, after which the type name is offered again as the
  // current name.
  SetCustomTitle(text.isEmpty() ? QString() : text);
  UploadState(false);
}

// F5 and F6 page up and down, F7 and F8 left and right. Returning true tells the caller that the
// key was used. The event type is tested before the cast, which is valid for key events only.
bool OrvStandardWindow::HandleScrollPagingKey(QAbstractScrollArea* area, QEvent* event) {
  if (!isActiveWindow() || AreWindowMenusActive() || event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key < Qt::Key_F5 || key > Qt::Key_F8) return false;
  QScrollBar* bar = key <= Qt::Key_F6 ? area->verticalScrollBar() : area->horizontalScrollBar();
  const bool forward = key == Qt::Key_F6 || key == Qt::Key_F8;
  // Qt clamps the value to the bar's range, so paging past either end stops there.
  bar->setValue(bar->value() + (forward ? bar->pageStep() : -bar->pageStep()));
  return true;
}

// ---- Mixer commands ----

void OrvStandardWindow::SetMixerValue(const ControlPointAddress& address, const ControlPointValue& value) {
  (void)mixerChain_.SetControlPointValues(SingleAddressSet(address), SingleValueSet(value), nullptr, 0);
}

// Sends a message that carries nothing but its code; if none can be obtained, the command is
// dropped.
void OrvStandardWindow::SendMixerCommand(uint32_t code) {
  MessageRef command = GetMessageFromPool(code);
  if (command) (void)mixerChain_.SendMessageToServer(command, nullptr);
}

void OrvStandardWindow::ToggleEnableTimeCode() {
  // The toggle follows this local flag, not a value read back from the mixer, and it flips whether
  // or not the send succeeds.
  timeCodeEnabled_ = !timeCodeEnabled_;
  SetMixerValue(ControlPointAddress(component::kSystem, component::kTimeCode, component::kEnable),
                ControlPointValue(timeCodeEnabled_));
}

void OrvStandardWindow::PauseFades() {
  SetMixerValue(ControlPointAddress(component::kAutomation, component::kEnable), ControlPointValue(false));
}

void OrvStandardWindow::ResumeFades() {
  SetMixerValue(ControlPointAddress(component::kAutomation, component::kEnable), ControlPointValue(true));
}

void OrvStandardWindow::CancelTrajectories() {
  // One call covers the duration entries from index 0 to 255 and gives them all the value zero.
  const BlockAddressSet block(ControlPointAddress(component::kBus, component::kTrajectory, component::kDuration, 0),
                              ControlPointAddress(component::kBus, component::kTrajectory, component::kDuration, 255));
  (void)mixerChain_.SetControlPointValues(block, SingleValueSet(ControlPointValue(int32_t{0})), nullptr, 0);
}

// Sets mute rather than toggling it, so a repeated call leaves the sound off.
void OrvStandardWindow::Silence() {
  SetMixerValue(ControlPointAddress(component::kSystem, component::kMute), ControlPointValue(true));
}

void OrvStandardWindow::FinishFades() { SendMixerCommand(MakeTypeCode("ovtA")); }
void OrvStandardWindow::CancelFades() { SendMixerCommand(MakeTypeCode("ovt@")); }
void OrvStandardWindow::StopAllCueListPlayers() { SendMixerCommand(MakeTypeCode("ovtB")); }
void OrvStandardWindow::MasterStop() { SendMixerCommand(MakeTypeCode("ovt8")); }

// ---- Function keys ----

MessageRef MakeCueFocusMessage(int key, int32_t player, int32_t cueList, int32_t cue) {
  MessageRef command = GetMessageFromPool(MakeTypeCode("Cp00"));
  if (!command || command->AppendInt32("pane", 0) != 0) return MessageRef();
  // Each append returns 0 on success. OR-ing the results keeps any failure visible, and the
  // message is then dropped rather than sent half filled.
  int32_t status = 0;
  switch (key) {
    case Qt::Key_F1:
    case Qt::Key_F2:
      status |= command->AppendBool("atcl", false);
      // HandleCueFocusKey starts with cue at -3, which stays if no cue is supplied; it is sent as
      // -2. Other ids pass unchanged, so cue 12 is sent as 12.
      status |= command->AppendInt32("cueid", cue == -3 ? -2 : cue);
      status |= command->AppendInt32("daction", key == Qt::Key_F1 ? 2 : 1);
      break;
    case Qt::Key_F3:
      status |= command->AppendBool("atcl", false);
      status |= command->AppendInt32("cueid", -1);
      status |= command->AppendInt32("daction", 0);
      break;
    case Qt::Key_F4:
      status |= command->AppendBool("atcl", true);
      status |= command->AppendInt32("cuelistid", cueList);
      status |= command->AppendInt32("cueid", -1);
      status |= command->AppendInt32("daction", 0);
      break;
    default:
      // An empty reference marks a key that is not one of F1 to F4, and HandleCueFocusKey then
      // does nothing.
      return MessageRef();
  }
  status |= command->AppendInt32("playerid", player);
  return status == 0 ? command : MessageRef();
}

void OrvStandardWindow::HandleCueFocusKey(int key) {
  int32_t player = -1;
  int32_t cueList = -1;
  int32_t cue = -3;
  GetCurrentCueContext(player, cueList, cue);
  MessageRef command = MakeCueFocusMessage(key, player, cueList, cue);
  if (!command) return;
  // A window of this type handles the command itself. Going through ShowHideWindowType would also
  // deliver it to the other open windows of the type.
  if (GetWindowType() == kCaptureWindowTypeCode) {
    MessageReceivedFromHost(command);
  } else {
    ShowHideWindowType(3, static_cast<int>(kCaptureWindowTypeCode), command, true, true);
  }
}

void OrvStandardWindow::SelectNeighbourWindow(bool next) {
  const uint32_t count = otherWindows_.GetNumItems();
  // Without another window there is nothing to step to, and without a session id this window has
  // no place in the order.
  if (count == 0 || hostSessionId_ < 0) return;
  Queue<int32_t> ids;
  Hashtable<int32_t, MessageRef>::Iterator walk(otherWindows_);
  for (const int32_t* id = walk.NextKey(); id != nullptr; id = walk.NextKey()) (void)ids.AppendItem(*id);
  // This window's place among the others by sort key.
  const int32_t ownKey = std::max(GetWindowTypeMenuPosition(GetWindowType()), 0) * 100000 + hostSessionId_;
  uint32_t own = 0;
  for (uint32_t i = 0; i < ids.GetNumItems(); i++) {
    int32_t key = 0;
    const MessageRef* state = otherWindows_.GetValuePointer(ids[i]);
    // Ends up one past the last window with a smaller key, which relies on the table being in key
    // order. With keys 100007, 200003 and 400001 and an own key of 300042, own becomes 2.
    if (state != nullptr && *state && (*state)->ReadInt32("__sessionID", key) == 0 && key < ownKey) own = i + 1;
  }
  (void)ids.PutItemAt(own, hostSessionId_);
  const uint32_t total = ids.GetNumItems();
  // Wraps at both ends. With four windows and own at 2, next is 3 and previous is 1; at 0,
  // previous is 3. Adding total before subtracting keeps the unsigned value from dropping below
  // zero.
  const uint32_t chosen = next ? (own + 1) % total : (own + total - 1) % total;
  ClientWindowSelected(ids[chosen]);
}

// ---- Key mappings ----

void OrvStandardWindow::ClearKeyMappings() { keyMappings_.Clear(); }

void OrvStandardWindow::UpdateKeyMapping(int32_t id, const MessageRef& data) {
  keyMappings_.NodeUpdated(id, data, clientHostText_);
}

bool OrvStandardWindow::DispatchKeyMapping(const QKeyEvent* event, bool execute) {
  // With the cue server's link down no key is taken, so widgets keep their keys.
  if (!automationChainMarked_) return false;
  // With execute false no chain is handed over, so the caller can ask whether a key is mapped
  // without giving the mapping a link to send through.
  return keyMappings_.Dispatch(event->key(), static_cast<uint32_t>(event->modifiers()),
                               execute ? &automationChain_ : nullptr);
}

}  // namespace msgkit
