// OrvStandardWindowPreferences.cpp — the global preferences: stored once per user, mirrored in every window's menus.
#include "windows/standard/OrvStandardWindow.h"

#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/SettingsStore.h"
#include "qtsupport/WindowLaunch.h"

#include <QAction>
#include <QStringList>

#include <algorithm>

namespace msgkit {

namespace {

// Keeps one user-wide set of preferences in step between the members, the check marks of the menu
// actions and one stored Message. The change handlers alter this window first, then
// SaveGlobalPreferencesToRegistry() gathers the whole set again, stores it and sends an 'ovh2'
// message on the host chain. Loading takes the opposite path and leaves a preference alone when
// its field is absent. The dark toggle and ReopenInPlace() go further: they capture the state of
// live windows before closing them, so that replacements can be built from it.
constexpr char kPrefsKey[] = "prefs";
constexpr char kThresholdField[] = "log_notifier_threshold";
constexpr char kSMPTEField[] = "smpte_format";
constexpr char kToolTipsField[] = "tooltips_enabled";
constexpr char kMultiprocessField[] = "multiprocess_enabled";
constexpr char kDarkField[] = "dark_enabled";
constexpr char kUDPBroadcastField[] = "udpbroadcast_enabled";
constexpr char kFollowSelectsField[] = "followselects_enabled";
constexpr char kLayoutFileField[] = "layout_file";
constexpr char kServersField[] = "servers";
constexpr char kServerField[] = "server";

// Sets the check mark of `action` from the bool `field` of `prefs` when present.
void LoadCheckMark(const Message& prefs, const char* field, QAction* action) {
  // An absent field leaves the mark as it was. setChecked() emits toggled() but not triggered(),
  // so a slot on triggered() does not run during a load.
  bool value = false;
  if (prefs.ReadBool(field, value) == 0) action->setChecked(value);
}

}  // namespace

int32_t OrvStandardWindow::ServerEntry::SaveToMessage(Message& out) const {
  if (out.AppendString("label", label.toUtf8().constData()) != 0) return -1;
  return out.AppendString("host", host);
}

// Both strings are read into locals first, so an entry without a host fails and leaves this object
// unchanged. The host is required, the label is not.
int32_t OrvStandardWindow::ServerEntry::SetFromMessage(const Message& in) {
  String newHost;
  if (in.ReadString("host", newHost) != 0) return -1;
  String newLabel;
  (void)in.ReadString("label", newLabel);  // none: empty
  host = newHost;
  label = QString::fromUtf8(newLabel.Cstr());
  return 0;
}

// The chain stops at the first append that fails and may leave `out` half filled;
// SaveGlobalPreferencesToRegistry() then stores nothing.
int32_t OrvStandardWindow::SaveGlobalPreferences(Message& out) const {
  if (out.AppendInt32(kThresholdField, logNotifierThreshold_) != 0 ||
      out.AppendInt32(kSMPTEField, static_cast<int32_t>(smpteFormat_)) != 0 ||
      out.AppendBool(kToolTipsField, AreToolTipsEnabled()) != 0 ||
      out.AppendBool(kMultiprocessField, multiprocessAction_->isChecked()) != 0 ||
      out.AppendBool(kDarkField, darkAction_->isChecked()) != 0 ||
      out.AppendBool(kUDPBroadcastField, useUdpMeteringAction_->isChecked()) != 0 ||
      out.AppendBool(kFollowSelectsField, followChannelSelectsAction_->isChecked()) != 0 ||
      out.AppendString(kLayoutFileField, layoutFilePath_) != 0) {
    return -1;
  }
  // The submessage is appended even when servers_ is empty. A load then rebuilds the menu from an
  // empty list, whereas a missing field would leave the menu untouched.
  MessageRef servers = GetMessageFromPool();
  if (!servers) return -1;
  for (uint32_t i = 0; i < servers_.GetNumItems(); i++) {
    MessageRef entry = GetMessageFromPool();
    if (!entry || servers_[i].SaveToMessage(*entry) != 0 || servers->AppendMessage(kServerField, entry) != 0) {
      return -1;
    }
  }
  return out.AppendMessage(kServersField, servers);
}

int32_t OrvStandardWindow::LoadGlobalPreferences(const Message& prefs) {
  int32_t smpte = 0;
  // The member is set and the signal emitted here, not through SetSMPTEDisplayFormat(), which
  // would save and send 'ovh2' again in the middle of a load. The comparison keeps an unchanged
  // format from emitting.
  if (prefs.ReadInt32(kSMPTEField, smpte) == 0 && static_cast<uint32_t>(smpte) != smpteFormat_) {
    smpteFormat_ = static_cast<uint32_t>(smpte);
    Q_EMIT SMPTEDisplayFormatChanged(smpteFormat_);
  }
  int32_t threshold = 0;
  if (prefs.ReadInt32(kThresholdField, threshold) == 0 && threshold != logNotifierThreshold_) {
    logNotifierThreshold_ = threshold;
    UpdateLogNotifier();
  }
  bool toolTips = false;
  if (prefs.ReadBool(kToolTipsField, toolTips) == 0 && toolTips != toolTipsAction_->isChecked()) {
    SetToolTipsEnabled(toolTips);
    toolTipsAction_->setChecked(toolTips);
  }
  // The colour scheme itself changes only when its toggle reopens the windows.
  LoadCheckMark(prefs, kMultiprocessField, multiprocessAction_);
  LoadCheckMark(prefs, kDarkField, darkAction_);
  LoadCheckMark(prefs, kUDPBroadcastField, useUdpMeteringAction_);
  // Follows the loading of its check mark, and runs even when the field was absent.
  ApplyUDPMeteringSetting();
  LoadCheckMark(prefs, kFollowSelectsField, followChannelSelectsAction_);
  String layoutFile;
  if (prefs.ReadString(kLayoutFileField, layoutFile) == 0 && layoutFile != layoutFilePath_) {
    layoutFilePath_ = layoutFile;
    ScheduleUpdateWindowStatus();
  }
  MessageRef servers;
  if (prefs.ReadMessage(kServersField, servers) == 0 && servers) {
    // The list is completed before the menu is rebuilt. The loop ends at the first index that
    // cannot be read, but an entry without a host is only dropped: three entries with a hostless
    // second one give a list of two.
    Queue<ServerEntry> list;
    MessageRef entry;
    for (uint32_t i = 0; servers->ReadMessage(kServerField, i, entry) == 0; i++) {
      ServerEntry server;
      if (entry && server.SetFromMessage(*entry) == 0) (void)list.AppendItem(server);
    }
    BuildServersMenu(list);
  }
  return 0;
}

// Returns -1 only when the preferences could not be gathered or stored, and then nothing is sent.
// A notification that cannot be built or sent does not change the result, because the preferences
// are already stored.
int OrvStandardWindow::SaveGlobalPreferencesToRegistry(bool notify) {
  Message prefs;
  // The settings store writes a new file and renames it over the old one: a failed save
  // leaves the last preferences whole.
  if (SaveGlobalPreferences(prefs) != 0 || SaveMessageToRegistry(kPrefsKey, prefs) != 0) return -1;
  if (notify) {
    MessageRef reload = GetMessageFromPool(MakeTypeCode("ovh2"));
    if (reload) (void)hostAutomationChain_.SendMessageToServer(reload, nullptr);
  }
  return 0;
}

int OrvStandardWindow::LoadGlobalPreferencesFromRegistry() {
  Message prefs;
  if (LoadMessageFromRegistry(kPrefsKey, prefs) != 0) return -1;
  return LoadGlobalPreferences(prefs);
}

// Choosing the current format again ends here: no signal, no save, no message to the host.
void OrvStandardWindow::SetSMPTEDisplayFormat(uint32_t mode) {
  if (mode == smpteFormat_) return;
  smpteFormat_ = mode;
  Q_EMIT SMPTEDisplayFormatChanged(mode);
  (void)SaveGlobalPreferencesToRegistry(true);
}

void OrvStandardWindow::ToggleToolTipsEnabled() {
  const bool enabled = !AreToolTipsEnabled();
  SetToolTipsEnabled(enabled);
  toolTipsAction_->setChecked(enabled);
  (void)SaveGlobalPreferencesToRegistry(true);
}

// Saving is enough, because SaveGlobalPreferences() reads the setting straight from the action's
// check mark.
void OrvStandardWindow::ToggleMultiprocessEnabled() { (void)SaveGlobalPreferencesToRegistry(true); }

void OrvStandardWindow::ToggleFollowChannelSelects() { (void)SaveGlobalPreferencesToRegistry(true); }

void OrvStandardWindow::ToggleUDPBroadcastEnabled() {
  ApplyUDPMeteringSetting();
  (void)SaveGlobalPreferencesToRegistry(true);
}

// Works in two phases: first the state of every window concerned is collected, and any failure
// returns with all of them still open; only then are the preferences saved, the scheme applied,
// the other windows closed and the layout queued.
void OrvStandardWindow::ToggleDarkEnabled() {
  // The layout holds every window of this process as it is now; the windows of other
  // processes reopen themselves there, each in a process that may show its type.
  MessageRef layout = GetMessageFromPool(MakeTypeCode("qgui"));
  if (!layout) return;
  std::vector<OrvStandardWindow*> replaced;
  for (OrvStandardWindow* other : ProcessWindows()) {
    if (other != this && !other->beingDeleted_ && other->isWindow()) replaced.push_back(other);
  }
  // Orders by place in the window type menu, then by session id: position 2 with session 345 gives
  // 200345, ahead of 300000 for position 3. This holds while session ids stay below 100000. A
  // negative position counts as 0.
  const auto sortKey = [](const OrvStandardWindow* w) {
    return int64_t(std::max(w->GetWindowTypeMenuPosition(w->GetWindowType()), 0)) * 100000 + w->hostSessionId_;
  };
  std::sort(replaced.begin(), replaced.end(),
            [&](const OrvStandardWindow* a, const OrvStandardWindow* b) { return sortKey(a) < sortKey(b); });
  replaced.insert(replaced.begin(), this);  // the asking window first
  for (OrvStandardWindow* window : replaced) {
    MessageRef state = GetMessageFromPool(0);
    // A state that cannot be had: nothing saved, nothing reopened.
    if (!state || window->SaveReplacementState(*state) != 0 || layout->AppendMessage("_subs", state) != 0) return;
  }
  // This window leaves the list so that the loop below does not quit it while its own method is
  // still running.
  replaced.erase(replaced.begin());
  (void)SaveGlobalPreferencesToRegistry(true);
  ApplyColorScheme();
  for (OrvStandardWindow* window : replaced) (void)window->Quit();
  // Every window keeps its own server, whichever window asked.
  (void)QueueLayoutOpen(QStringList(), true, true, layout, true);
}

// Open editors are finished and pending edits committed before SaveState(), so the state includes
// them. Input not yet sent goes into its own submessage, added only when it has fields.
int32_t OrvStandardWindow::SaveReplacementState(Message& out) {
  for (OrvListWidget* list : findChildren<OrvListWidget*>()) list->FinishEditing(true);
  CommitPendingEdits();
  if (SaveState(out) != 0) return -1;
  MessageRef unsent = GetMessageFromPool(0);
  if (!unsent || SaveUnsentInput(*unsent) != 0) return -1;
  if (unsent->GetNumFields() > 0 && out.OverwriteMessage(true, "ovsw_unsent", 0, unsent) != 0) return -1;
  return 0;
}

int32_t OrvStandardWindow::ReopenInPlace() {
  if (beingDeleted_) return -1;
  ApplyColorScheme();
  Message state;
  // The replacement must exist before this window quits; if the state or the new window cannot be
  // made, this one stays open.
  if (SaveReplacementState(state) != 0 || CreateWindowFromMessage(args_, state, permissionMask_, false) == nullptr) {
    return -1;  // the window stays rather than being lost
  }
  return Quit();
}

}  // namespace msgkit
