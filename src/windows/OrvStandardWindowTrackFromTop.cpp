// OrvStandardWindowTrackFromTop.cpp — "Track from Top": the player's cue list and next
// entry from the mixer, the operator's confirmation, then the cue server's request.
#include "windows/OrvStandardWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvMessageBox.h"

#include <cstdlib>

namespace msgkit {

namespace {

// Replaying a cue list from its top takes three steps, each started by the one before.
// GetTrackFromTopInfo asks the mixer side for a player's active cue list and next entry,
// KeyedValuesReceived checks the reply, and ConfirmTrackFromTop puts the question to the operator.
// A Yes reaches HandleTrackFromTopResult, which sends the request over the automation connection.
// No member holds the player between steps: it travels first in the request key, then in the
// message given to the box.
constexpr const char* kTrackFromTopKey = "trackfromtop";
// Must equal the length of the key text, since the player number is read from this offset:
// "trackfromtop3" gives 3.
constexpr uint32_t kTrackFromTopKeyLength = 12;

ControlPointAddress ActiveCueListAddress(int16_t player) {
  return ControlPointAddress(component::kAutomation, component::kActive, component::kCueList, component::kID, player);
}
ControlPointAddress NextEntryAddress(int16_t player) {
  return ControlPointAddress(component::kAutomation, component::kNext, component::kCueEntry, component::kIndex, player);
}

}  // namespace

void OrvStandardWindow::GetTrackFromTopInfo() {
  const int16_t player = GetCurrentCueListPlayer();
  const ControlPointAddressSetRef addresses(
      NewObject<ListAddressSet>(ActiveCueListAddress(player), NextEntryAddress(player)));
  if (!addresses) return;
  (void)mixerChain_.RequestKeyedValues(String(kTrackFromTopKey) + String(std::to_string(player).c_str()), addresses, 0,
                                       this);
}

void OrvStandardWindow::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                            const ControlPointValueSetRef& values) {
  if (!addresses || !values || !key.StartsWith(kTrackFromTopKey)) return;
  const int16_t player = static_cast<int16_t>(std::atol(key.Cstr() + kTrackFromTopKeyLength));
  Hashtable<ControlPointAddress, ControlPointValue> table;
  if (FillValueTable(*addresses, *values, table, 2) != 0) return;
  // The addresses are rebuilt from the player in the key, so they match the ones requested
  // whatever order the values came in.
  const ControlPointValue* cueList = table.GetValuePointer(ActiveCueListAddress(player));
  const ControlPointValue* entry = table.GetValuePointer(NextEntryAddress(player));
  if (cueList == nullptr || entry == nullptr || cueList->GetType() != kValueTypeInt32 ||
      entry->GetType() != kValueTypeInt32) {
    return;
  }
  ConfirmTrackFromTop(player, cueList->GetInt32(), entry->GetInt32(), QString());
}

void OrvStandardWindow::ConfirmTrackFromTop(int16_t player, int32_t cueListId, int32_t entryIndex,
                                            const QString& prefix) {
  // A negative index means there is no entry to go to, so the operator is not asked.
  if (entryIndex < 0) return;
  auto* box = new OrvMessageBox(
      true, tr("Track from Top Confirmation"),
      prefix + tr("Are you sure you want to Track from Top to index %1 of Cue List %2?").arg(entryIndex).arg(cueListId),
      QMessageBox::Question, QMessageBox::Yes | 0x100, QMessageBox::No | 0x200, 0, this);
  connect(box, &OrvMessageBox::OptionChosen, this, &OrvStandardWindow::HandleTrackFromTopResult);
  // The player rides as the message's what code and is read back from there. If the pool gives no
  // message, the box still opens but a Yes sends nothing.
  box->Go(cueListId, entryIndex, GetMessageFromPool(static_cast<uint32_t>(player)));
}

void OrvStandardWindow::HandleTrackFromTopResult(int button, const MessageRef& context, int cueListId,
                                                 int entryIndex) {
  if (button != QMessageBox::Yes || !context) return;
  trackCount_ = -666;
  MessageRef request = GetMessageFromPool(MakeTypeCode("Cuej"));
  // The appends are chained so that a request lacking a field is never sent. The index goes out
  // one lower than the box showed: 5 on screen is sent as 4.
  if (request && request->AppendInt32("cuelistid", cueListId) == 0 &&
      request->AppendInt32("clplayerid", static_cast<int32_t>(context->what)) == 0 &&
      request->AppendInt32("cueentryidx", entryIndex - 1) == 0) {
    (void)automationChain_.SendMessageToServer(request, nullptr);
  }
}

}  // namespace msgkit
