// CaptureWindowCapture.cpp — the capture run: the cue's existing subcues, the sets and rules per checked type, the mixer's values, and the one batch that stores them.
#include "windows/cues/CaptureWindow.h"

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/CaptureTimesAddressSet.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "db/OrvSubcueEntry.h"
#include "db/OrvSubcueHeader.h"
#include "db/ReelixDeckData.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "util/OrvUtilityFunctions.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "windows/cues/CaptureRules.h"
#include "windows/cues/ParameterSetItem.h"
#include "windows/cues/SubcueCategory.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include <cstdio>
#include <string>

namespace msgkit {

namespace {

// Two-way pair of message codes: StartCapture sends the first, the second names the reply that
// carries the cue's stored subcues.
constexpr uint32_t kRetrieveSubcuesCommand = MakeTypeCode("Cue`");
constexpr uint32_t kRetrievedSubcuesReply = MakeTypeCode("Cre|");
constexpr int32_t kCaptureRequestFlags = 8;
// Added to kCaptureRequestFlags while the isolate button is off: 8 + 0 = 8 when checked, 8 + 1 = 9
// when unchecked.
constexpr int32_t kCaptureWithoutIsolatedFlag = 1;
constexpr int32_t kCapturedMixerDataLevel = 6;
constexpr int32_t kCapturedDeckDataLevel = 9;
// Code written on a saved deck message, and one of the two codes by which IsDeckValueMessage
// recognises a deck value, so both uses must stay equal.
constexpr uint32_t kCapturedDeckKind = 3;

// Id 12 gives "default/cues/12". The id must already exist; a new cue gets its path in
// CommitCapture instead.
String CaptureCuePath(int32_t id) { return String("default/cues/") + String(std::to_string(id).c_str()); }

// Text of blanks becomes an empty string, which CommitCapture treats as an unnamed cue.
String TrimmedUtf8(const QString& text) { return String(text.trimmed().toUtf8().constData()); }

bool IsDeckValueMessage(const Message& message) {
  return message.what == MakeTypeCode("dbow") || message.what == kCapturedDeckKind;
}

}  // namespace

std::vector<String> CaptureWindow::GetPendingCaptureKeys() const {
  std::vector<String> keys;
  keys.reserve(pendingCaptures_.size());
  for (const auto& [key, record] : pendingCaptures_) keys.push_back(key);
  return keys;
}

// Returns an empty reference for an unknown key, so callers have to test the result.
ControlPointAddressSetRef CaptureWindow::GetPendingCaptureAddresses(const String& key) const {
  for (const auto& [pendingKey, record] : pendingCaptures_) {
    if (pendingKey == key) return record.addresses;
  }
  return ControlPointAddressSetRef();
}

// The pointer leads into pendingCaptures_ itself. It dangles once that container is cleared, which
// both the cancel and the commit paths do.
CaptureWindow::CaptureRequestRecord* CaptureWindow::FindPendingCapture(const String& key) {
  for (auto& [pendingKey, record] : pendingCaptures_) {
    if (pendingKey == key) return &record;
  }
  return nullptr;
}

// The state is used directly as an index into kTexts, so the three texts must stay in the order of
// the kCaptureState values and no other value may be passed.
void CaptureWindow::SetCaptureState(int32_t state) {
  if (state == captureState_) return;
  captureState_ = state;
  static const char* const kTexts[] = {QT_TR_NOOP("Retrieving Pre-existing subcues"),
                                       QT_TR_NOOP("Capturing Subcue Data"), QT_TR_NOOP("Idle")};
  stateLabel_->setText(tr(kTexts[state]));
}

// Drops a run still in progress before starting the next. The second clear handles a start that
// failed halfway, when some requests may already be with the mixer.
int32_t CaptureWindow::Capture() {
  ClearPendingCaptureRequests(true);
  if (StartCapture() != 0) {
    ClearPendingCaptureRequests(true);
    return -1;
  }
  ScheduleUpdateWindowStatus();
  return 0;
}

void CaptureWindow::CancelCapture() { ClearPendingCaptureRequests(true); }

// Keys are cancelled before the container is emptied, because the container is the record of what
// was requested. Raising the generation makes a late retrieval reply fail its check in
// HandleRetrievalReply and gives the next run different keys.
void CaptureWindow::ClearPendingCaptureRequests(bool cancel) {
  SetCaptureState(kCaptureStateIdle);
  if (cancel) {
    for (const auto& [key, record] : pendingCaptures_) {
      (void)GetMixerGateway().CancelKeyedValues(key, this);  // one already answered is gone anyway
    }
  }
  ++captureGeneration_;
  pendingCaptures_.clear();
  retrievalReply_.ReleaseItem();
  ScheduleUpdateWindowStatus();
}

// An existing cue takes two steps: ask the server for its subcues, then compute the sets in
// HandleRetrievalReply. A new cue goes straight to the sets.
int32_t CaptureWindow::StartCapture() {
  // The run keeps its own copies of name and comment, since the fields are emptied below for a new
  // cue while CommitCapture still needs the texts.
  runName_ = TrimmedUtf8(nameField_->text());
  runComment_ = TrimmedUtf8(commentField_->text());
  retrievalReply_.ReleaseItem();
  int32_t result = -1;
  if (currentCueId_ < 0) {
    result = ComputeCaptureSets();  // a new cue has no subcues to retrieve
  } else {
    MessageRef request = GetMessageFromPool(kRetrieveSubcuesCommand);
    // The new generation is stored after the request has gone out. From 4, the request carries 5
    // and the member becomes 5; if sending fails it stays 4.
    const uint32_t generation = captureGeneration_ + 1;
    if (request && request->AppendInt32("requestID", int32_t(generation)) == 0 &&
        request->AppendString("!SnKy", CaptureCuePath(currentCueId_)) == 0 &&
        GetAutomationGateway().SendMessageToServer(request, static_cast<IAutomationSubscriber*>(this)) == 0) {
      captureGeneration_ = generation;
      SetCaptureState(kCaptureStateRetrieving);
      result = 0;
    }
  }
  if (result == 0 && currentCueId_ < 0) {
    nameField_->setText(QString());
    commentField_->setText(QString());
    newCueName_.clear();
    newCueComment_.clear();
  }
  return result;
}

// A reply counts only while the window is retrieving and when its requestID equals the current
// generation, so one from a cancelled run is ignored. The reply itself must not be null.
void CaptureWindow::HandleRetrievalReply(const MessageRef& reply) {
  if (captureState_ != kCaptureStateRetrieving) return;
  int32_t generation = 0;
  if (reply->ReadInt32(String("requestID"), generation) != 0 || uint32_t(generation) != captureGeneration_) return;
  retrievalReply_ = reply;
  if (ComputeCaptureSets() != 0) ClearPendingCaptureRequests(true);
}

// Keys read "generation,position": in generation 7 the first two requests are "7,0" and "7,1". The
// position is the size before adding, so it stays unique as long as records are just appended
// during a run.
int32_t CaptureWindow::AddPendingCaptureRequest(CaptureRequestRecord record) {
  if (!record.addresses) return -1;
  // Two numbers of at most 20 digits, a comma and the terminator need 42 bytes.
  char key[48];
  snprintf(key, sizeof(key), "%lu,%lu", static_cast<unsigned long>(captureGeneration_),
           static_cast<unsigned long>(pendingCaptures_.size()));
  record.weight = record.addresses->GetSize();
  pendingCaptures_.emplace_back(String(key), std::move(record));
  return 0;
}

// Builds one fresh record per checked type, then merges these with the cue's old subcues under the
// two rule lists, and finally sends the requests. An error return can leave records in
// pendingCaptures_; Capture and HandleRetrievalReply clear them.
int32_t CaptureWindow::ComputeCaptureSets() {
  std::vector<std::pair<String, CaptureRequestRecord>> byType;  // in table order; a repeated text replaces
  for (const auto& [name, category] : categories_) {
    if (hiddenCategories_.count(name) != 0) continue;
    for (const auto& [typeId, box] : category->GetTypes()) {
      if (!box->isChecked() || !box->isEnabled()) continue;
      // The current type is set while wildcards are looked up and resolved below. Each way out of
      // this block resets it to -1, and a new early return must do the same.
      SetCurrentCaptureType(typeId);
      CaptureRequestRecord record;
      ControlPointAddressSetRef multi = CreateEmptyAddressSet(kMultiAddressSetTypeCode);
      record.data.SetItem(NewObject<MixerParameterSubcueData>());
      if (!multi || !record.data) {
        SetCurrentCaptureType(-1);
        return -1;
      }
      auto& members = static_cast<MultiAddressSet&>(*multi).GetSubsets();
      const Queue<int32_t>& setIds = box->GetControlPointSetIDs();
      // Testing before decrementing lets the unsigned counter run down to 0 and skips an empty
      // list.
      for (uint32_t s = setIds.GetNumItems(); s-- > 0;) {
        const ParameterSetItem* set = FindParameterSetItem(setIds[s]);
        if (set == nullptr || !set->IsEnabled()) continue;
        const Queue<IndexedBlockAddressSet>& contents = set->GetContents();
        for (uint32_t e = contents.GetNumItems(); e-- > 0;) {
          const Queue<ControlPointAddress>* dimensions = contents[e].GetWildcardDimensions();
          for (uint32_t d = 0; dimensions != nullptr && d < dimensions->GetNumItems(); ++d) {
            // Remembers which indices were selected for each wildcard dimension;
            // BuildCaptureCommand stores them in the saved subcue.
            if (record.selections.PutValue((*dimensions)[d], captureLookup_.GetSelectedIndices((*dimensions)[d])) != 0) {
              SetCurrentCaptureType(-1);
              return -1;
            }
          }
          ControlPointAddressSetRef resolved;
          (void)contents[e].ResolveWildcards(resolved, &captureLookup_);
          // A set that could not be resolved is replaced by an empty one, so it adds no addresses
          // and does not end the run.
          if (!resolved) resolved = CreateEmptyAddressSet(kIndexedBlockAddressSetTypeCode);
          ControlPointAddressSetRef times;
          if (resolved) times = CreateCaptureTimesAddressSet(*resolved, true);
          if (!resolved || members.AppendItem(resolved) != 0 || (times && members.AppendItem(times) != 0)) {
            SetCurrentCaptureType(-1);
            return -1;
          }
        }
      }
      SetCurrentCaptureType(-1);
      record.addresses = multi;
      // Qt writes a literal ampersand in a button text as a double one, so "A && B" becomes "A &
      // B". This text is compared with stored type texts below.
      record.typeText = String(box->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toUtf8().constData());
      bool replaced = false;
      // A later type with the same text takes over the earlier one's place. The loop must stop
      // right after the move, because record.typeText can no longer be relied on.
      for (auto& [text, earlier] : byType) {
        if (text == record.typeText) {
          earlier = std::move(record);
          replaced = true;
          break;
        }
      }
      // The pair copies the text before it moves the record, since its first member is initialised
      // first.
      if (!replaced) byType.emplace_back(record.typeText, std::move(record));
    }
  }

  const String cueKey(std::to_string(currentCueId_).c_str());
  MessageRef cue, entries, subcues, subcueData;
  const int32_t action = actionList_->currentIndex();
  // Old subcues matter only when updating an existing cue. If the reply lacks one of the three
  // parts, all types are captured as if they had no old subcue.
  if (!byType.empty() && currentCueId_ >= 0 && action != kCaptureNew && retrievalReply_ &&
      retrievalReply_->ReadMessage(cueKey, cue) == 0 && cue && cue->ReadMessage(String("subcuedata"), subcueData) == 0 &&
      cue->ReadMessage(String("subcues"), subcues) == 0 && cue->ReadMessage(String("entries"), entries) == 0) {
    const uint32_t numEntries = entries->CountFieldsOfType(kMessageTypeCode);
    progressBar_->setRange(0, int(numEntries));
    progressBar_->setValue(0);
    stateLabel_->setText(tr("Computing Sets"));
    const int32_t pointRule = controlPointRuleList_->currentIndex();
    const int32_t valueRule = valueRuleList_->currentIndex();
    // Matches are marked here and erased after the loop, so that the index k stays valid and a
    // second old subcue of the same type can still find its fresh record.
    std::vector<bool> matched(byType.size(), false);
    MessageFieldIterator entryNames = entries->IterateFieldNames(kMessageTypeCode);
    int progress = 0;
    while (const String* entryName = entryNames.NextName()) {
      progressBar_->setValue(++progress);
      MessageRef entryMessage;
      (void)entries->ReadMessage(*entryName, entryMessage);
      OrvSubcueEntry entry;
      if (!entryMessage || entry.SetFromMessage(*entryMessage) != 0) continue;
      const String id(std::to_string(entry.GetSubcueID()).c_str());
      MessageRef headerMessage, packed;
      // An entry without a readable header or data is skipped. Its type then stays unmatched
      // unless another entry matches it, and is captured afresh.
      if (subcues->ReadMessage(id, headerMessage) != 0 || subcueData->ReadMessage(id, packed) != 0) continue;
      const MessageRef dataMessage = DecompressMessage(packed);
      OrvSubcueHeader header;
      MixerParameterSubcueDataRef old(NewObject<MixerParameterSubcueData>());
      if (!headerMessage || !dataMessage || !old || header.SetFromMessage(*headerMessage) != 0 ||
          old->SetFromMessage(*dataMessage) != 0) {
        continue;
      }
      const String typeText = StripIndexListSuffix(header.GetTypeText());
      size_t k = 0;
      while (k < byType.size() && byType[k].first != typeText) ++k;
      if (k == byType.size()) continue;  // not of a checked type
      matched[k] = true;
      const CaptureRequestRecord& fresh = byType[k].second;
      const ControlPointAddressSetRef a = fresh.addresses;
      // Folds both rules into one number for the switch: point rule 2 with value rule 1 gives 2 *
      // kNumValueRules + 1. The combo box rows must therefore keep the order of the enum values.
      const int32_t rules = pointRule * int32_t{kNumValueRules} + valueRule;
      // The old subcue's own set only where the rules combine it with the new one.
      const bool needsOld = rules != kNewControlPointsOnly * int32_t{kNumValueRules} + kNewValuesPreferred &&
                            rules != kNewControlPointsOnly * int32_t{kNumValueRules} + kNewValuesAlways &&
                            rules != kControlPointIntersection * int32_t{kNumValueRules} + kOldValuesPreferred &&
                            rules != kControlPointUnion * int32_t{kNumValueRules} + kNewValuesPreferred;
      // Taken before old is restricted or cleared below, otherwise the set would already be
      // reduced. Any switch case that reads b must not be excluded in needsOld, or it would work
      // on a null set.
      const ControlPointAddressSetRef b = needsOld ? old->GetAddressSet(true, true, true) : ControlPointAddressSetRef();
      if (needsOld && !b) return -1;
      // What happens to the old values before the answer is merged into them: keep all, keep those
      // inside the new set a, or drop all. The examples below use a = {1,2,3} and b = {2,3,4}.
      enum { kKeep, kRestrict, kClear } adjust = kKeep;
      ControlPointAddressSetRef captured;
      switch (rules) {
        case kNewControlPointsOnly * int32_t{kNumValueRules} + kNewValuesPreferred: captured = a; adjust = kRestrict; break;
        // Asks for {1}, the part of a missing from b, and keeps the old values of {2,3}; together
        // they cover exactly a.
        case kNewControlPointsOnly * int32_t{kNumValueRules} + kOldValuesPreferred:
          captured = IntersectOrSubtractAddressSets(a, b, true, true);
          adjust = kRestrict;
          break;
        case kNewControlPointsOnly * int32_t{kNumValueRules} + kNewValuesAlways: captured = a; adjust = kClear; break;
        // Asks for {2,3} with no old values kept, so both new-value rules come to the same result
        // here.
        case kControlPointIntersection * int32_t{kNumValueRules} + kNewValuesPreferred:
        case kControlPointIntersection * int32_t{kNumValueRules} + kNewValuesAlways:
          captured = IntersectOrSubtractAddressSets(a, b, false, true);
          adjust = kClear;
          break;
        // The old values cut down to {2,3} are already the result. An empty set is still
        // requested, so that the record gets its answer and its command like the others.
        case kControlPointIntersection * int32_t{kNumValueRules} + kOldValuesPreferred:
          captured = CreateEmptyAddressSet(kMultiAddressSetTypeCode);
          adjust = kRestrict;
          break;
        // New values for {1,2,3} are merged over the old ones, and 4 keeps its old value.
        case kControlPointUnion * int32_t{kNumValueRules} + kNewValuesPreferred: captured = a; break;
        // Only {1} is requested; {2,3,4} keep their old values.
        case kControlPointUnion * int32_t{kNumValueRules} + kOldValuesPreferred:
          captured = IntersectOrSubtractAddressSets(a, b, true, true);
          break;
        // All of {1,2,3,4} is read anew, including 4, which the checked sets do not contain.
        case kControlPointUnion * int32_t{kNumValueRules} + kNewValuesAlways:
          captured = UnionAddressSets(a, b, true);
          adjust = kClear;
          break;
        // Asks for {2,3}, while 4 stays at its old value because it lies outside a.
        case kOldControlPointsOnly * int32_t{kNumValueRules} + kNewValuesPreferred:
          captured = IntersectOrSubtractAddressSets(a, b, false, true);
          break;
        case kOldControlPointsOnly * int32_t{kNumValueRules} + kNewValuesAlways: captured = b; adjust = kClear; break;
        default: return -1;  // old control points with old values: nothing to capture
      }
      if (adjust == kRestrict && old->RestrictToAddresses(*a, nullptr, nullptr) != 0) return -1;
      if (adjust == kClear) old->GetEntries().RemoveAllItems();
      CaptureRequestRecord record;
      record.addresses = captured;
      record.selections = fresh.selections;
      // The answer is merged into the adjusted old subcue, which is how old values end up in the
      // new one.
      record.data = old;
      record.typeText = typeText;
      if (AddPendingCaptureRequest(std::move(record)) != 0) return -1;
    }
    // Matched types are already covered by the records made from old subcues. Erasing from the
    // back keeps the lower indices in step with matched.
    for (size_t k = byType.size(); k-- > 0;) {
      if (matched[k]) byType.erase(byType.begin() + std::ptrdiff_t(k));
    }
  }
  for (auto& [text, record] : byType) {
    if (AddPendingCaptureRequest(std::move(record)) != 0) return -1;
  }
  // With nothing to request, no answer would arrive to finish the run, so this counts as a
  // failure.
  if (pendingCaptures_.empty()) return -1;
  return SendCaptureRequests();
}

// Stops at the first refused request. Those sent before it stay registered until the caller's
// cleanup cancels them by key.
int32_t CaptureWindow::SendCaptureRequests() {
  const int32_t flags = kCaptureRequestFlags + (isolateButton_->isChecked() ? 0 : kCaptureWithoutIsolatedFlag);
  for (const auto& [key, record] : pendingCaptures_) {
    if (GetMixerGateway().RequestKeyedValues(key, record.addresses, flags, this) != 0) return -1;
  }
  SetCaptureState(kCaptureStateCapturing);
  ScheduleUpdateWindowStatus();
  return 0;
}

// Both the failure path and the commit empty pendingCaptures_, so a caller that passed an element
// of it must not touch that record afterwards.
void CaptureWindow::CaptureAnswerReceived(CaptureRequestRecord& record, const ControlPointAddressSetRef& addresses,
                                          const ControlPointValueSetRef& values) {
  if (!addresses || !values || !record.data) {
    ClearPendingCaptureRequests(true);
    return;
  }
  BuildCaptureCommand(record, *addresses, *values);
  if (!record.command) (void)WriteLogLine(kLogError, "Error creating subcue from captured data!!\n");
  // The commit waits until each pending record holds a command. With three requests, the first two
  // answers return here and the third goes on to CommitCapture.
  for (const auto& [key, pending] : pendingCaptures_) {
    if (!pending.command) {
      ScheduleUpdateWindowStatus();
      return;
    }
  }
  CommitCapture();
}

// Sets record.command at the very end, so each early return leaves it empty and the caller can
// tell that building failed.
void CaptureWindow::BuildCaptureCommand(CaptureRequestRecord& record, const IControlPointAddressSet& addresses,
                                        const IControlPointValueSet& values) {
  const int32_t action = actionList_->currentIndex();
  MessageRef command = GetMessageFromPool(MakeTypeCode(action == kCaptureUpdateSubcues ? "CueT" : "CueL"));
  if (!command || record.data->MergeValues(addresses, values, true, nullptr, nullptr) != 0) return;
  Queue<MixerParameterSubcueDataRef> pieces;
  Queue<String> suffixes;
  if (record.data->SplitOutMessageValues(pieces, suffixes) != 0) return;
  // Whatever was not split out becomes one more piece with an empty suffix. It is also added when
  // there are no pieces at all, so the command holds at least one. Both queues must grow together,
  // as they are read by the same index.
  if (pieces.IsEmpty() || record.data->GetEntries().HasItems()) {
    if (pieces.AppendItem(record.data) != 0 || suffixes.AppendItem(String()) != 0) return;
  }
  const String cueKey(std::to_string(currentCueId_).c_str());
  MessageRef cue;
  const bool haveExisting = retrievalReply_ && currentCueId_ >= 0 && retrievalReply_->ReadMessage(cueKey, cue) == 0 && cue;
  const bool share = reuseButton_->isChecked();
  bool complete = true;
  for (uint32_t p = pieces.GetNumItems(); p-- > 0;) {
    MixerParameterSubcueData& piece = *pieces[p];
    String suffix = suffixes[p];
    MessageRef saved;
    const MixerParameterEntryQueue& entries = piece.GetEntries();
    // A piece made of a single deck value is saved in deck form. If a step of that fails, saved
    // stays empty and the general form below is used.
    if (entries.GetNumItems() == 1 && entries[0]) {
      const ControlPointValue& value = entries[0]->GetTarget().value;
      if (value.GetType() == kValueTypeMessage && value.GetMessage() && IsDeckValueMessage(*value.GetMessage())) {
        const MessageRef plain = DecompressMessage(value.GetMessage());
        ReelixDeckData deck;
        MessageRef out = GetMessageFromPool(kCapturedDeckKind);
        if (plain && out && deck.SetFromMessage(*plain) == 0) {
          if (deck.IsAnyDeck()) {
            // Cuts the suffix at the comma and puts a wildcard behind it: "(2,7)" becomes "(2,*)".
            // A suffix without a comma stays as it is.
            const int32_t comma = suffix.IndexOfChar(',');
            String cut;
            if (comma >= 0 && cut.AssignSubstring(suffix, 0, uint32_t(comma)) == 0) suffix = cut + ",*)";
          }
          deck.GetSelectionTable() = record.selections;
          if (deck.SaveToMessage(*out) == 0) {
            // Set after SaveToMessage, so the deck code holds whatever the save wrote there.
            out->what = kCapturedDeckKind;
            saved = CompressMessage(out, kCapturedDeckDataLevel, true);
          }
        }
      }
    }
    if (!saved) {
      piece.SortEntriesByAddress();
      piece.GetSelectionTable() = record.selections;
      MessageRef out = GetMessageFromPool();
      if (!out || piece.SaveToMessage(*out) != 0) {
        complete = false;
        continue;
      }
      out->what = 0;
      saved = CompressMessage(out, kCapturedMixerDataLevel, false);
    }
    // The full text, suffix included, identifies the existing subcue below, whereas
    // ComputeCaptureSets compares texts with the index list stripped.
    const String typeString = record.typeText + suffix;
    int32_t existingId = -1;
    OrvSubcueEntry entry;
    MessageRef subcues;
    if (haveExisting && cue->ReadMessage(String("subcues"), subcues) == 0 && subcues) {
      MessageFieldIterator names = subcues->IterateFieldNames(kMessageTypeCode);
      while (const String* name = names.NextName()) {
        MessageRef headerMessage;
        String type;
        if (subcues->ReadMessage(*name, headerMessage) == 0 && headerMessage &&
            headerMessage->ReadString(String("sc_tstr"), type) == 0 && type == typeString) {
          // Subcues are stored under their id as field name, so the name "12" yields id 12.
          existingId = int32_t(atol(name->Cstr()));
          break;
        }
      }
      MessageRef entryList;
      if (existingId >= 0 && cue->ReadMessage(String("entries"), entryList) == 0 && entryList) {
        MessageFieldIterator entryNames = entryList->IterateFieldNames(kMessageTypeCode);
        // Finds the cue's entry that refers to this subcue, so that its settings are carried over.
        // Without a match, entry keeps its default state.
        while (const String* entryName = entryNames.NextName()) {
          MessageRef entryMessage;
          int32_t subcueId = -1;
          if (entryList->ReadMessage(*entryName, entryMessage) == 0 && entryMessage &&
              entryMessage->ReadInt32(String("se_scid"), subcueId) == 0 && subcueId == existingId) {
            (void)entry.SetFromMessage(*entryMessage);
            break;
          }
        }
      }
    }
    MessageRef entryArchive = GetMessageFromPool();
    if (!saved || !entryArchive || entry.SaveToMessage(*entryArchive) != 0) {
      complete = false;
      continue;
    }
    // The fields are filled in parallel, once per piece, so position i in each belongs to the same
    // piece. A piece that fails is skipped before this point and adds to none of them.
    if (command->AppendMessage("entries", entryArchive) != 0 || command->AppendMessage("capdata", saved) != 0 ||
        command->AppendString("ststr", typeString) != 0 ||
        (!share && command->AppendString("subcuematchstr",
                                         existingId < 0 ? String("none")
                                                        : String(std::to_string(existingId).c_str())) != 0)) {
      return;
    }
  }
  // One failed piece withholds the whole command, so a subcue set is not stored in part.
  if (complete) record.command = command;
}

// Requires a command in each pending record, since they are used below without a test. The cue
// node comes first in the batch because the subcue commands address its path.
void CaptureWindow::CommitCapture() {
  const int32_t action = actionList_->currentIndex();
  CompleteAutomationUpdateGateway& gateway = GetAutomationGateway();
  gateway.BeginBatch(GetCaptureActionText(action).toUtf8().constData());
  String path;
  const bool newCue = currentCueId_ < 0;
  if (newCue) {
    OrvCue cue;
    cue.SetName(runName_);
    cue.SetComment(runComment_);
    MessageRef archive = GetMessageFromPool();
    // An unnamed cue also carries the translated word "Cue" in an extra field.
    if (archive && cue.SaveToMessage(*archive) == 0 &&
        (runName_.Length() > 0 || archive->AppendString("autoname", String(tr("Cue").toUtf8().constData())) == 0)) {
      path = "default/cues/";
      if (!autoHideBox_->isChecked()) (void)gateway.PingServer(String("begin_auto"), this);
      // The id of the new node is not known here, so a token for the last generated id is added to
      // the path and the later commands can refer to it.
      if (gateway.SetNodeData(path, archive, 0, nullptr, nullptr) == 0) {
        (void)path.AppendString(MakeLastGeneratedIDToken(String("default/cues")));
      } else {
        // The empty path makes the cuelist step and the subcue commands below be skipped when the
        // cue could not be created.
        path = String();
      }
      if (!autoHideBox_->isChecked()) (void)gateway.PingServer(String("end_auto"), this);
      if (path.Length() > 0 && addToCueListBox_->isChecked() && selectedCueListId_ >= 0) {
        MessageRef append = GetMessageFromPool(MakeTypeCode("CueM"));
        if (append && append->AppendString("!SnKy", String("default/cuelists/") +
                                                        String(std::to_string(selectedCueListId_).c_str())) == 0) {
          (void)gateway.SendMessageToServer(append, nullptr);
        }
      }
    }
  } else {
    path = CaptureCuePath(currentCueId_);
    // Clears what lies below the cue before the new subcues are sent; the other way round it would
    // remove them too.
    if (action == kCaptureNew) {
      MessageRef clear = GetMessageFromPool(MakeTypeCode("Cuea"));
      if (clear && clear->AppendString("!SnKy", path + "/*") == 0) (void)gateway.SendMessageToServer(clear, nullptr);
    }
    const OrvCue* known = FindCue(currentCueId_);
    // The cue node is rewritten only when name or comment differ from the known cue. The change is
    // made on a copy, as FindCue gives read-only access.
    if (known != nullptr && (known->GetName() != runName_ || known->GetComment() != runComment_)) {
      OrvCue copy(*known);
      copy.SetName(runName_);
      copy.SetComment(runComment_);
      MessageRef archive = GetMessageFromPool();
      if (archive && copy.SaveToMessage(*archive) == 0) (void)gateway.SetNodeData(path, archive, 0, nullptr, nullptr);
    }
  }
  if (path.Length() > 0) {
    for (auto& [key, record] : pendingCaptures_) {
      if (record.command->AppendString("!SnKy", path) != 0) continue;
      (void)gateway.SendMessageToServer(record.command, nullptr);
    }
  }
  (void)gateway.EndBatch();
  // The same reset as in ClearPendingCaptureRequests, without cancelling, because every request
  // has been answered by now.
  SetCaptureState(kCaptureStateIdle);
  ++captureGeneration_;
  pendingCaptures_.clear();
  retrievalReply_.ReleaseItem();
  ScheduleUpdateWindowStatus();
  if (autoHideBox_->isChecked()) HideWindow();
  // A new cue is left out, as currentCueId_ held no id for it when the commit began.
  if (!newCue) RequestCueSubcueTypes();
}

}  // namespace msgkit
