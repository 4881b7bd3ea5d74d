// OSCUserMappings.cpp — the frame's OSC mappings: address texts, normalizers, registration, removal, mapped methods, buttons.
#include "ravozo/OSCUserMappings.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexRangeSet.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "osc/OSCArguments.h"
#include "osc/OSCStrings.h"
#include "ravozo/SysexZeb9MixerSession.h"
#include "util/ComparisonControlPointValueNormalizer.h"
#include "util/DisplayNormalizerForCategory.h"
#include "util/InverseControlPointValueNormalizer.h"
#include "util/MultiStageControlPointValueNormalizer.h"
#include "util/ValueNormalizerFactory.h"

#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// Size of the argument area that Write() fills on its stack. A value that cannot be added to it
// ends the message there, and the arguments gathered before it still go out.
constexpr uint32_t kUserMethodArgumentBytes = 1024;
constexpr uint32_t kCueUpdateCode = MakeTypeCode("CueU");

// The callbacks alive now: a message matched before its callback went finds it gone.
Hashtable<const void*, bool>& LiveCallbacks() {
  // One table for the whole process, built on first use. It is keyed by the bare pointer, so
  // asking whether a callback is alive does not touch the callback itself.
  static Hashtable<const void*, bool> table;
  return table;
}

// The first decimal number at or after `from` (other characters than digits and '-'
// skipped); 0 when there is none.
long FirstNumberFrom(const char* from) {
  while (*from != '\0' && (*from < '0' || *from > '9') && *from != '-') ++from;
  // The skip also stops at a '-' that has no digit after it, and strtol then yields 0: "p2*8"
  // gives 2, "-b3" gives 0.
  return strtol(from, nullptr, 10);
}

// A token names a component kind when every range it reads as starts below 0.
bool IsNameToken(const String& token) {
  // The wildcard counts as an index, so it takes up an index place when ParsePagedAddressSpec
  // counts tokens.
  if (token == "*") return false;
  IndexRangeSet ranges;
  if (ranges.SetFromString(token, true) != 0 || ranges.GetNumRanges() == 0) return false;
  // Starts at the lowest int16 value so that the first range replaces it. One range starting at 0
  // or above is enough to make the whole token an index, even when other ranges in it start below
  // 0.
  int32_t largest = -32768;
  for (uint32_t i = 0; i < ranges.GetNumRanges(); ++i) {
    if (ranges.GetRanges()[i].GetFirst() > largest) largest = ranges.GetRanges()[i].GetFirst();
  }
  return largest < 0;
}

// Reads into locals first, so a text that cannot be read, or that has no components, leaves `out`
// as it was.
int32_t ReadNamesFirst(const String& text, PagedAddressSet& out) {
  IndexedBlockAddressSet read;
  IndexedBlockAddressSet ordered;
  if (read.SetFromString(text, true) != 0 || read.GetNumComponents() == 0) return -1;
  if (read.GetNamesFirst(ordered) != 0) return -1;
  // Assigns the base part alone: the page group and offsets that ParsePagedAddressSpec has already
  // stored in `out` must survive this.
  static_cast<IndexedBlockAddressSet&>(out) = ordered;
  return 0;
}

// Moves every component `count` places toward the back; zeros enter at the front.
ControlPointAddress ShiftBack(const ControlPointAddress& address, uint32_t count) {
  ControlPointAddress out;
  for (uint32_t i = 0; i + count < ControlPointAddress::kNumComponents; ++i) out[i + count] = address[i];
  return out;
}

// Moves every component one place toward the front and drops the first: an offset held at
// component 3 lands at 2. RegisterUserCommand uses it to fit a control's page offsets to the
// shorter address of a point glue.
ControlPointAddress ShiftFront(const ControlPointAddress& address) {
  ControlPointAddress out;
  for (uint32_t i = 0; i + 1 < ControlPointAddress::kNumComponents; ++i) out[i] = address[i + 1];
  return out;
}

bool ContainsComponent(const ControlPointAddress& address, int16_t component) {
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    if (address[i] == component) return true;
  }
  return false;
}

// The on/off position: true is 1.0, anything else int32 0; above 0.5 reads back as true.
ControlPointValueNormalizerRef OnOffNormalizer() {
  static ControlPointValueNormalizerRef shared = [] {
    // The comparison is strict, so exactly 0.5 reads back as false. It works from position to
    // switch state; the inverse wrapper below turns it round, so that normalizing goes from switch
    // state to position.
    auto* comparison = NewObject<ComparisonControlPointValueNormalizer>(ControlPointValue(0.5f), kCompareGreater);
    if (comparison == nullptr) return ControlPointValueNormalizerRef();
    comparison->SetTrueValue(ControlPointValue(1.0f));
    comparison->SetFalseValue(ControlPointValue(int32_t(0)));
    const ControlPointValueNormalizerRef inner(comparison);
    return ControlPointValueNormalizerRef(NewObject<InverseControlPointValueNormalizer>(inner));
  }();
  return shared;
}

// The normalizer of an address's category and its kind (1 on/off, 2 ranged, 3 category 1).
ControlPointValueNormalizerRef GetOSCNormalizerForAddress(const ControlPointAddress& address, int32_t& kind) {
  int32_t category = -1;
  // An address without a category counts as ranged but gets no normalizer. The caller must
  // therefore cope with a null result for every kind, not just for category 1.
  if (ClassifyControlPointAddress(address, &category) < 0 || category < 0) {
    kind = 2;
    return {};
  }
  // Kind 3 keeps this category apart from the ranged ones: CreateRangeCommand drops a control
  // range of "0:1" for kind 2 alone, so here the same range still builds a linear normalizer.
  if (category == 1) {
    kind = 3;
    return {};
  }
  if (category == 3 || category == 31) {
    kind = 1;
    return OnOffNormalizer();
  }
  kind = 2;
  if (category == 15) return GetCategory15Normalizer(ContainsComponent(address, component::kPositionPercent));
  return GetValueNormalizerForCategory(category);
}

// Reads one end of a range text. With an address, the text is first tried as the display form of
// that address's category, so a client can write the limit as it is shown; if that yields nothing,
// the text is read plainly as `valueType`. The caller takes an unset result as a missing limit.
ControlPointValue ParseRangeValue(const String& text, uint8_t valueType, const ControlPointAddress* address) {
  if (address != nullptr) {
    int32_t category = -1;
    if (ClassifyControlPointAddress(*address, &category) >= 0 && category > 0) {
      // Category 13 has its limits read through the display normalizer of category 14.
      if (category == 13) category = 14;
      const ControlPointValueNormalizerRef display = GetDisplayNormalizerForCategory(category, 0, false);
      if (display) {
        const ControlPointValue value = display->Denormalize(ControlPointValue(text));
        if (value.GetType() != kValueTypeUnset) return value;
      }
    }
  }
  ControlPointValue value;
  value.SetFromString(text, valueType);
  return value;
}

// Maps lo..hi onto 0..1, and lo may be the larger one, which reverses the direction. Null means
// that memory ran out; the callers turn that into a failed mapping instead of going on without the
// range.
ControlPointValueNormalizerRef LinearNormalizer(const ControlPointValue& lo, const ControlPointValue& hi) {
  ControlPointValueNormalizerRef out(NewObject<LinearFloatControlPointValueNormalizer>(lo, hi, 0.0f, 1.0f));
  if (!out) MSGKIT_WARN_OUT_OF_MEMORY;
  return out;
}

// `normalizer` followed by lo..hi to 0..1.
ControlPointValueNormalizerRef AddRangeStage(const ControlPointValueNormalizerRef& normalizer,
                                             const ControlPointValue& lo, const ControlPointValue& hi) {
  // The order of the stages matters: the second one works on the output of the first. With a range
  // of 0.2 to 0.6, a first-stage result of 0.3 becomes (0.3 - 0.2) / 0.4 = 0.25.
  auto* stages = NewObject<MultiStageControlPointValueNormalizer>();
  // The reference takes hold before anything can fail, so the early return below frees the stages.
  const ControlPointValueNormalizerRef out(stages);
  const ControlPointValueNormalizerRef linear = LinearNormalizer(lo, hi);
  if (stages == nullptr || !linear || stages->AddStage(normalizer) != 0 || stages->AddStage(linear) != 0) {
    if (stages == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
    return {};
  }
  return out;
}

// True for the range that would change nothing on a position. The upper limit must be a float: a 1
// read as int32 is not the default, and its linear normalizer is still built.
bool IsDefaultUnitRange(const ControlPointValue& lo, const ControlPointValue& hi) {
  return lo == ControlPointValue(0.0f) && hi.GetType() == kValueTypeFloat && hi.GetFloat() == 1.0f;
}

// Splits "name:position"; a position that is no number (or none) is 0, a negative one
// stays negative so the caller can refuse it.
void SplitNameAndPosition(const String& text, String& name, int64_t& position) {
  // "fader:3" gives "fader" and 3, plain "fader" gives position 0, and "fader:-1" gives -1, which
  // is refused when the mapping is registered.
  const int32_t colon = text.IndexOfChar(':');
  if (colon < 0) {
    name = text;
    position = 0;
    return;
  }
  name = text.GetRange(0, uint32_t(colon));
  position = strtoll(text.Cstr() + colon + 1, nullptr, 10);
}

}  // namespace

// ---- Address texts ----

int32_t ParsePagedAddressSpec(const String& text, PagedAddressSet& out) {
  // Reset first, because a text without a page part returns early and must not keep the group or
  // offsets of an earlier use of `out`. A page group of -1 means not paged.
  out.pageGroup = -1;
  out.offsets[0] = ControlPointAddress();
  out.offsets[1] = ControlPointAddress();
  // The search begins at the second character, so a leading '+' alone does not make a text paged.
  // Without a '+' the token pass is skipped and the text is read as it stands.
  const char* plus = text.Length() > 1 ? strchr(text.Cstr() + 1, '+') : nullptr;
  if (plus == nullptr) return ReadNamesFirst(text, out);

  // Collects the tokens with their page parts cut off, since the address reader is given the plain
  // address only. The page parts are turned into offsets along the way.
  String joined;
  uint32_t indexToken = 0;
  bool paged = false;
  const char* cursor = text.Cstr();
  while (*cursor != '\0') {
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
    if (*cursor == '\0') break;
    const char* end = cursor;
    while (*end != '\0' && *end != ' ' && *end != '\t') ++end;
    String token(cursor, uint32_t(end - cursor));
    cursor = end;
    const int32_t plusAt = token.IndexOfChar('+');
    const String cut = plusAt >= 0 ? token.GetRange(0, uint32_t(plusAt)) : token;
    // Name tokens are not counted, and a page part on one is dropped. `indexToken` is thus the
    // place among the index tokens, which the shift at the end turns into a component number.
    if (!IsNameToken(cut)) {
      const char* t = token.Cstr();
      // The 'p' is looked for from the '+' onward, so a letter in the address part cannot be taken
      // for a page mark.
      const char* p = plusAt >= 0 ? strchr(t + plusAt, 'p') : nullptr;
      if (p != nullptr) {
        long group = FirstNumberFrom(p + 1);
        // Groups are written from 1 and stored from 0, so the cap of 128 makes 127 the highest
        // stored group.
        if (group > 128) group = 128;
        const char* star = strchr(t, '*');
        long multiplier = 1;
        // For "1+p2*8" the star follows the plus, so the multiplier is the 8 behind it; the
        // address part is "1" and the stored group is 1. A star ahead of the plus takes the first
        // number of the token instead, and without a star the multiplier is 1.
        if (star != nullptr) multiplier = star < t + plusAt ? FirstNumberFrom(t) : FirstNumberFrom(star + 1);
        // Group 0, a negative group or a multiplier of 0 leaves the token unpaged, but its address
        // part is still used.
        if (group - 1 >= 0 && multiplier != 0 && indexToken < ControlPointAddress::kNumComponents) {
          out.pageGroup = int32_t(group - 1);
          paged = true;
          // A 'b' anywhere after the 'p' selects the second offset of the group: "1+p2b*8" fills
          // slot 1, "1+p2*8" slot 0. Tokens of one text may fill both.
          ControlPointAddress& offset = out.offsets[strchr(p, 'b') != nullptr ? 1 : 0];
          offset[indexToken] = int16_t(offset[indexToken] + multiplier);
        }
      }
      ++indexToken;
    }
    if (joined.Length() > 0) (void)joined.AppendChars(" ");
    (void)joined.AppendChars(cut.Cstr());
  }
  if (ReadNamesFirst(joined, out) != 0) return -1;
  if (paged) {
    // The names now lead the address, so its leading negative components tell how many places the
    // offsets have to move. With two names, an offset noted for the second index token (place 1)
    // belongs to component 3.
    const ControlPointAddress first = out.GetFirstAddress();
    uint32_t names = 0;
    while (names < ControlPointAddress::kNumComponents && first[names] < 0) ++names;
    out.offsets[0] = ShiftBack(out.offsets[0], names);
    out.offsets[1] = ShiftBack(out.offsets[1], names);
  }
  return 0;
}

// Returns the bridge directions of a "quil…:" prefix, or 0 for a text without one, which the
// callers then read as a method name. The colon is part of each test, so "quilinout:" cannot match
// as "quilin:".
uint32_t ParseMappedAddressPrefix(const String& text, PagedAddressSet& out) {
  uint32_t directions = 0;
  if (text.StartsWith("quilinout:")) {
    directions = kBridgeIn | kBridgeOut;
  } else if (text.StartsWith("quilin:")) {
    directions = kBridgeIn;
  } else if (text.StartsWith("quilout:")) {
    directions = kBridgeOut;
  } else {
    return 0;
  }
  const String rest = text.Substring(uint32_t(text.IndexOfChar(':') + 1)).TrimmedCopy();
  // The directions are returned even when the address cannot be read. The empty set then makes the
  // callers find nothing to map or remove, instead of taking the text for a method name.
  if (ParsePagedAddressSpec(rest, out) != 0) out.Clear();
  return directions;
}

// ---- Mapping ----

struct OSCUDPSession::UserCommandTarget {
  // The arguments of one RegisterUserCommand call. The pointers are borrowed from the caller's
  // locals and are good for the length of that call only.
  uint32_t address = 0;
  uint16_t port = 0;
  const String* name = nullptr;  // null: a mapped address
  uint32_t directions = 0;
  const ControlPointAddress* mapped = nullptr;
  int64_t position = 0;
  const ControlPointAddress* glueAddress = nullptr;
  bool pointY = false;
  const PagedAddressSet* m = nullptr;
  const PagedAddressSet* c = nullptr;
};

int32_t OSCUDPSession::MapRangeControl(uint32_t address, uint16_t port, const String& oscText,
                                       const String& controlText, const String& oscRange, int32_t outputWindow,
                                       uint8_t outputRate, const String& controlRange, int32_t inputWindow,
                                       uint8_t inputRate, uint8_t valueType) {
  PagedAddressSet c;
  if (ParsePagedAddressSpec(controlText, c) != 0) return -1;
  PagedAddressSet m;
  const uint32_t directions = ParseMappedAddressPrefix(oscText, m);
  AddressIteratorRef cIterator;
  if (c.GetIterator(cIterator) != 0) return -1;
  if (directions != 0) {
    // Mapped addresses and control points are paired by their order in the two sets, and the
    // larger set decides how many rounds there are.
    const uint32_t count = m.GetSize() > c.GetSize() ? m.GetSize() : c.GetSize();
    AddressIteratorRef mIterator;
    // With a count of 0 the loop does not run, so the missing iterator is not touched.
    if (count > 0 && m.GetIterator(mIterator) != 0) return -1;
    for (uint32_t i = 0; i < count; ++i) {
      const ControlPointAddress* mapped = mIterator->GetNextAddress();
      const ControlPointAddress* control = cIterator->GetNextAddress();
      // Running out on either side ends the whole call with -1. The pairs made in earlier rounds
      // stay mapped.
      if (mapped == nullptr || control == nullptr) {
        (void)WriteLogLine(kLogError,
                           "MapRangeControl:  Error, no address for mapping cpa_ibas=[%s] quil_ibas=[%s] aa=[%s] "
                           "bb=[%s]\n",
                           c.ToString(false, true).Cstr(), m.ToString(false, true).Cstr(),
                           control != nullptr ? control->ToString(true).Cstr() : "",
                           mapped != nullptr ? mapped->ToString(true).Cstr() : "");
        return -1;
      }
      const ControlPointAddress mappedCopy = *mapped;
      // A direction the prefix does not name gets a window of 0: "quilin:" passes 0 for output,
      // "quilout:" passes 0 for input.
      if (CreateRangeCommand(address, port, nullptr, directions, &mappedCopy, 0, *control, oscRange,
                             (directions & kBridgeOut) != 0 ? outputWindow : 0, outputRate, controlRange,
                             (directions & kBridgeIn) != 0 ? inputWindow : 0, inputRate, valueType, &m, c) != 0) {
        (void)WriteLogLine(kLogError, "MapRangeControl:  Error, aux function failed to map CPA %s to %s\n",
                           control->ToString(true).Cstr(), mappedCopy.ToString(true).Cstr());
        return -1;
      }
    }
    return 0;
  }
  String name;
  int64_t position = 0;
  // Successive control points take successive arguments: "fader:3" with two control points fills
  // arguments 3 and 4 of "fader".
  SplitNameAndPosition(oscText, name, position);
  for (const ControlPointAddress* control = cIterator->GetNextAddress(); control != nullptr;
       control = cIterator->GetNextAddress(), ++position) {
    // The position only grows, so once it is past the last argument no later control point can fit
    // and the loop ends. A negative start is refused in the first round. Control points mapped
    // before that stay.
    if (position < 0 || position >= int64_t(kMaxArgumentPositions)) {
      (void)WriteLogLine(kLogError, "MapRangeControl:  argument position %lld of [%s] is outside 0-%u; not mapped\n",
                         static_cast<long long>(position), EscapeLogText(name).Cstr(),
                         unsigned{kMaxArgumentPositions - 1});
      break;
    }
    if (CreateRangeCommand(address, port, &name, 0, nullptr, uint32_t(position), *control, oscRange, outputWindow,
                           outputRate, controlRange, inputWindow, inputRate, valueType, nullptr, c) != 0) {
      (void)WriteLogLine(kLogError, "MapRangeControl:  Error, aux function failed to map OSC %s to %s\n",
                         EscapeLogText(name).Cstr(), control->ToString(true).Cstr());
      break;
    }
  }
  return 0;
}

// Builds the two normalizers of a range command, one for the client's range and one for the
// control point's, subscribes the command and registers it. Control points of category 13 also get
// the address of a point glue, which joins the commands of one point. String mappings use neither
// normalizers nor glue.
int32_t OSCUDPSession::CreateRangeCommand(uint32_t address, uint16_t port, const String* name, uint32_t directions,
                                          const ControlPointAddress* mapped, uint32_t position,
                                          const ControlPointAddress& control, const String& oscRange,
                                          int32_t outputWindow, uint8_t outputRate, const String& controlRange,
                                          int32_t inputWindow, uint8_t inputRate, uint8_t valueType,
                                          const PagedAddressSet* m, const PagedAddressSet& c) {
  ControlPointValueNormalizerRef oscNormalizer;
  ControlPointValueNormalizerRef controlNormalizer;
  bool point = false;
  bool pointY = false;
  ControlPointAddress glueAddress;
  if (valueType != kValueTypeString) {
    // OSC side: the client's range onto a position.
    ControlPointValue lo;
    ControlPointValue hi;
    const int32_t colon = oscRange.IndexOfChar(':');
    if (colon >= 0) {
      // For a named method `mapped` is null, so the limits are read plainly as `valueType`. For a
      // mapped address they may be given in the display form of its category.
      lo = ParseRangeValue(oscRange.GetRange(0, uint32_t(colon)), valueType, mapped);
      hi = ParseRangeValue(oscRange.Substring(uint32_t(colon) + 1), valueType, mapped);
    }
    if (mapped != nullptr) {
      int32_t kind = 0;
      oscNormalizer = GetOSCNormalizerForAddress(*mapped, kind);
      // On a mapped address the client's range needs both limits and a category normalizer to
      // build on; otherwise it is left out.
      if (oscNormalizer && lo.GetType() != kValueTypeUnset && hi.GetType() != kValueTypeUnset) {
        oscNormalizer = AddRangeStage(oscNormalizer, lo, hi);
        if (!oscNormalizer) return -1;
      }
    } else {
      // One missing limit discards both, and the range becomes 0 to 1.
      if (lo.GetType() == kValueTypeUnset || hi.GetType() == kValueTypeUnset) {
        lo = ControlPointValue(0.0f);
        hi = ControlPointValue(1.0f);
      }
      // A float already within 0 to 1 needs no conversion, so the normalizer stays null. Other
      // value types keep a linear one even for 0 to 1.
      if (!(valueType == kValueTypeFloat && IsDefaultUnitRange(lo, hi))) {
        oscNormalizer = LinearNormalizer(lo, hi);
        if (!oscNormalizer) return -1;
      }
    }
    // Control side.
    int32_t category = -1;
    int32_t kind = 0;
    // A point coordinate gets no category normalizer, and `kind` stays 0. A given range of "0:1"
    // is therefore taken literally for it, not dropped as the default.
    if (ClassifyControlPointAddress(control, &category) >= 0 && category == 13) {
      point = true;
      pointY = ContainsComponent(control, component::kY);
    } else {
      controlNormalizer = GetOSCNormalizerForAddress(control, kind);
    }
    const int32_t colon2 = controlRange.IndexOfChar(':');
    if (colon2 >= 0) {
      const ControlPointValue lo2 = ParseRangeValue(controlRange.GetRange(0, uint32_t(colon2)), valueType, &control);
      const ControlPointValue hi2 = ParseRangeValue(controlRange.Substring(uint32_t(colon2) + 1), valueType, &control);
      // For a ranged control "0:1" is the full range already, so a second stage would add nothing.
      if (!(kind == 2 && IsDefaultUnitRange(lo2, hi2))) {
        controlNormalizer = controlNormalizer ? AddRangeStage(controlNormalizer, lo2, hi2) : LinearNormalizer(lo2, hi2);
        if (!controlNormalizer) return -1;
      }
    }
    if (point) {
      if (!controlNormalizer) {
        // Without a range a coordinate spans -1000 to 1000, with y turned round. An x of 500
        // becomes 0.75; a y of 500 becomes (500 - 1000) / -2000 = 0.25.
        const float s = pointY ? -1.0f : 1.0f;
        controlNormalizer = LinearNormalizer(ControlPointValue(s * -1000.0f), ControlPointValue(s * 1000.0f));
        if (!controlNormalizer) return -1;
      }
      // Component 2 is left out, so two control points that differ only there give the same
      // address and meet in one glue. The flag is copied separately, as the constructor is given
      // the components alone.
      glueAddress = ControlPointAddress(control[0], control[1], control[3]);
      glueAddress.SetFlag(control.GetFlag());
    }
  }
  auto* command = NewObject<RangeOSCUserCommand>(c.pageGroup, IControlPointValueSubscriber::GetGateway(), control,
                                                 oscNormalizer, outputWindow, outputRate, controlNormalizer,
                                                 inputWindow, inputRate, runClock_);
  if (command == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  // Holds the command from here on, so the returns below free it if subscribing fails.
  const Ref<OSCUserCommand> ref(command);
  if (c.pageGroup >= 0) {
    command->SetOffsetAddress(0, c.offsets[0]);
    command->SetOffsetAddress(1, c.offsets[1]);
  }
  // Subscribes before registering, so a command that cannot follow its control point does not
  // reach the client's method table.
  if (command->Subscribe() != 0) return -1;
  (void)AdoptChild(command);
  UserCommandTarget target;
  target.address = address;
  target.port = port;
  target.name = name;
  target.directions = directions;
  target.mapped = mapped;
  target.position = position;
  // Points at a local of this function, which is enough because registration reads it during the
  // call.
  target.glueAddress = point ? &glueAddress : nullptr;
  target.pointY = pointY;
  target.m = m;
  target.c = &c;
  (void)RegisterUserCommand(target, ref);  // refusals are logged there
  return 0;
}

uint32_t OSCUDPSession::CountMappedClients() const {
  uint32_t count = 0;
  for (const auto* entry = clients_.GetFirstEntry(); entry != nullptr; entry = entry->GetNextEntry()) {
    // Subscribers share the table with mapped clients; bit 31 of the port word tells them apart
    // and keeps them out of this count.
    if ((entry->GetKey().portWord & kQuilClientKeyBit) == 0) ++count;
  }
  return count;
}

// A pure lookup: nothing is created, and a null client passes through the cast as null.
OSCUDPSession::MappedUDPClient* OSCUDPSession::FindMappedClient(uint32_t address, uint16_t port) {
  return dynamic_cast<MappedUDPClient*>(GetOrCreateClient(address, port, false, false));
}

// Takes a command out of its point glue and drops the glue once it has no commands left. Commands
// of other types, commands without a glue and null are accepted and ignored.
void OSCUDPSession::RemoveFromGlue(OSCUserCommand* command) {
  auto* range = dynamic_cast<RangeOSCUserCommand*>(command);
  if (range == nullptr || range->glue == nullptr) return;
  OSCPointGlue* glue = range->glue;
  (void)glue->RemoveCommand(range);
  if (!glue->IsEmpty()) return;
  // The command knows its glue but not the glue's key, so the table is searched by pointer. The
  // key is copied before the removal, which destroys the entry it is read from, and the walk ends
  // there.
  for (auto* e = glues_.GetFirstEntry(); e != nullptr; e = e->GetNextEntry()) {
    if (e->GetValue().GetItem() == glue) {
      const ControlPointAddress key = e->GetKey();
      (void)glues_.RemoveEntry(key);
      break;
    }
  }
}

// Puts a command at one argument position of a client's method, or clears that position when
// `command` is null. Three tables are kept in step: the session's callbacks by method name, the
// client's own methods, and the point glues. Clients, callbacks and glues left without use are
// removed on the way.
int32_t OSCUDPSession::RegisterUserCommand(const UserCommandTarget& target, const Ref<OSCUserCommand>& command) {
  String generatedName;
  const String* name = target.name;
  if (command && name != nullptr) {
    UserCommandTarget removal = target;
    // Clears the position first by calling itself without a command, which goes no deeper than one
    // level. This detaches the old command from its glue. Built-in names and positions out of
    // range are refused in that inner call already.
    if (RegisterUserCommand(removal, Ref<OSCUserCommand>()) != 0) return -1;
  }
  if (name == nullptr) {
    // A mapped address has a generated name the caller does not know, so it cannot be cleared this
    // way; RemoveMapping finds the name first and then removes by it.
    if (!command || target.mapped == nullptr) return 0;
    // Mapped addresses live in the same tables as methods, under names made from a counter:
    // "_!!0", "_!!1" and so on. The counter is not wound back on removal, so a name is not handed
    // out again while an older mapping may hold it.
    char text[32];
    (void)snprintf(text, sizeof(text), "_!!%lu", static_cast<unsigned long>(localMethodCounter_++));
    generatedName = text;
    name = &generatedName;
    const int32_t group = target.m != nullptr ? target.m->pageGroup : -1;
    auto* bridge = NewObject<OSCLocalAddressBridge>(group, target.directions, command.GetItem(), *target.mapped,
                                                    IControlPointValueSubscriber::GetGateway());
    if (bridge == nullptr) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    // The command holds the bridge, so RemoveMapping can later find the mapped address through the
    // command.
    command->bridge.SetItem(bridge);
    if (group >= 0) {
      bridge->SetOffsetAddress(0, target.m->offsets[0]);
      bridge->SetOffsetAddress(1, target.m->offsets[1]);
    }
  }
  (void)BuildOSCMethodTable(this);  // the built-in names must be known before a name is taken
  // The check also covers removals, so a mapping text cannot touch the callback of a built-in
  // method.
  if (IsBuiltInMethodName(name->Cstr())) {
    (void)WriteLogLine(kLogError,
                       "OSC Method name [%s] is hard-coded and can't be overridden by user-level OSC methods!\n",
                       EscapeLogText(*name).Cstr());
    return -1;
  }
  if (target.position < 0 || target.position >= int64_t(kMaxArgumentPositions)) {
    (void)WriteLogLine(kLogError, "OSC method [%s]:  argument position %lld is outside 0-%u; not mapped\n",
                       EscapeLogText(*name).Cstr(), static_cast<long long>(target.position),
                       unsigned{kMaxArgumentPositions - 1});
    return -1;
  }
  const auto position = uint32_t(target.position);
  // A client is made for a new command only. Removing from a client that does not exist ends just
  // below as a success.
  auto* client = dynamic_cast<MappedUDPClient*>(GetOrCreateClient(target.address, target.port, bool(command), false));
  if (client == nullptr) return 0;
  // The limit counts method names, not arguments: a client at its limit can still get further
  // positions on a method it already has.
  if (command && !client->GetMethods().ContainsKey(*name) &&
      client->GetMethods().GetNumItems() >= maxMethodsPerClient_) {
    (void)WriteLogLine(kLogError, "OSC method [%s] for %s:%u refused: the client has %u mapped methods already\n",
                       EscapeLogText(*name).Cstr(), FormatIPAddressString(target.address).Cstr(), unsigned{target.port},
                       unsigned{maxMethodsPerClient_});
    // The client has no methods here only when the limit is 0; it may have been made for this very
    // call, so it is not left behind empty.
    if (!client->HasPendingOutput() && client->GetMethods().IsEmpty()) {
      (void)clients_.RemoveEntry(UDPClientKey{target.address, target.port});
    }
    return -1;
  }
  Ref<OSCMethodCallback>* callback = methods_.GetValuePointer(*name);
  if (command) {
    // One callback serves all clients that map the same name, so it is made for the first of them
    // and then gains an argument bit per client and position.
    if (callback == nullptr) {
      Ref<OSCMethodCallback> made(NewObject<OSCMethodCallback>(*this, *name));
      if (made && methods_.PutValue(*name, made) == 0) callback = methods_.GetValuePointer(*name);
    }
    if (callback == nullptr || !(*callback)->IsRegistered() ||
        (*callback)->AddClientArgument(client, position) != 0) {
      (void)methods_.RemoveEntry(*name);
      callback = nullptr;
      MSGKIT_WARN_OUT_OF_MEMORY;
    }
    if (target.glueAddress != nullptr) {
      auto* range = dynamic_cast<RangeOSCUserCommand*>(command.GetItem());
      Ref<OSCPointGlue>* glue = glues_.GetValuePointer(*target.glueAddress);
      // Past the limit the glue alone is refused: the command itself is still registered below,
      // without one.
      if (glue == nullptr && glues_.GetNumItems() >= maxGlues_) {
        (void)WriteLogLine(kLogError, "OSC point glue for [%s] refused: %u glues already\n",
                           target.glueAddress->ToString(true).Cstr(), unsigned{maxGlues_});
      } else if (glue == nullptr) {
        // The page group and offsets come from the command that first needs the glue; later
        // commands of the same point join it as it is.
        const int32_t group = target.c != nullptr ? target.c->pageGroup : -1;
        Ref<OSCPointGlue> made(NewObject<OSCPointGlue>(*this, group, IControlPointValueSubscriber::GetGateway(),
                                                       *target.glueAddress));
        if (made && glues_.PutValue(*target.glueAddress, made) == 0) {
          glue = glues_.GetValuePointer(*target.glueAddress);
          if (group >= 0) {
            // The glue address lacks component 2 of the control address, so the offsets move
            // forward with the components behind it: 8 at component 3 becomes 8 at component 2.
            made->SetOffsetAddress(0, ShiftFront(target.c->offsets[0]));
            made->SetOffsetAddress(1, ShiftFront(target.c->offsets[1]));
          }
          (void)made->Subscribe();  // a refused page group leaves the glue suppressed
        }
      }
      if (glue != nullptr && range != nullptr) {
        (*glue)->AddCommand(target.pointY, range);
      } else if (glue == nullptr && glues_.GetNumItems() < maxGlues_) {
        MSGKIT_WARN_OUT_OF_MEMORY;
      }
    }
  } else if (callback != nullptr) {
    (void)(*callback)->RemoveClientArgument(client, position);
  }
  // Runs after the callback has lost its bit for this client, since the client may be dropped
  // right after this and the callback's masks are keyed by its pointer.
  const int32_t result = client->SetUserMethodCommand(*name, position, command, glues_);
  if (client->GetMethods().IsEmpty()) {
    (void)clients_.RemoveEntry(UDPClientKey{target.address, target.port});
  }
  // Looked up again, because the entry may have been removed above. Dropping a callback without
  // clients also takes its name out of the OSC methods.
  if (callback = methods_.GetValuePointer(*name); callback != nullptr && !(*callback)->HasClients()) {
    (void)methods_.RemoveEntry(*name);
  }
  if (result != 0) return -1;
  // The bridge subscribes last, when the command already has its place and its owner.
  if (command && command->bridge) return command->bridge->Subscribe();
  return 0;
}

// Removes one argument of a named method, or every mapped address the text covers. In the second
// case the generated names are looked up and each is removed by a call to this same method.
void OSCUDPSession::RemoveMapping(uint32_t address, uint16_t port, const String& oscText) {
  PagedAddressSet m;
  const uint32_t directions = ParseMappedAddressPrefix(oscText, m);
  if (directions != 0) {
    MappedUDPClient* client = FindMappedClient(address, port);
    if (client == nullptr) return;
    // Names are gathered first, because each removal changes the table being walked.
    Queue<String> names;
    for (auto* e = client->GetMethods().GetFirstEntry(); e != nullptr; e = e->GetNextEntry()) {
      const OSCPerClientUserMethod& method = *e->GetValue();
      for (uint32_t i = 0; i < kMaxArgumentPositions; ++i) {
        const OSCUserCommand* command = method.GetCommand(i);
        // The directions must match exactly: "quilin:" does not remove a mapping made with
        // "quilinout:".
        if (command == nullptr || !command->bridge || command->bridge->GetDirections() != directions) continue;
        if (m.Contains(command->bridge->GetBaseAddress(), false)) {
          (void)names.AppendItem(e->GetKey());
          break;
        }
      }
    }
    // A generated name has neither prefix nor colon, so the call takes it as a method name with
    // position 0, where mapped addresses are kept. It passes address and port instead of the
    // client, which may be gone after the last removal.
    for (uint32_t i = 0; i < names.GetNumItems(); ++i) RemoveMapping(address, port, names[i]);
    return;
  }
  String name;
  int64_t position = 0;
  SplitNameAndPosition(oscText, name, position);
  UserCommandTarget target;
  target.address = address;
  target.port = port;
  target.name = &name;
  target.position = position;
  (void)RegisterUserCommand(target, Ref<OSCUserCommand>());
}

void OSCUDPSession::ClearClientMappings(uint32_t address, uint16_t port) {
  Queue<UDPClientKey> doomed;
  for (auto* e = clients_.GetFirstEntry(); e != nullptr; e = e->GetNextEntry()) {
    const UDPClientKey& key = e->GetKey();
    // Subscribers are left alone here, whatever address and port were asked for.
    if ((key.portWord & kQuilClientKeyBit) != 0) continue;
    if ((address != 0xFFFFFFFFu && key.address != address) || (port != 0 && key.portWord != port)) continue;
    auto* client = dynamic_cast<MappedUDPClient*>(e->GetValue().GetItem());
    if (client == nullptr) continue;
    for (auto* m = client->GetMethods().GetFirstEntry(); m != nullptr; m = m->GetNextEntry()) {
      // Commands leave their glues while the client still holds them. Empty positions give null,
      // which RemoveFromGlue accepts.
      for (uint32_t i = 0; i < kMaxArgumentPositions; ++i) RemoveFromGlue(m->GetValue()->GetCommand(i));
    }
    // Each callback forgets the client before the client is destroyed, as its masks are keyed by
    // the client's pointer. Callbacks left without clients are noted and removed after the walk.
    Queue<String> empty;
    for (auto* c = methods_.GetFirstEntry(); c != nullptr; c = c->GetNextEntry()) {
      c->GetValue()->RemoveClient(client);
      if (!c->GetValue()->HasClients()) (void)empty.AppendItem(c->GetKey());
    }
    for (uint32_t i = 0; i < empty.GetNumItems(); ++i) (void)methods_.RemoveEntry(empty[i]);
    (void)doomed.AppendItem(key);
  }
  // Clients go last, once the walk over the table is finished.
  for (uint32_t i = 0; i < doomed.GetNumItems(); ++i) (void)clients_.RemoveEntry(doomed[i]);
}

void OSCUDPSession::ClearAllMappings() {
  methods_.Clear();
  glues_.Clear();
  // These arguments match every address and port. The callback table is already empty, so the call
  // has no callbacks left to strip and mainly removes the mapped clients.
  ClearClientMappings(0xFFFFFFFFu, 0);
}

void OSCUDPSession::MapButton(uint32_t address, uint16_t port, const String& oscText, uint8_t pressKind,
                              uint8_t pressSelector, uint16_t pressNumber, uint8_t releaseKind,
                              uint8_t releaseSelector, uint16_t releaseNumber, int32_t player) {
  const MapButtonOSCUserCommand::Action press{pressKind, pressSelector, pressNumber};
  const MapButtonOSCUserCommand::Action release{releaseKind, releaseSelector, releaseNumber};
  PagedAddressSet m;
  const uint32_t directions = ParseMappedAddressPrefix(oscText, m);
  UserCommandTarget target;
  target.address = address;
  target.port = port;
  if (directions != 0) {
    AddressIteratorRef iterator;
    if (m.GetSize() == 0 || m.GetIterator(iterator) != 0) return;
    target.directions = directions;
    for (const ControlPointAddress* mapped = iterator->GetNextAddress(); mapped != nullptr;
         mapped = iterator->GetNextAddress()) {
      // Every mapped address gets a button of its own, so pressing one does not change the pressed
      // state of another.
      const Ref<OSCUserCommand> command(NewObject<MapButtonOSCUserCommand>(*this, press, release, player));
      if (!command) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return;
      }
      const ControlPointAddress copy = *mapped;
      target.mapped = &copy;
      (void)RegisterUserCommand(target, command);
    }
    return;
  }
  const Ref<OSCUserCommand> command(NewObject<MapButtonOSCUserCommand>(*this, press, release, player));
  if (!command) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  String name;
  // Writes the position straight into the target; one that is out of range is refused and logged
  // during registration.
  SplitNameAndPosition(oscText, name, target.position);
  target.name = &name;
  (void)RegisterUserCommand(target, command);
}

void OSCUDPSession::ScheduleGlueRefresh() {
  // Several requests before the next pulse collapse into one.
  if (glueRefreshPending_) return;
  glueRefreshPending_ = true;
  MarkPulseTimeStale();
}

int32_t OSCUDPSession::SendToMixerMonitor(const MessageRef& msg) {
  // The cast gives null both without a frame session and for one of another type; either way there
  // is no monitor to reach.
  auto* frame = dynamic_cast<SysexZeb9MixerSession*>(GetFrameSession());
  return frame != nullptr ? frame->ForwardToMixerMonitor(msg) : -1;
}

// ---- Buttons ----

void OSCUDPSession::MapButtonOSCUserCommand::HandleOSCValue(const ControlPointValue& value) {
  // Any value that is not the default counts as pressed, and an action runs on a change of state
  // only. Two such values in a row run the press action once; the next default value runs the
  // release action.
  const bool pressed = !value.IsDefault();
  if (pressed == pressed_) return;
  pressed_ = pressed;
  RunAction(pressed ? press_ : release_);
}

// Kind 1 sets the cue or subcue number on the player through the gateway. Kind 2 tells the monitor
// connection instead, with a key such as "svproj/default/cues/12" for selector 0 and number 12.
// Other kinds do nothing, so a button can be given a press action without a release action.
void OSCUDPSession::MapButtonOSCUserCommand::RunAction(const Action& action) {
  if (action.kind == 1) {
    IControlPointValueUpdateGateway* gateway = session_->IControlPointValueSubscriber::GetGateway();
    if (gateway == nullptr) return;
    const SingleAddressSet address(ControlPointAddress(component::kAutomation, component::kActive,
                                                       action.selector == 0 ? component::kCue : component::kSubcue,
                                                       component::kID, int16_t(player_)));
    const ListValueSet value{ControlPointValue(int32_t(action.number))};
    (void)gateway->SetControlPointValues(address, value, nullptr, 0);
  } else if (action.kind == 2 && action.selector <= 1) {
    MessageRef message = ObtainMessageFromPool(kCueUpdateCode);
    if (!message) return;
    char key[64];
    (void)snprintf(key, sizeof(key), "svproj/default/%s/%lu", action.selector == 0 ? "cues" : "subcues",
                   static_cast<unsigned long>(action.number));
    if (message->AppendString("!SnKy", String(key)) != 0) return;
    (void)session_->SendToMixerMonitor(message);  // no monitor: nothing to tell
  }
}

// ---- The mapped method ----

OSCUDPSession::OSCMethodCallback::OSCMethodCallback(OSCUDPSession& session, const String& name)
    : session_(&session), name_(name) {
  // The object hands itself out as the method's context. `registered_` records whether that
  // worked, so the destructor undoes only what was done.
  registered_ = AddOSCMethod(name.Cstr(), &OSCMethodCallback::OnOSCMessage, "Custom mapped OSC method", this) == 0;
  if (registered_) {
    (void)AcquireOSCMethod(name.Cstr());
    (void)LiveCallbacks().PutValue(this, true);
  }
}

OSCUDPSession::OSCMethodCallback::~OSCMethodCallback() {
  if (!registered_) return;
  (void)LiveCallbacks().RemoveEntry(this);
  (void)ReleaseOSCMethod(name_.Cstr());
}

void OSCUDPSession::OSCMethodCallback::OnOSCMessage(void* context, int32_t argumentsLength, const uint8_t* arguments,
                                                   uint64_t, uint32_t returnWord, uint16_t returnPort) {
  // The context may point at a callback that is already destroyed, so it is looked up before it is
  // cast or read.
  if (!LiveCallbacks().ContainsKey(context)) return;
  auto* self = static_cast<OSCMethodCallback*>(context);
  // The name is shared between clients; the sender's address and port pick whose mapping receives
  // the values. A sender without mappings is ignored.
  MappedUDPClient* client = self->session_->FindMappedClient(returnWord, returnPort);
  if (client != nullptr) client->DispatchToMethod(self->name_, argumentsLength, arguments);
}

// Bit n of a client's mask says that argument n is mapped: arguments 0 and 3 give 9. The 64-bit
// shift requires kMaxArgumentPositions to be no more than 64.
int32_t OSCUDPSession::OSCMethodCallback::AddClientArgument(MappedUDPClient* client, uint32_t position) {
  if (position >= kMaxArgumentPositions) return -1;
  uint64_t* mask = masks_.GetOrPut(client, 0);
  if (mask == nullptr) return -1;
  *mask |= uint64_t{1} << position;
  return 0;
}

int32_t OSCUDPSession::OSCMethodCallback::RemoveClientArgument(MappedUDPClient* client, uint32_t position) {
  uint64_t* mask = masks_.GetValuePointer(client);
  if (mask == nullptr || position >= kMaxArgumentPositions) return -1;
  *mask &= ~(uint64_t{1} << position);
  // A client without arguments leaves the table, so that HasClients() can turn false and the
  // callback be removed. Clearing argument 3 from a mask of 9 leaves 1, and the client stays.
  if (*mask == 0) (void)masks_.RemoveEntry(client);
  return 0;
}

// ---- Per-client methods ----

OSCUDPSession::OSCPerClientUserMethod::OSCPerClientUserMethod(MappedUDPClient& client, const String& name)
    : client_(&client), name_(name), address_(String("/") + name) {
  (void)AcquireOSCMethod(name.Cstr());
}

OSCUDPSession::OSCPerClientUserMethod::~OSCPerClientUserMethod() {
  (void)ReleaseOSCMethod(name_.Cstr());
  for (OSCUserCommandRef& command : arguments_) {
    // A command can outlive the method, for example in the array ParseArguments holds, so its
    // pointer back is cleared before the reference is let go.
    if (command) command->owner = nullptr;
    command.ReleaseItem();
  }
}

void OSCUDPSession::OSCPerClientUserMethod::MarkDirty() {
  // The client is told once per round of output, however many values change; Write() opens the
  // next round.
  if (dirty_) return;
  dirty_ = true;
  client_->MarkMethodDirty(name_);
}

void OSCUDPSession::OSCPerClientUserMethod::ParseArguments(int32_t length, const uint8_t* bytes) {
  OSCUserCommandRef ranges[kMaxArgumentPositions];  // held: a command may change the mappings
  uint32_t numRanges = 0;
  ParseArgumentValues(length, bytes, ranges, numRanges);
  // Two or more values for range commands go out together at the session's pulse.
  OSCUDPSession& session = client_->GetSession();
  // A single range value has nothing to be gathered with, so it is left to its own command.
  if (numRanges >= 2 && session.GathersMessageValues()) session.QueueMessageValues(ranges, numRanges);
}

void OSCUDPSession::OSCPerClientUserMethod::ParseArgumentValues(int32_t length, const uint8_t* bytes,
                                                               OSCUserCommandRef* ranges, uint32_t& numRanges) {
  const auto deliver = [&](uint32_t position, const ControlPointValue& value) {
    // A position without a command still had its bytes consumed by the parser, so the values
    // behind it stay aligned.
    OSCUserCommand* command = GetCommand(position);
    if (command == nullptr) return;
    command->HandleOSCValue(value);
    if (command->AsRangeCommand() != nullptr && numRanges < kMaxArgumentPositions) ranges[numRanges++].SetItem(command);
  };
  // Without a type tag string the values cannot be told apart, so the message is ignored.
  if (length <= 0 || bytes[0] != ',') return;
  const uint8_t* const end = bytes + length;
  const char* error = nullptr;
  const uint8_t* data = DataAfterAlignedString(bytes, end, &error);
  if (data == nullptr) return;
  const uint8_t* tag = bytes + 1;
  // One tag is one position, whether or not it carries data. In ",fTi" the float is argument 0 and
  // takes bytes 0 to 3, T is argument 1 and takes none, and the int is argument 2 at bytes 4 to 7.
  for (uint32_t i = 0; tag < end && *tag != 0; ++tag, ++i) {
    ControlPointValue value;
    const auto remaining = size_t(end - data);
    switch (*tag) {
      case 'T':
        value.SetBool(true);
        break;
      case 'F':
        value.SetBool(false);
        break;
      // A nil is delivered as an unset value, so the command at this position still hears of it.
      case 'N':
        break;
      case 'f': {
        // Data that ends early stops the parsing here; values already delivered stay in effect.
        if (remaining < 4) return;
        const uint32_t bits = ReadOSCInt32(data);
        float f = 0.0f;
        // Copies the bits, since a plain conversion would turn the integer's number into a float
        // instead.
        memcpy(&f, &bits, 4);
        value.SetFloat(f);
        data += 4;
        break;
      }
      case 'i':
        if (remaining < 4) return;
        value.SetInt32(int32_t(ReadOSCInt32(data)));
        data += 4;
        break;
      case 'h':
      case 't':
        if (remaining < 8) return;
        value.SetInt64(int64_t(ReadOSCInt64(data)));
        data += 8;
        break;
      case 'P': {
        if (remaining < 8) return;
        const uint32_t xb = ReadOSCInt32(data);
        const uint32_t yb = ReadOSCInt32(data + 4);
        float x = 0.0f;
        float y = 0.0f;
        memcpy(&x, &xb, 4);
        memcpy(&y, &yb, 4);
        value.SetPoint(Point(x, y));
        data += 8;
        break;
      }
      case 's': {
        // The search is bounded by the data left, so a text without its closing zero ends at the
        // end of the message.
        const void* zero = memchr(data, 0, remaining);
        const size_t textLength = zero != nullptr ? size_t(static_cast<const uint8_t*>(zero) - data) : remaining;
        value.SetString(String(reinterpret_cast<const char*>(data), uint32_t(textLength)));
        // The closing zero is counted and the sum rounded up to 4: lengths 0 and 3 take 4 bytes,
        // length 4 takes 8.
        const size_t padded = (textLength + 4) & ~size_t{3};
        // Delivered before the size check, so a last string without its zero or full padding still
        // reaches its command. The `continue` then passes over the common delivery below the
        // switch.
        deliver(i, value);
        if (padded > remaining) return;  // the data ends inside this string
        data += padded;
        continue;
      }
      // The size of an unknown argument is not known, so nothing behind it could be found. The
      // arguments before it have been delivered.
      default:
        (void)WriteLogLine(kLogError, "Error, Unknown OSC argument type [%c] for method [%s]!\n", char(*tag),
                           EscapeLogText(name_).Cstr());
        return;
    }
    deliver(i, value);
  }
}

void OSCUDPSession::OSCPerClientUserMethod::Write() {
  if (!dirty_) return;
  // Cleared before the values are read, so a change that arrives meanwhile marks the method again
  // for another round.
  dirty_ = false;
  String tags(",");
  uint8_t area[kUserMethodArgumentBytes];
  uint8_t* cursor = area;
  // The number of argument places already written, so the gap up to the next value can be filled.
  uint32_t next = 0;
  for (uint32_t i = 0; i < kMaxArgumentPositions; ++i) {
    if ((mask_ & (uint64_t{1} << i)) == 0) continue;
    // A set mask bit means the position holds a command, which SetCommand keeps true, so no null
    // check is needed.
    OSCUserCommand* command = arguments_[i].GetItem();
    const ControlPointValue value = command->GetOSCValue();
    // A command without a value yet leaves a gap, which is filled only if a later argument
    // follows.
    if (value.GetType() == kValueTypeUnset) continue;
    // A mapped address has its value written by the bridge and adds nothing to the OSC message.
    if (command->bridge) {
      command->bridge->WriteValue(value);
      continue;
    }
    // Floats at arguments 0 and 3 give ",fNNf"; the N tags carry no data. The copy lets a value
    // that cannot be added take its fill tags back, so the tags match the values gathered so far.
    const String before = tags;
    for (uint32_t n = next; n < i; ++n) (void)tags.AppendChars("N");  // nil where nothing is mapped
    if (AppendValueArgument(cursor, area + sizeof(area), tags, value) != 0) {
      tags = before;
      (void)WriteLogLine(kLogError, "Error adding UserMethod value [%s] to OSC buffer!\n", value.ToString().Cstr());
      next = i;
      break;
    }
    next = i + 1;
  }
  // Nothing was gathered: every value was unset or bridged, or the first one failed.
  if (next == 0 || tags.Length() <= 1) return;
  if (client_->GetSession().AddOSCMessageToBundle(address_.Cstr(), tags.Cstr(), area, uint32_t(cursor - area),
                                                  client_->GetAddress(), client_->GetPort()) != 0) {
    (void)WriteLogLine(kLogError, "OSCPerClientUserMethod::Write():  AddOSCMessageToBundle() Failed for method [%s]\n",
                       EscapeLogText(address_).Cstr());
  }
}

int32_t OSCUDPSession::OSCPerClientUserMethod::SetCommand(uint32_t position, const OSCUserCommandRef& command,
                                                          Hashtable<ControlPointAddress, Ref<OSCPointGlue>>& glues) {
  if (position >= kMaxArgumentPositions) return -1;
  if (command) {
    // The displaced command loses its owner but is not taken out of a glue here; for named methods
    // RegisterUserCommand has emptied the position beforehand.
    if (arguments_[position]) arguments_[position]->owner = nullptr;
    arguments_[position] = command;
    mask_ |= uint64_t{1} << position;
    command->owner = this;
    // Makes the current value go out to the client at the next round without waiting for a change.
    MarkDirty();
    return 0;
  }
  if (!arguments_[position]) return -1;
  // Keeps the command alive after its place is emptied, since its glue is still read through it
  // below.
  const OSCUserCommandRef removed = arguments_[position];
  arguments_[position].ReleaseItem();
  mask_ &= ~(uint64_t{1} << position);
  removed->owner = nullptr;
  auto* range = dynamic_cast<RangeOSCUserCommand*>(removed.GetItem());
  if (range != nullptr && range->glue != nullptr) {
    OSCPointGlue* glue = range->glue;
    (void)glue->RemoveCommand(range);
    // The last command of a point takes the glue with it. The key is copied because the removal
    // destroys the entry it is read from.
    if (glue->IsEmpty()) {
      for (auto* e = glues.GetFirstEntry(); e != nullptr; e = e->GetNextEntry()) {
        if (e->GetValue().GetItem() == glue) {
          const ControlPointAddress key = e->GetKey();
          (void)glues.RemoveEntry(key);
          break;
        }
      }
    }
  }
  return 0;
}

// ---- Mapped clients ----

OSCUDPSession::MappedUDPClient::~MappedUDPClient() {
  dirty_.Clear();
  methods_.Clear();
}

void OSCUDPSession::MappedUDPClient::WriteOutput() {
  // Names are copied and the table is emptied before anything is written, so a method marked
  // during the writing stays marked for the next turn. Each name is looked up again, and one whose
  // method has gone is skipped.
  Queue<String> names;
  for (auto* e = dirty_.GetFirstEntry(); e != nullptr; e = e->GetNextEntry()) (void)names.AppendItem(e->GetKey());
  dirty_.Clear();
  for (uint32_t i = 0; i < names.GetNumItems(); ++i) {
    if (Ref<OSCPerClientUserMethod>* method = methods_.GetValuePointer(names[i]); method != nullptr) {
      (*method)->Write();
    }
  }
  // The methods only add their messages to the session's bundle; this closes it once for the whole
  // client.
  session_->FlushBundle();
}

int32_t OSCUDPSession::MappedUDPClient::SetUserMethodCommand(const String& name, uint32_t position,
                                                             const OSCUserCommandRef& command,
                                                             Hashtable<ControlPointAddress, Ref<OSCPointGlue>>& glues) {
  Ref<OSCPerClientUserMethod>* method = methods_.GetValuePointer(name);
  if (!command) {
    // Removing what is not there counts as success, which RegisterUserCommand relies on when it
    // clears a position before filling it.
    if (method == nullptr) return 0;
    if ((*method)->SetCommand(position, command, glues) == 0 && !(*method)->HasCommands()) return RemoveUserMethod(name);
    return 0;
  }
  bool made = false;
  if (method == nullptr) {
    Ref<OSCPerClientUserMethod> fresh(NewObject<OSCPerClientUserMethod>(*this, name));
    if (!fresh || methods_.PutValue(name, fresh) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    method = methods_.GetValuePointer(name);
    made = true;
  }
  // A method made by this call is taken back when the command cannot be placed, so no method
  // without commands is left.
  if ((*method)->SetCommand(position, command, glues) != 0) {
    if (made) (void)RemoveUserMethod(name);
    return -1;
  }
  return 0;
}

// Takes the name out of the waiting output as well, so a client whose last method went does not
// keep output pending for it.
int32_t OSCUDPSession::MappedUDPClient::RemoveUserMethod(const String& name) {
  (void)dirty_.RemoveEntry(name);
  return methods_.RemoveEntry(name);
}

void OSCUDPSession::MappedUDPClient::MarkMethodDirty(const String& name) {
  // The table holds a name once, however often it is marked. The session is asked to look at its
  // output again, since there is now something to write.
  if (dirty_.PutValue(name, true) == 0) session_->RequestIOCheck();
}

void OSCUDPSession::MappedUDPClient::DispatchToMethod(const String& name, int32_t length, const uint8_t* bytes) {
  if (Ref<OSCPerClientUserMethod>* method = methods_.GetValuePointer(name); method != nullptr) {
    const Ref<OSCPerClientUserMethod> hold = *method;  // a command may change the mappings
    hold->ParseArguments(length, bytes);
  }
}

uint32_t OSCUDPSession::MappedUDPClient::MarkAllDirty() {
  uint32_t count = 0;
  for (auto* e = methods_.GetFirstEntry(); e != nullptr; e = e->GetNextEntry()) {
    e->GetValue()->MarkDirty();
    // Counts mapped arguments, not methods: a mask of 9 adds 2. A method that was already marked
    // is counted too.
    count += uint32_t(__builtin_popcountll(e->GetValue()->GetPositionMask()));
  }
  return count;
}

}  // namespace msgkit
