// SubcueEntryTableCapture.cpp — "Capture Differences" and "Update Subcues": the selected subcues' data, the mixer's current values for it, and one undoable batch of the result.
#include "windows/cues/SubcueEntryTableWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "db/MixerParameterAddressesEntry.h"
#include "db/OrvSubcueEntry.h"
#include "db/ReelixDeckData.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// Shared start of the paths "default/subcues/<id>/scd". The same text builds the request,
// recognises the nodes of the reply and addresses the write, so the id begins at the same offset
// in all three.
constexpr const char* kCaptureSubcuePrefix = "default/subcues/";
// Must equal the length of the literal that starts each value key, because KeyedValuesReceived
// reads the subcue id from this offset.
constexpr uint32_t kCaptureKeyPrefixLength = 6;  // "__cap_"
constexpr uint32_t kCreateFromCaptureCommand = 0x4375654c;  // 'CueL'
// Kind codes carried in the what field of the packed data. HandleCaptureTree tests for the deck
// kind after unpacking, and BuildSubcueDataMessage writes one or the other.
constexpr uint32_t kMixerSettingsKind = 0;
constexpr uint32_t kReelixDeckKind = 3;
constexpr int32_t kMixerDataLevel = 6;
constexpr int32_t kDeckDataLevel = 9;

/// The deck media point of (unit, deck).
ControlPointAddress DeckMediaAddress(int16_t unit, int16_t deck) {
  return ControlPointAddress(component::kReelix, component::kDeck, component::kMedia, unit, deck);
}

}  // namespace

// First of three asynchronous steps. This one asks for the stored data of the selected subcues,
// HandleCaptureTree then asks for the current values at their addresses, and KeyedValuesReceived
// collects the answers until FinishCapture can write. The flag itself is not stored: items in
// captureDiffEntries_ stand for "Capture Differences", none for an update in place.
void SubcueEntryTableWidget::StartSubcueCapture(bool captureDifferences) {
  // One capture at a time: the commands are off meanwhile, and so is this.
  if (cueId_ < 0 || IsCaptureInProgress()) return;
  OrvTableSelection selection;
  GetSelectedItems(selection);
  // The table's order decides the order of the requests.
  std::vector<int32_t> subcueIds;
  Hashtable<int32_t, int32_t> diffEntries;
  for (const int32_t id : GetRowIds()) {
    if (!selection.ContainsKey(id)) continue;
    const auto* entry = dynamic_cast<const OrvSubcueEntry*>(FindRowItem(id));
    // An entry with a negative subcue id plays no subcue, so there is nothing to capture for it.
    if (entry == nullptr || entry->GetSubcueID() < 0) continue;
    if (captureDifferences && diffEntries.PutValue(id, entry->GetSubcueID()) != 0) return;
    // Data is requested once per subcue. With entries 4 and 9 both on subcue 12, subcueIds holds
    // 12 once while diffEntries keeps both entries.
    if (std::find(subcueIds.begin(), subcueIds.end(), entry->GetSubcueID()) == subcueIds.end()) {
      subcueIds.push_back(entry->GetSubcueID());
    }
  }
  if (subcueIds.empty()) return;
  Queue<String> paths;
  for (const int32_t subcueId : subcueIds) {
    char path[64];
    snprintf(path, sizeof(path), "%s%li/scd", kCaptureSubcuePrefix, long(subcueId));
    if (paths.AppendItem(String(path)) != 0) return;
  }
  char tag[32];
  // The counter gives each capture its own tag, so a late reply to an earlier capture does not
  // match this one.
  snprintf(tag, sizeof(tag), "__cap_%lu", static_cast<unsigned long>(captureCounter_++));
  // The members are replaced after the last step that can return early; a start that fails before
  // this point leaves them untouched.
  captureDiffEntries_ = diffEntries;
  capturedData_.Clear();
  pendingCaptures_.Clear();
  captureTreeTag_ = tag;
  (void)GetAutomationGateway()->RequestNodeTree(paths, Queue<ConstQueryFilterRef>(), captureTreeTag_, -1, this);
  CallUpdateTableState();
}

// Second step: unpacks each subcue's stored data, works out which addresses it covers and requests
// their current values under one key per subcue. A subcue whose data cannot be read is skipped and
// the others go on.
void SubcueEntryTableWidget::HandleCaptureTree(const String& treeId, const MessageRef& tree) {
  // Only the reply to the capture in progress: one that outlived a cue or connection
  // change, or a second capture, must never lead to a write.
  if (captureTreeTag_.Length() == 0 || treeId != captureTreeTag_) return;
  captureTreeTag_ = "";
  const size_t prefixLength = strlen(kCaptureSubcuePrefix);
  MessageFieldIterator it = tree->IterateFieldNames(kMessageTypeCode);
  const String* name = nullptr;
  while ((name = it.NextName()) != nullptr) {
    if (!name->StartsWith(kCaptureSubcuePrefix) || !name->EndsWith("scd")) continue;
    MessageRef node, packed;
    if (tree->ReadMessage(*name, 0, node) != 0 || !node || node->ReadMessage("data", 0, packed) != 0 || !packed) {
      continue;
    }
    const MessageRef plain = DecompressMessage(packed);
    if (!plain) continue;
    MixerParameterSubcueDataRef data(NewObject<MixerParameterSubcueData>());
    if (!data || data->SetFromMessage(*plain) != 0) continue;
    // In "default/subcues/12/scd" the text after the 16 prefix characters is "12/scd"; atol stops
    // at the slash and gives 12.
    const int32_t subcueId = int32_t(atol(name->Cstr() + prefixLength));
    // A deck archive names units and decks, not addresses. One media address is added as an entry
    // so that its value can be requested and merged like any mixer setting. Exactly one unit and
    // one deck are required, because BuildSubcueDataMessage turns a single address back into a
    // deck archive.
    if (plain->what == kReelixDeckKind) {
      ReelixDeckData deck;
      (void)deck.SetFromMessage(*plain);  // never fails
      if (deck.GetUnits().GetNumIndices() != 1 || deck.GetDecks().GetNumIndices() != 1) {
        LogAndShowMessageBox(this, tr("Subcue Update Error"),
                             tr("Can't update Reelix Deck subcue #%1, because it doesn't have exactly one deck and "
                                "one unit specified.")
                                 .arg(subcueId + 1),
                             kLogError);
        return;
      }
      MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
      const IndexedBlockAddressSet media(
          DeckMediaAddress(deck.GetUnits().GetSmallestFirst(32767), deck.GetDecks().GetSmallestFirst(32767)));
      if (!entry || entry->SetAddresses(media) != 0 || data->GetEntries().AppendItem(entry) != 0) continue;
    }
    char key[48];
    // A key such as "__cap_12_7" carries subcue 12, which KeyedValuesReceived reads back, and the
    // counter value 7, which keeps it apart from the keys of other captures.
    snprintf(key, sizeof(key), "__cap_%lu_%lu", static_cast<unsigned long>(subcueId),
             static_cast<unsigned long>(captureCounter_++));
    const ControlPointAddressSetRef addresses = data->GetAddressSet(true, true, true);
    if (!addresses || addresses->GetSize64() == 0) continue;
    const String keyText(key);
    // Registered before the request is made, so an answer that arrives during the call already
    // finds its data. A refused request is taken out again, since FinishCapture waits for the
    // pending table to empty.
    if (pendingCaptures_.PutValue(keyText, data) != 0) continue;
    if (GetValueGateway()->RequestKeyedValues(keyText, addresses, 0, valueProxy_.get()) != 0) {
      (void)pendingCaptures_.RemoveEntry(keyText);
    }
  }
  CallUpdateTableState();
}

// Third step, run once per answered key. Taking the key out of pendingCaptures_ both claims the
// answer and counts it off, so a repeated or abandoned key ends at the first test.
void SubcueEntryTableWidget::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                                 const ControlPointValueSetRef& values) {
  MixerParameterSubcueDataRef data;
  if (pendingCaptures_.RemoveEntry(key, &data) != 0) return;  // not ours, or abandoned
  // A missing or unmergeable answer leaves this subcue out of the result, but it still counts as
  // answered and the capture can finish.
  if (data && addresses && values &&
      data->MergeValues(*addresses, *values, false, nullptr, nullptr) == 0) {
    data->SortEntriesByAddress();
    // For the key "__cap_12_7" the text from offset 6 is "12_7", which atol reads as 12.
    const int32_t subcueId = int32_t(atol(key.Cstr() + kCaptureKeyPrefixLength));
    (void)capturedData_.PutValue(subcueId, data);
  }
  if (pendingCaptures_.HasItems()) return;
  // With nothing captured no batch is opened.
  if (capturedData_.IsEmpty()) {
    captureDiffEntries_.Clear();
    CallUpdateTableState();
    return;
  }
  FinishCapture();
}

// Writes everything captured as one batch. In difference mode each entry is removed and the server
// is asked to create a replacement from the captured data; otherwise the data of each subcue is
// overwritten at its own path, which affects every entry that plays it.
void SubcueEntryTableWidget::FinishCapture() {
  QString title;
  if (captureDiffEntries_.HasItems()) {
    title = tr("Capture Differences");
  } else {
    title = capturedData_.GetNumItems() == 1 ? tr("Update Subcue") : tr("Update Subcues");
  }
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  gateway->BeginBatch(title.toUtf8().constData());
  if (captureDiffEntries_.HasItems()) {
    // Built once per subcue: entries of one subcue each get a new subcue of the same data.
    Hashtable<int32_t, MessageRef> built;
    HashtableIterator<int32_t, int32_t> it(captureDiffEntries_);
    const int32_t* entryId = nullptr;
    int32_t* subcueId = nullptr;
    while (it.GetNextKeyAndValue(entryId, subcueId) == 0) {
      const MixerParameterSubcueDataRef* data = capturedData_.GetValuePointer(*subcueId);
      if (data == nullptr) continue;
      MessageRef message;
      // A failed build is stored as well, as a null reference, so it is not tried again for the
      // next entry of the same subcue.
      if (built.ReadValue(*subcueId, message) != 0) {
        message = BuildSubcueDataMessage(*data);
        (void)built.PutValue(*subcueId, message);
      }
      if (!message) continue;
      String entryPath;
      GetObjectPath(entryPath, *entryId);
      (void)gateway->SetNodeData(entryPath, MessageRef(), 0, nullptr, nullptr);
      char cuePath[48];
      snprintf(cuePath, sizeof(cuePath), "default/cues/%li", long(cueId_));
      MessageRef create = ObtainMessageFromPool(kCreateFromCaptureCommand);
      if (!create || create->AppendString("!SnKy", String(cuePath)) != 0 ||
          create->AppendMessage("capdata", message) != 0) {
        continue;
      }
      // The type text is optional: without a known header the command is sent without it.
      if (const OrvSubcueHeader* header = FindSubcueHeader(*subcueId)) {
        (void)create->AppendString("ststr", header->GetTypeText());
      }
      (void)gateway->SendMessageToServer(create, nullptr);
    }
  } else {
    HashtableIterator<int32_t, MixerParameterSubcueDataRef> it(capturedData_);
    const int32_t* subcueId = nullptr;
    MixerParameterSubcueDataRef* data = nullptr;
    while (it.GetNextKeyAndValue(subcueId, data) == 0) {
      const MessageRef message = BuildSubcueDataMessage(*data);
      if (!message) continue;
      char path[64];
      snprintf(path, sizeof(path), "%s%li/scd", kCaptureSubcuePrefix, long(*subcueId));
      (void)gateway->SetNodeData(String(path), message, 0, nullptr, nullptr);
    }
  }
  (void)gateway->EndBatch();
  capturedData_.Clear();
  captureDiffEntries_.Clear();
  CallUpdateTableState();
}

void SubcueEntryTableWidget::ValueGatewayConnectionChanged() {
  // The values asked before the change may come from a mixer state that is gone, and
  // a capture of differences without its entries would turn into an update in place:
  // the whole capture is abandoned.
  captureDiffEntries_.Clear();
  capturedData_.Clear();
  pendingCaptures_.Clear();
  captureTreeTag_ = "";
  CallUpdateTableState();
}

// Packs captured data in the form it is stored in, the reverse of the unpacking in
// HandleCaptureTree. Returns a null reference on failure, which both loops of FinishCapture skip.
MessageRef SubcueEntryTableWidget::BuildSubcueDataMessage(const MixerParameterSubcueDataRef& data) {
  if (!data) return MessageRef();
  MessageRef message = ObtainMessageFromPool(0);
  if (!message) return MessageRef();
  const MixerParameterEntryQueue& entries = data->GetEntries();
  // One entry with one address may be the media point of a deck. That case is saved as a deck
  // archive, with the unit and deck taken from address parts 3 and 4.
  if (entries.GetNumItems() == 1 && entries[0] && entries[0]->GetAddresses().GetSize64() == 1) {
    const MixerParameterAddressesEntry& entry = *entries[0];
    const ControlPointAddress address = entry.GetAddresses().GetFirstAddress();
    if (address[0] == component::kReelix && address[1] == component::kDeck && address[2] == component::kMedia) {
      ReelixDeckData deck;
      deck.SetUnits(IndexRangeSet(address[3]));
      deck.SetDecks(IndexRangeSet(address[4]));
      const ControlPointValue& value = entry.GetTarget().value;
      if (value.GetType() == kValueTypeMessage && value.GetMessage()) {
        if (const MessageRef media = DecompressMessage(value.GetMessage())) (void)deck.SetFromMessage(*media);
      }
      if (deck.SaveToMessage(*message) == 0) {
        // Set after saving, so the kind holds whatever code the save left in the message.
        message->what = kReelixDeckKind;
        return CompressMessage(message, kDeckDataLevel, true);
      }
      message = ObtainMessageFromPool(0);  // a partial deck archive is not kept
      if (!message) return MessageRef();
    }
  }
  if (data->SaveToMessage(*message) != 0) return MessageRef();
  message->what = kMixerSettingsKind;
  return CompressMessage(message, kMixerDataLevel, true);
}

}  // namespace msgkit
