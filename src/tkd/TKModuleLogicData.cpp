// TKModuleLogicData.cpp — the frame's tables every console module logic keeps (cue assignments, display overrides, debounce times) and mute keys.
#include "tkd/TKModuleLogic.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "support/SysexValueHelpers.h"
#include "tkd/TKLCDButtonControl.h"
#include "util/ValueNormalizerFactory.h"

#include <cstring>

namespace msgkit {

namespace {

// Two id bytes, an edge byte, an operation byte, a subcue byte and two number bytes.
constexpr uint32_t kCueRecordBytes = 7;
// The extra byte is the player id, placed directly after the operation and shifting the rest by
// one.
constexpr uint32_t kCuePlayerRecordBytes = 8;
// Two id bytes followed by the 20-byte body that ParseDisplayOverride reads.
constexpr uint32_t kOverrideRecordBytes = 22;
constexpr uint32_t kOverrideBodyBytes = 20;
constexpr uint32_t kDebounceRecordBytes = 7;
// The operation byte packs a code and a flag: 0x41 is an update with a player byte. Bits 0x20 and
// 0x80 are ignored.
constexpr uint8_t kCueOperationMask = 0x1F;
constexpr uint8_t kCueOperationHasPlayer = 0x40;
constexpr uint8_t kCueAssignGo = 0;
constexpr uint8_t kCueAssignUpdate = 1;
constexpr uint8_t kCueRemove = 2;
constexpr uint8_t kLCDPictureCommand = 8;

// Low byte first, seven bits each: bytes 5 and 2 give 5 + 256 = 261. With seven-bit data the
// largest id is 16383, which leaves bit 0x8000 free for the release key.
uint16_t RecordControlId(const uint8_t* record) { return static_cast<uint16_t>(record[0] + record[1] * 128); }

bool IsEmptyOverride(const DisplayOverride& entry) {
  // An entry that forces nothing is dropped from the table by the caller, so SendCommand's lookup
  // finds nothing and skips the override path.
  return !entry.linePresent[0] && !entry.linePresent[1] && !entry.linePresent[2] && entry.ledLow >= 16 &&
         entry.ledHigh >= 16;
}

// The line set a first line "&&&<digits>" forces; -1 when it does not start with "&&&".
int32_t ForcedLineSet(const uint8_t* firstLine) {
  if (memcmp(firstLine, "&&&", 3) != 0) return -1;
  int32_t value = 0;
  // The six-character line leaves room for three digits at most, and reading stops at the first
  // other character: "&&&12 " gives 12.
  for (uint32_t i = 3; i < kLCDLineChars && firstLine[i] >= '0' && firstLine[i] <= '9'; ++i) {
    value = value * 10 + (firstLine[i] - '0');
  }
  return value;
}

// The channel label a mute key shows beside its mute text ("" for none).
String ChannelLabel(const ControlPointAddress& channel) {
  // Wraps a single code in an address of its own so that the translator yields the name of just
  // that component.
  auto name = [](int16_t code) {
    String text;
    (void)ControlPointAddress(code).ToString(text, false, &GetAddressProtocolTranslator());
    return text;
  };
  const uint32_t leading = channel.GetNamePrefixLength();
  if (channel.GetComponent(0) == component::kAmbra) {
    if (channel.GetComponent(1) == component::kReverb && channel.GetComponent(2) == component::kDuration) {
      return String("RT MAX");
    }
    // The last component of the name prefix supplies the label, or the first component when there
    // is no prefix.
    return name(channel.GetComponent(leading > 0 ? leading - 1 : 0));
  }
  if (channel.FindComponent(component::kLevel) >= 0) return String();
  if (leading == 0) return String();
  // With a one-part prefix that part is the label; with a longer one the second part is used.
  String label = name(channel.GetComponent(leading == 1 ? 0 : 1));
  const int16_t axis = channel.GetComponent(3);
  // The axis name goes in front, which tells the X and Y points of one channel apart.
  if (axis == component::kX || axis == component::kY) label = name(axis) + label;
  return label;
}

}  // namespace

void TKModuleLogic::HandleCommonModuleData(uint8_t type, const uint8_t* data, uint32_t length) {
  switch (type) {
    case kModuleDataCueAssignments: HandleCueAssignmentRecords(data, length); break;
    case kModuleDataDisplayOverrides: HandleDisplayOverrideRecords(data, length); break;
    case kModuleDataDebounceTimes: HandleDebounceRecords(data, length); break;
    default: break;
  }
}

void TKModuleLogic::HandleCueAssignmentRecords(const uint8_t* data, uint32_t length) {
  if (data == nullptr) {
    // The keys are copied out first because Clear would lose them, and the affected controls are
    // marked only afterwards, when the old assignments are gone.
    Queue<uint16_t> keys;
    for (auto it = cueAssignments_.MakeIterator(); it.HasMoreEntries();) (void)keys.AppendItem(*it.NextKey());
    cueAssignments_.Clear();
    for (uint32_t i = 0; i < keys.GetNumItems(); ++i) {
      if (TKControl* control = GetControl(keys[i] & ~kReleaseKeyBit); control != nullptr) {
        control->RequestUpdate(TKControl::kAllBits);
      }
    }
    return;
  }
  uint32_t offset = 0;
  // The offset moves only past records that fit completely, so it cannot exceed the length and the
  // unsigned subtraction cannot wrap.
  while (length - offset >= kCueRecordBytes) {
    const uint8_t* record = data + offset;
    const bool withPlayer = (record[3] & kCueOperationHasPlayer) != 0;
    const uint32_t size = withPlayer ? kCuePlayerRecordBytes : kCueRecordBytes;
    // The first test guarantees only seven bytes. A record that announces a player needs eight and
    // has to be measured again before its last byte is read.
    if (length - offset < size) break;  // a partial record ends the data
    const uint16_t id = RecordControlId(record);
    const uint16_t key = record[2] != 0 ? static_cast<uint16_t>(id + kReleaseKeyBit) : id;
    const uint8_t operation = record[3] & kCueOperationMask;
    // Points at the subcue byte in both layouts, so the fields below need no second case.
    const uint8_t* rest = record + (withPlayer ? 5 : 4);
    // Other operation codes change nothing in the table, but the record is still stepped over and
    // its control still marked.
    if (operation == kCueAssignGo || operation == kCueAssignUpdate) {
      CueAssignment assignment;
      assignment.subcue = rest[0] != 0;
      // Low seven bits first: bytes 10 and 1 give cue 138.
      assignment.number = static_cast<uint16_t>(rest[1] + rest[2] * 128);
      assignment.update = operation == kCueAssignUpdate;
      assignment.playerId = withPlayer ? record[4] : 0;
      (void)cueAssignments_.PutValue(key, assignment);  // logged by the table
    } else if (operation == kCueRemove) {
      (void)cueAssignments_.RemoveEntry(key);  // absent is fine
    }
    // Press and release keys lead to the same control once the release bit is masked off.
    if (TKControl* control = GetControl(static_cast<uint16_t>(key & ~kReleaseKeyBit)); control != nullptr) {
      control->RequestUpdate(TKControl::kAllBits);
    }
    offset += size;
  }
}

DisplayOverride TKModuleLogic::ParseDisplayOverride(const uint8_t* record, const DisplayOverride* previous) {
  DisplayOverride entry;
  entry.ledLow = record[0];
  entry.ledHigh = record[1];
  for (uint32_t i = 0; i < 3; ++i) {
    const char* chars = reinterpret_cast<const char*>(record + 2 + kLCDLineChars * i);
    // Six ampersands keep the text the previous record gave this line, so a frame can change one
    // line without repeating the others.
    if (memcmp(chars, "&&&&&&", kLCDLineChars) == 0) {
      if (previous != nullptr) entry.line[i] = previous->line[i];
    } else {
      entry.line[i] = String(chars, kLCDLineChars);
    }
    // Six number signs hand the line back to the control. The test runs on the resulting text, so
    // a kept line that was handed back before stays that way.
    entry.linePresent[i] = !(entry.line[i] == String("######"));
  }
  return entry;
}

void TKModuleLogic::HandleDisplayOverrideRecords(const uint8_t* data, uint32_t length) {
  if (data == nullptr) {
    ResetDisplayOverrides();
    return;
  }
  for (uint32_t offset = 0; length - offset >= kOverrideRecordBytes; offset += kOverrideRecordBytes) {
    const uint8_t* record = data + offset;
    const uint16_t id = RecordControlId(record);
    // The old entry is read here, before the table is changed below; the result is a separate
    // object that holds its own copy of any kept line.
    const DisplayOverride entry = ParseDisplayOverride(record + 2, displayOverrides_.GetValuePointer(id));
    if (IsEmptyOverride(entry)) {
      (void)displayOverrides_.RemoveEntry(id);  // absent is fine
    } else {
      (void)displayOverrides_.PutValue(id, entry);  // logged by the table
    }
    TKControl* control = GetControl(id);
    if (auto* lcd = dynamic_cast<TKLCDButtonControl*>(control); lcd != nullptr) {
      // The first line starts four bytes into the record, after the id and the two LED halves, and
      // may name a line set instead of text.
      lcd->SetExplicitPicture(ForcedLineSet(record + 4));
      // Makes the gateway forget the picture it last queued for this button, so the update
      // requested below is not measured against it.
      CancelCommand(kLCDPictureCommand, id, 0);
    }
    if (control != nullptr) control->RequestUpdate(TKControl::kAllBits);
  }
  (void)kOverrideBodyBytes;
}

void TKModuleLogic::ResetDisplayOverrides() {
  // As with the cue table, the ids are saved before clearing so that the controls redraw without
  // their overrides.
  Queue<uint16_t> ids;
  for (auto it = displayOverrides_.MakeIterator(); it.HasMoreEntries();) (void)ids.AppendItem(*it.NextKey());
  displayOverrides_.Clear();
  for (uint32_t i = 0; i < ids.GetNumItems(); ++i) {
    TKControl* control = GetControl(ids[i]);
    if (auto* lcd = dynamic_cast<TKLCDButtonControl*>(control); lcd != nullptr) {
      // A negative set is what OverrideCommand reads as no forced picture.
      lcd->SetExplicitPicture(-1);
      CancelCommand(kLCDPictureCommand, ids[i], 0);
    }
    if (control != nullptr) control->RequestUpdate(TKControl::kAllBits);
  }
}

void TKModuleLogic::HandleDebounceRecords(const uint8_t* data, uint32_t length) {
  if (data == nullptr) {
    // Without data there are no ids to go by, so the whole control table is walked and the
    // controls without a debounce time are passed over.
    auto it = controls_.MakeIterator();
    for (TKControlRef* ref = it.NextValue(); ref != nullptr; ref = it.NextValue()) {
      if (auto* input = dynamic_cast<TKDigitalLogicInputControl*>(ref->GetItem()); input != nullptr) {
        input->SetDebounceTime(TKDigitalLogicInputControl::kUseDefaultDebounce);
      }
    }
    return;
  }
  for (uint32_t offset = 0; length - offset >= kDebounceRecordBytes; offset += kDebounceRecordBytes) {
    const uint8_t* record = data + offset;
    // Five seven-bit bytes carry 35 bits, of which the cast keeps the lower 32.
    const uint32_t value = static_cast<uint32_t>(SevenBitBytesToValue64(record + 2, 5));
    auto* input = dynamic_cast<TKDigitalLogicInputControl*>(GetControl(RecordControlId(record)));
    if (input == nullptr) continue;
    // All 32 bits set is the record's way to ask for the default; other values, 0 included, are
    // passed on as they are.
    input->SetDebounceTime(value == 0xFFFFFFFFu ? TKDigitalLogicInputControl::kUseDefaultDebounce : uint64_t{value});
  }
}

void TKModuleLogic::SetUpMuteButton(TKLCDButtonControl* button, const ControlPointAddress& channel,
                                    const ControlPointAddress& mute, const ControlPointAddress& muteOffset,
                                    const String& muteText, bool invert, uint8_t litLED, uint8_t unlitLED,
                                    bool customLEDs) {
  if (button == nullptr) return;
  if (button->GetLinePolicy(0) == nullptr) {
    TKLCDButtonLinePolicyRef label(NewObject<TKLabelLinePolicy>(valueGateway_, 0u, 0u));
    if (!label) {
      MSGKIT_WARN_OUT_OF_MEMORY;
    } else {
      button->SetLinePolicy(0, label);
    }
  }
  // A suitable policy from an earlier call is reused, so calling this again for another channel
  // only points it elsewhere. A policy of another kind is replaced.
  auto* existing = dynamic_cast<TKBooleanLabelLinePolicy*>(button->GetLinePolicy(1));
  Ref<TKBooleanLabelLinePolicy> made;
  if (existing == nullptr) {
    IControlPointValueUpdateGateway* gateway = button->GetGateway() != nullptr ? button->GetGateway()
                                                                                : GetDefaultControlPointValueUpdateGateway();
    made.SetItem(NewObject<TKBooleanLabelLinePolicy>(gateway, nullptr, 0u, 0u));
    if (!made) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      // Leaves before the button's addresses, colours and normalizer are touched, so it keeps
      // following its former point.
      return;
    }
    existing = made.GetItem();
  }
  // Inverted points read "on" for an unmuted channel; isolate points have their own scale.
  ControlPointValueNormalizerRef normalizer;
  // Inversion takes precedence: an inverted isolate point gets the inverter, not the isolate
  // scale. With neither, the normalizer stays null.
  if (invert) {
    normalizer = GetBoolInverterNormalizer();
  } else if (mute.FindComponent(component::kIsolate) >= 0) {
    normalizer = GetIsolateNormalizer();
  }
  existing->SetOnText(muteText);
  existing->SetOffText(ChannelLabel(channel));
  SingleAddressSubscriber& proxy = existing->GetProxy();
  proxy.SetNormalizer(normalizer);
  proxy.SetBaseAddress(mute);
  proxy.SetOffsetAddress(0, muteOffset);
  // A new policy is handed over only once its texts, normalizer and addresses are set; a reused
  // one is already in place.
  if (made) button->SetLinePolicy(1, TKLCDButtonLinePolicyRef(made.GetItem()));
  button->SetBaseAddress(mute);
  button->SetOffsetAddress(0, muteOffset);
  if (customLEDs) {
    button->SetOffColour(unlitLED);
    button->SetOnColour(litLED);
    button->SetNormalizer(normalizer);
  } else {
    button->SetOnColour(0x33);
    // The unlit colour depends on the first component of the channel address, not on that of the
    // mute point.
    button->SetOffColour(channel.GetComponent(0) == component::kVGroup ? 0xFF : 0xCC);
    button->SetNormalizer(ControlPointValueNormalizerRef());
  }
  button->RequestUpdate(TKControl::kMainBit);
}

}  // namespace msgkit
