// CaptureWindowRemote.cpp — capture setups from other windows (F1-F4) and from the console, the player's current cue and cue list, and the Escape key.
#include "windows/cues/CaptureWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "windows/cues/CaptureRules.h"
#include "windows/cues/SubcueCategory.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <cstdio>

namespace msgkit {

namespace {

// This key is the same for each cue list request, unlike the numbered keys of RequestPlayerCue.
// KeyedValuesReceived therefore tells a current answer from an outdated one by the player address.
constexpr const char* kCueListRequestKey = "qcclk";
constexpr uint32_t kNumCaptureStates = 10;
constexpr int32_t kCaptureKeyedFlags = 0;

ControlPointAddress CapturePlayerCueAddress(int16_t player) {
  return ControlPointAddress(component::kAutomation, component::kActive, component::kCue, component::kID, player);
}

ControlPointAddress CapturePlayerCueListAddress(int16_t player) {
  return ControlPointAddress(component::kAutomation, component::kActive, component::kCueList, component::kID, player);
}

void SetCheckedQuietly(QAbstractButton* button, bool checked) {
  if (button->isChecked() != checked) button->setChecked(checked);  // toggled() recolours it
}

}  // namespace

void CaptureWindow::MessageReceivedFromHost(const MessageRef& message) {
  // The settings field is deleted once applied, so a message that is held and handled later does
  // not set them a second time over what the operator has changed since.
  if (message && message->what == MakeTypeCode("Crex")) {
    // The console's settings apply at once; its type selection waits for the tables.
    ApplyConsoleCaptureStates(*message);
    (void)message->DeleteField(String("capstates"));
  }
  if (!tablesDownloaded_ && message) {
    // Requests from other windows name cues and types that must have arrived first.
    if (heldHostMessages_.GetNumItems() >= kMaxHeldCaptureHostMessages) {
      MessageRef dropped;
      (void)heldHostMessages_.RemoveHeadItem(dropped);
      (void)WriteLogLine(kLogWarning, "Capture window: dropped a held host message (what 0x%08x): at most %u are held "
                                      "until the cue server's tables have arrived\n",
                         unsigned(dropped->what), kMaxHeldCaptureHostMessages);
    }
    // If the message cannot be queued, control falls through and it is handled now instead of
    // being lost.
    if (heldHostMessages_.AppendItem(message) == 0) return;
  }
  if (message && message->what == MakeTypeCode("Cp00")) {
    ApplyCaptureSetup(*message);
  } else if (message && message->what == MakeTypeCode("Crex")) {
    ApplyConsoleTypeSelection(*message);
  } else {
    OrvStandardWindow::MessageReceivedFromHost(message);
  }
}

void CaptureWindow::ApplyCaptureSetup(const Message& setup) {
  // The change handlers store the text of both fields, on the server for an existing cue or in the
  // window for a new one. This must come before the cue is switched further down.
  CueNameChanged(nameField_->text());  // an edit in progress counts
  CueCommentChanged(commentField_->text());
  bool playerChanged = false;
  int32_t player = -1;
  // The fields of a setup are optional; one that is missing leaves its setting as it is.
  if (setup.ReadInt32(String("playerid"), player) == 0 && player >= 0) {
    playerIndex_ = int16_t(player);
    UpdatePlayerSpinBox();
    playerChanged = true;
  }
  int32_t cueList = -1;
  if (setup.ReadInt32(String("cuelistid"), cueList) == 0) {
    // A negative id stands for the list of the player. The first list is used only when none is
    // selected, and the answer to RequestPlayerCueList replaces it.
    if (cueList < 0) {
      // The player's own list is asked for below; meanwhile the first list stands in.
      if (selectedCueListId_ < 0 && !cueListOrder_.empty()) cueList = cueListOrder_.front();
      playerChanged = true;
    }
    if (cueList >= 0) ChooseCueList(cueList);
  }
  bool addToList = false;
  if (setup.ReadBool(String("atcl"), addToList) == 0) addToCueListBox_->setChecked(addToList);
  int32_t cue = -1;
  if (setup.ReadInt32(String("cueid"), cue) == 0) {
    // -2 asks the mixer for the player's current cue, -1 selects a new cue, and an id from 0 up is
    // waited for if it has not arrived. The refresh is forced, so the subcue types are requested
    // again even for the cue that is already current.
    if (cue == -2) {
      RequestPlayerCue();
    } else {
      SetCurrentCue(cue, cue >= 0, true);
    }
  }
  int32_t action = -1;
  if (setup.ReadInt32(String("daction"), action) == 0 && action >= 0 && action < kNumCaptureActions) {
    actionList_->setCurrentIndex(action);
    ScheduleUpdateWindowStatus();
  }
  tabs_->setCurrentIndex(0);
  // Comes after the player has been set, because the request takes the player from the spin box.
  if (playerChanged) RequestPlayerCueList();
}

void CaptureWindow::ChooseCueList(int32_t id) {
  if (cueLists_.count(id) != 0) {
    SetSelectedCueList(id);
  } else {
    pendingCueListId_ = id;  // chosen when it arrives
  }
}

void CaptureWindow::RequestPlayerCue() {
  // A counter makes the key of each request different, and only the newest is kept as pending. A
  // late answer for an earlier player or request then no longer matches.
  char key[32];
  (void)snprintf(key, sizeof(key), "ccri_%lu\n", static_cast<unsigned long>(currentCueRequestCount_++));
  pendingCurrentCueKey_ = String(key);
  // The spin box counts players from 1 and the address counts from 0, so a box showing 3 asks for
  // player 2.
  const ControlPointAddressSetRef addresses(
      NewObject<SingleAddressSet>(CapturePlayerCueAddress(int16_t(playerSpinBox_->value() - 1))));
  if (!addresses) return;
  if (GetMixerGateway().RequestKeyedValues(pendingCurrentCueKey_, addresses, kCaptureKeyedFlags, this) != 0) {
    deferredCurrentCueRequest_ = addresses;  // sent again once the cue server is back
  }
}

void CaptureWindow::RequestPlayerCueList() {
  const ControlPointAddressSetRef addresses(
      NewObject<SingleAddressSet>(CapturePlayerCueListAddress(int16_t(playerSpinBox_->value() - 1))));
  if (addresses) (void)GetMixerGateway().RequestKeyedValues(String(kCueListRequestKey), addresses, 0, this);
}

void CaptureWindow::ResendDeferredCueRequest() {
  if (!deferredCurrentCueRequest_ || pendingCurrentCueKey_.Length() == 0) return;
  // The set is moved to a local reference and the member cleared before sending, so one deferral
  // is resent once. The key stays the same, so the answer still matches the pending request.
  const ControlPointAddressSetRef addresses = deferredCurrentCueRequest_;
  deferredCurrentCueRequest_ = ControlPointAddressSetRef();
  (void)GetMixerGateway().RequestKeyedValues(pendingCurrentCueKey_, addresses, kCaptureKeyedFlags, this);
}

void CaptureWindow::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                        const ControlPointValueSetRef& values) {
  if (pendingCurrentCueKey_.Length() > 0 && key == pendingCurrentCueKey_) {
    // Cleared before the values are looked at, so an answer without a usable value ends the
    // request too.
    pendingCurrentCueKey_ = String();
    ControlPointAddress address;
    ControlPointValue value;
    if (!addresses || !values || GetFirstAddressAndValue(*addresses, *values, address, value) != 0) return;
    const int32_t cue = value.GetType() == kValueTypeInt32 ? value.GetInt32(0) : 0;
    // The cue may be known to the mixer before its node has reached this window, so an absent one
    // is waited for.
    if (cue >= 0) SetCurrentCue(cue, true, false);
    return;
  }
  if (key == kCueListRequestKey) {
    if (!addresses || !values) return;
    Hashtable<ControlPointAddress, ControlPointValue> table;
    if (FillValueTable(*addresses, *values, table, addresses->GetSize()) != 0) return;
    // Looks up the player chosen now, not the one at the time of the request. After a change of
    // player, an answer for the old one finds no entry and is ignored.
    const ControlPointValue* value =
        table.GetValuePointer(CapturePlayerCueListAddress(int16_t(playerSpinBox_->value() - 1)));
    if (value != nullptr && value->GetType() == kValueTypeInt32) ChooseCueList(value->GetInt32(-1));
    return;
  }
  if (CaptureRequestRecord* record = FindPendingCapture(key)) {
    CaptureAnswerReceived(*record, addresses, values);
    return;
  }
  OrvStandardWindow::KeyedValuesReceived(key, addresses, values);
}

void CaptureWindow::ApplyConsoleCaptureStates(const Message& setup) {
  if (IsCapturing()) return;  // a run keeps its settings
  bool applied = false;
  int32_t state = -1;
  // The index says which setting an entry is for, and a negative entry leaves that setting alone.
  // Reading stops at the first missing entry, so a field with three entries can reach only
  // settings 0 to 2.
  for (uint32_t i = 0; i < kNumCaptureStates && setup.ReadInt32(String("capstates"), i, state) == 0; ++i) {
    if (state < 0) continue;
    switch (i) {
      case 0:
        // State 3 means a new cue that is also added to the cue list. Other states select the
        // action directly, capped at kCaptureUpdateSubcues, and untick the box.
        addToCueListBox_->setChecked(state == 3);
        actionList_->setCurrentIndex(state == 3 ? kCaptureNew : std::min<int32_t>(state, kCaptureUpdateSubcues));
        break;
      case 1:
        if (cueLists_.count(state) == 0) continue;  // a list the window does not hold
        SetSelectedCueList(state);
        break;
      case 2: autoHideBox_->setChecked(state != 0); break;
      case 3: persistentBox_->setChecked(state != 0); break;
      case 4:
        // The state counts from 0 and the maximum from 1: with a maximum of 8, players 0 to 7 are
        // accepted and 8 is refused. This continue goes to the next entry of the loop, past the
        // line that sets applied, so refused values alone cause no upload.
        if (state >= playerSpinBox_->maximum()) continue;  // beyond the configuration's players
        playerIndex_ = int16_t(state);
        UpdatePlayerSpinBox();
        break;
      case 5: SetCheckedQuietly(autoSelectButton_, state != 0); break;
      case 6: SetCheckedQuietly(isolateButton_, state != 0); break;
      case 7:
        if (state >= kNumControlPointRules) continue;
        controlPointRuleList_->setCurrentIndex(state);
        break;
      case 8:
        if (state >= kNumValueRules) continue;
        valueRuleList_->setCurrentIndex(state);
        break;
      case 9:
        SetCheckedQuietly(reuseButton_, state != 0);
        ReuseExistingSubcuesButtonToggled();
        break;
      default: continue;
    }
    applied = true;
  }
  if (applied) {
    ScheduleUpdateWindowStatus();
    RequestDelayedWindowStateUpload();
  }
}

void CaptureWindow::ApplyConsoleTypeSelection(const Message& setup) {
  int8_t action = -1;
  // 0 replaces the selection, 1 adds the matching types to it and 2 takes them out. Anything else,
  // or a missing field, leaves the checks untouched.
  if (setup.ReadInt8(String("selaction"), action) != 0 || action < 0 || action > 2) return;
  if (action == 0) SetAllSubcueTypesSelected(false, true, false);
  String pattern;
  for (uint32_t i = 0; setup.ReadString(String("seltypes"), i, pattern) == 0; ++i) {
    StringMatcher matcher;
    // A pattern that does not compile is skipped and the remaining ones still count.
    if (matcher.CompilePattern(pattern, true) != 0) {
      (void)WriteLogLine(kLogError, "Capture window: refused the console's subcue type pattern %u (%u characters)\n",
                         i, unsigned(pattern.Length()));
      continue;
    }
    for (const auto& [name, category] : categories_) {
      if (hiddenCategories_.count(name) != 0) continue;
      for (const auto& [id, box] : category->GetTypes()) {
        if (!matcher.MatchesText(box->text().toUtf8().constData())) continue;
        if (action == 2) {
          // Unchecking also works on a disabled box, whereas checking needs an enabled one.
          box->setChecked(false);
        } else if (box->isEnabled()) {
          box->setChecked(true);
        }
      }
    }
  }
  ScheduleUpdateWindowStatus();
}

bool CaptureWindow::HandleApplicationEvent(QObject* watched, QEvent* event) {
  // The keys count only on the first tab of the active window and while no list or popup is open.
  // Otherwise the Escape that closes a drop-down would hide the whole window, and the Enter that
  // picks an entry would start a capture.
  if (event->type() == QEvent::KeyPress && isActiveWindow() && tabs_->currentIndex() == 0 && !IsComboPopupOpen() &&
      QApplication::activePopupWidget() == nullptr && !IsInComboList(watched)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      HideWindow();
      return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && captureButton_->isEnabled()) {
      (void)Capture();
      return true;
    }
  }
  return OrvStandardWindow::HandleApplicationEvent(watched, event);
}

}  // namespace msgkit
