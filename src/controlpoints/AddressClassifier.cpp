// AddressClassifier.cpp — the decision tree over the leading name codes of an address.
#include "controlpoints/AddressClassifier.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointAddress.h"

namespace msgkit {

namespace {

using namespace component;

// A kind: how many components it uses and its category; kKeep leaves the caller's
// category alone. A count of -1 means no kind.
constexpr int32_t kKeep = INT32_MIN;

// The count takes in components that the switches never test: Input Level is recognised by two
// codes and counts 3. It therefore can't be derived from the number of codes compared.
struct Kind {
  int32_t count;
  int32_t category;
};

// Callers test for a negative count only; kKeep is here so that no category could be written for
// it.
constexpr Kind kNoKind{-1, kKeep};
constexpr Kind K(int32_t count, int32_t category) { return Kind{count, category}; }

bool OneOf(int16_t c, int16_t a, int16_t b) { return c == a || c == b; }
bool OneOf(int16_t c, int16_t a, int16_t b, int16_t d) { return c == a || c == b || c == d; }

// Active Channel Set names the channel's label; any other Active address the caller's
// category decides. Shared by the channel kinds and the bus.
Kind ActiveKind(const int16_t* c) {
  // Both results count 5, so only the category depends on the third and fourth codes.
  if (c[2] == kChannel && c[3] == kSet) return K(5, 16);
  return K(5, kKeep);
}

// Input, Output and Aux.
Kind ClassifyChannel(const int16_t* c) {
  const int16_t kind = c[0];
  const bool isInput = kind == kInput;
  // This switch holds what the three kinds share; cases that differ for Input test isInput
  // themselves. A second name with no case here leaves through the default and reaches the
  // Input-only switch below, so each case must return on every path.
  switch (c[1]) {
    case kLevel: case kTrim: case kMeter: return K(3, 12);
    case kSolo: case kMute: case kInvert: case kClip: return K(3, 3);
    case kPatch: return K(3, 25);
    case kLabel: return K(3, 16);
    case kVGroup: return K(4, 25);
    case kIsolate: return K(4, 31);
    // Delay Enable counts one component more than a plain Delay. For the plain form the third
    // component is not checked, so whatever stands there is accepted as 3.
    case kDelay: return c[2] == kEnable ? K(4, 3) : K(3, 24);
    case kChannel:
      // Active is common to all three. After it Input accepts only Enable, while Output and Aux
      // take any third component and leave the category to the caller.
      if (c[2] == kActive) return K(4, 3);
      if (isInput) return c[2] == kEnable ? K(4, 3) : kNoKind;
      return K(4, kKeep);
    case kActive: return ActiveKind(c);
    case kListen:
      if (c[2] == kEnable) return K(5, 3);
      // Listen Hold counts just the three names tested, against 5 for Listen Enable. Under Output
      // and Aux it is no kind.
      if (isInput && c[2] == kHold) return K(3, 3);
      return kNoKind;
    case kEQ:
      // Enable and Status count 4, everything else in the equaliser 5. Input EQ Frequency, for
      // example, gives count 5 and category 7.
      switch (c[2]) {
        case kEnable: return K(4, 3);
        case kStatus: return K(4, 1);
        case kLevel: return K(5, 11);
        case kFrequency: return K(5, 7);
        case kQ: return K(5, 6);
        case kType: return K(5, 33);
        case kLabel: return K(5, 16);
        case kBandEnable: return K(5, 3);
        default: return kNoKind;
      }
    case kDynamics:
      switch (c[2]) {
        case kMeter: return K(4, 12);
        case kThreshold: return K(5, 12);
        case kRatio: return K(5, 5);
        case kAttackTime: case kReleaseTime: return K(5, 34);
        case kHold: return K(5, 44);
        case kLevel: return K(5, 42);
        case kType: return K(5, 1);
        case kBandEnable: return K(5, 3);
        case kLink:
          // Link alone needs its fourth component, Enable or Channel, and counts 6; the other
          // Dynamics names count 4 or 5.
          if (c[3] == kEnable) return K(6, 3);
          if (c[3] == kChannel) return K(6, 25);
          return kNoKind;
        default: return kNoKind;
      }
    default:
      break;
  }
  // Output and Aux end here, so Output Pan answers no kind although Input Pan counts 3.
  if (!isInput) return kNoKind;
  switch (c[1]) {
    case kPan: return K(3, 4);
    // Here Aux is the second name, as in Input Aux Level; an address that begins with Aux went
    // through the first switch as a kind of its own.
    case kAux:
      if (c[2] == kLevel) return K(5, 12);
      if (c[2] == kPan) return K(5, 4);
      if (c[2] == kEffectPre) return K(5, 3);
      return kNoKind;
    case kAssign:
      if (c[2] == kIndex) return K(5, 25);
      if (c[2] == kEnable) return K(5, 3);
      return kNoKind;
    default: return kNoKind;
  }
}

// Expects Bus in c[0] and Trajectory in c[1], which ClassifyBus has checked, and decides on c[2].
Kind ClassifyBusTrajectory(const int16_t* c) {
  switch (c[2]) {
    case kID: return K(4, 10);
    case kLevel: return K(4, 45);
    case kPan: return K(4, 32);
    case kIsolate: return K(4, 31);
    case kEnable: case kHold: return K(4, 3);
    case kPosition: case kDuration: return K(4, 1);
    case kPositionPercent: case kDivergence: return K(4, 15);
    case kRepetitions: return K(4, 14);
    case kRate: return K(4, 8);
    case kRotation: return K(4, 9);
    case kOffset: case kScale:
      // The axis must be named: Offset or Scale without X, Y or Z in the fourth place is no kind.
      // With it the count is one more than for the other trajectory names.
      return OneOf(c[3], kX, kY, kZ) ? K(5, 14) : kNoKind;
    default: return kNoKind;
  }
}

// Close to ClassifyChannel but not the same set: Meter and Clip, for instance, have no case here,
// so Bus Meter is no kind.
Kind ClassifyBus(const int16_t* c) {
  switch (c[1]) {
    case kLevel: case kTrim: return K(3, 12);
    case kSolo: case kMute: case kInvert: return K(3, 3);
    case kLabel: return K(3, 16);
    case kIsolate: return K(4, 31);
    case kVGroup: return K(4, 25);
    case kPosition: return K(3, 13);
    case kPanoscape: return K(4, 10);
    case kOutput: return c[2] == kLevel ? K(5, 12) : kNoKind;
    // Any third component is accepted after Channel; all count 4, and only Active sets a category.
    case kChannel: return c[2] == kActive ? K(4, 3) : K(4, kKeep);
    case kActive: return ActiveKind(c);
    case kTrajectory: return ClassifyBusTrajectory(c);
    default: return kNoKind;
  }
}

// Unlike in ClassifyChannel, Listen Hold is accepted here without an Input in front.
Kind ClassifyVGroup(const int16_t* c) {
  switch (c[1]) {
    case kLevel: case kTrim: return K(3, 12);
    case kSolo: case kMute: case kInvert: return K(3, 3);
    case kLabel: return K(3, 16);
    case kIsolate: return K(4, 31);
    case kListen:
      if (c[2] == kEnable) return K(5, 3);
      if (c[2] == kHold) return K(3, 3);
      return kNoKind;
    default: return kNoKind;
  }
}

Kind ClassifySystem(const int16_t* c) {
  switch (c[1]) {
    // System Level counts 2 where Bus Level counts 3, so the counts of the other kinds can't be
    // reused here.
    case kLevel: case kTrim: return K(2, 12);
    case kMute: return K(2, 3);
    case kUnknown: return K(2, 1);
    case kIsolate: return K(4, 31);
    case kAux: return c[2] == kMute ? K(3, 3) : kNoKind;
    case kTimeCode: return c[2] == kEnable ? K(3, 3) : kNoKind;
    case kLowLevel:
      if (c[2] == kFadeTime) return K(3, 41);
      // Both the third and fourth names must match; Low Level Meter without Server is no kind.
      if (c[2] == kMeter && c[3] == kServer) return K(4, 16);
      return kNoKind;
    default: return kNoKind;
  }
}

// WaitTime and FadeTime in front of a fadeable level or pan.
Kind ClassifyTimed(const int16_t* c) {
  // The timed kind is shifted by one, so c[1] is its first name. The category is 2 throughout, not
  // that of the level or pan behind. The count is not simply one more: Input Level goes from 3 to
  // 4 and Input Aux Level from 5 to 6, but System Level goes from 2 to 4.
  switch (c[1]) {
    case kSystem: case kOutput: case kAux: case kVGroup:
      return c[2] == kLevel ? K(4, 2) : kNoKind;
    case kInput:
      if (c[2] == kLevel || c[2] == kPan) return K(4, 2);
      if (c[2] == kAux && (c[3] == kLevel || c[3] == kPan)) return K(6, 2);
      return kNoKind;
    case kBus:
      if (c[2] == kLevel) return K(4, 2);
      if (c[2] == kOutput && c[3] == kLevel) return K(6, 2);
      return kNoKind;
    default: return kNoKind;
  }
}

Kind ClassifySet(const int16_t* c) {
  // Set is accepted only in front of these five trajectory names. Each keeps the category
  // ClassifyBusTrajectory gives it and counts 5 instead of 4.
  if (c[1] != kBus || c[2] != kTrajectory) return kNoKind;
  switch (c[3]) {
    case kPosition: case kDuration: return K(5, 1);
    case kPositionPercent: return K(5, 15);
    case kRepetitions: return K(5, 14);
    default: return kNoKind;
  }
}

Kind ClassifyAnalog(const int16_t* c) {
  if (c[2] == kScale && OneOf(c[1], kInput, kOutput, kAux)) return K(4, 26);
  if (c[2] == kPhantom) {
    // Phantom takes any second component, known or not, and counts 5. Only Input Phantom Enable
    // sets a category; the others leave the caller's alone.
    if (c[1] == kInput && c[3] == kEnable) return K(5, 3);
    return K(5, kKeep);
  }
  return kNoKind;
}

Kind ClassifyAutomation(const int16_t* c) {
  switch (c[1]) {
    case kEnable: return K(3, 3);
    case kTickPeriod: return K(3, 2);
    case kTimeCode: return c[2] == kEnable ? K(4, 3) : kNoKind;
    case kActive:
      // Each name allows its own endings: Cue and Subcue only ID, CueEntry ID or Index, CueList ID
      // or Size. A wrong ending is no kind, even when the first three names fit.
      switch (c[2]) {
        case kDuration: return K(4, 1);
        case kCue: case kSubcue: return c[3] == kID ? K(5, 10) : kNoKind;
        case kCueEntry: return OneOf(c[3], kID, kIndex) ? K(5, 10) : kNoKind;
        case kCueList: return OneOf(c[3], kID, kSize) ? K(5, 10) : kNoKind;
        default: return kNoKind;
      }
    // Next offers less than Active: it has no Subcue, CueList or Duration.
    case kNext:
      if (c[2] == kCue && c[3] == kID) return K(5, 10);
      if (c[2] == kCueEntry && OneOf(c[3], kID, kIndex)) return K(5, 10);
      return kNoKind;
    case kStatus: return c[2] == kCueEntry && c[3] == kID ? K(5, 10) : kNoKind;
    default: return kNoKind;
  }
}

Kind ClassifyFrame(const int16_t* c) {
  switch (c[1]) {
    case kEnable: return K(3, 3);
    case kControlLag: return K(3, 2);
    case kMixPoints: case kID: return K(3, 1);
    case kDSP: case kMemory: return K(3, 18);
    case kTemperature: case kVoltage: return K(4, 14);
    case kLink: case kChecksum: return K(4, 1);
    case kSubscription: return c[2] == kCount ? K(4, 1) : kNoKind;
    case kDrive:
      // Count and Size share one result while Status differs in category only; another name after
      // Drive is no kind.
      if (OneOf(c[2], kCount, kSize)) return K(5, 38);
      if (c[2] == kStatus) return K(5, 16);
      return kNoKind;
    case kLowLevel:
      if (OneOf(c[2], kInput, kOutput)) return K(5, 3);
      if (c[2] == kVoltage) return K(5, 14);
      return kNoKind;
    default: return kNoKind;
  }
}

Kind ClassifyDsp(const int16_t* c) {
  switch (c[1]) {
    case kChecksum: return K(3, 1);
    // Track and Status are kinds only together with the name that follows them.
    case kTrack: return c[2] == kCount ? K(4, 1) : kNoKind;
    case kStatus: return c[2] == kLabel ? K(4, 16) : kNoKind;
    default: return kNoKind;
  }
}

Kind ClassifyAmbra(const int16_t* c) {
  switch (c[1]) {
    case kLabel: return K(3, 16);
    case kType: return K(3, 23);
    case kReverb:
      switch (c[2]) {
        case kLevel: return K(4, 18);
        case kDuration: return K(4, 19);
        case kDeltaMax: return K(5, 20);
        case kShapeFactor: return K(5, 21);
        case kInput: return c[3] == kConfig ? K(5, 1) : kNoKind;
        case kChannel: return c[3] == kCount ? K(5, 1) : kNoKind;
        // Damping counts 6, one more than the deepest of the other Reverb names, and needs its
        // fourth component to choose the category.
        case kDamping:
          if (c[3] == kLevel) return K(6, 18);
          if (c[3] == kFrequency) return K(6, 7);
          if (c[3] == kType) return K(6, 30);
          return kNoKind;
        default: return kNoKind;
      }
    case kEarlyReflection:
      if (c[2] == kAttenuation) return K(4, 18);
      if (c[2] == kFrequency) return K(4, 7);
      if (OneOf(c[2], kInput, kOutput) && c[3] == kConfig) return K(5, 1);
      return kNoKind;
    case kChannel:
      switch (c[2]) {
        case kAttenuation: return K(5, 12);
        case kDelay: return K(5, 1);
        case kInput: return K(5, 25);
        case kMute: return K(5, 3);
        case kVGroup: return K(6, 25);
        // The early reflection of a channel, with count 6, is separate from the EarlyReflection
        // case above, which counts 4 or 5.
        case kEarlyReflection:
          if (c[3] == kLevel) return K(6, 12);
          if (c[3] == kDelay) return K(6, 22);
          return kNoKind;
        default: return kNoKind;
      }
    default: return kNoKind;
  }
}

Kind ClassifyReelix(const int16_t* c) {
  switch (c[1]) {
    case kLabel: return K(3, 16);
    case kDSP: case kMemory: return K(3, 1);
    case kMaximum: return c[2] == kMemory ? K(4, 1) : kNoKind;
    case kShapeFactor: return c[2] == kStatus ? K(4, 1) : kNoKind;
    case kTimeCode: return c[2] == kEnable ? K(4, 3) : kNoKind;
    case kMedia: case kRecording: return c[2] == kPath ? K(4, 16) : kNoKind;
    case kChannel:
      if (c[2] == kDeck) return K(5, 10);
      if (c[2] == kStatus) return K(5, 1);
      return kNoKind;
    case kDeck:
      switch (c[2]) {
        case kLabel: return K(5, 16);
        case kMedia: return K(5, 28);
        case kStatus: return K(5, 36);
        case kPosition: case kDuration: return K(5, 29);
        case kIsolate: case kHold: return K(5, 3);
        default: return kNoKind;
      }
    case kTrack:
      switch (c[2]) {
        case kLabel: return K(5, 16);
        case kCount: return K(5, 1);
        case kDuration: return K(5, 29);
        case kShapeFactor: return K(5, 28);
        case kMedia: return c[3] == kStatus ? K(5, 28) : kNoKind;
        // The two Path endings differ in count as well as category: Label gives 5 and 28, Media 6
        // and 16.
        case kPath:
          if (c[3] == kLabel) return K(5, 28);
          if (c[3] == kMedia) return K(6, 16);
          return kNoKind;
        default: return kNoKind;
      }
    default: return kNoKind;
  }
}

Kind ClassifyScript(const int16_t* c) {
  switch (c[1]) {
    case kLabel: case kCommand: return K(3, 16);
    case kStatus: return K(3, 40);
    default: return kNoKind;
  }
}

// The table proper, keyed by the first component.
Kind ClassifyByTable(const int16_t* c) {
  // Each helper may rely on c[0] being one of the codes listed for it here. TimeCode and PageGroup
  // need no helper: whatever follows them is accepted, with a count of 1 and 4.
  switch (c[0]) {
    case kInput: case kOutput: case kAux: return ClassifyChannel(c);
    case kBus: return ClassifyBus(c);
    case kVGroup: return ClassifyVGroup(c);
    case kSystem: return ClassifySystem(c);
    case kWaitTime: case kFadeTime: return ClassifyTimed(c);
    case kMinimum: case kMaximum:
      // Minimum and Maximum are known only in front of Automation TickTime.
      return c[1] == kAutomation && c[2] == kTickTime ? K(4, 2) : kNoKind;
    case kSet: return ClassifySet(c);
    case kAnalog: return ClassifyAnalog(c);
    case kAutomation: return ClassifyAutomation(c);
    case kTimeCode: return K(1, 1);
    case kFrame: return ClassifyFrame(c);
    case kDSP: return ClassifyDsp(c);
    case kPageGroup: return K(4, 10);
    case kPanoscape: return c[1] == kTimeCode && c[2] == kEnable ? K(3, 3) : kNoKind;
    case kAmbra: return ClassifyAmbra(c);
    case kReelix: return ClassifyReelix(c);
    case kScript: return ClassifyScript(c);
    default: return kNoKind;
  }
}

}  // namespace

int32_t ClassifyControlPointAddress(const ControlPointAddress& address, int32_t* category) {
  // The helpers read up to c[3] without a bounds check, so they must be given this full copy and
  // not a shorter array.
  int16_t c[ControlPointAddress::kNumComponents];
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) c[i] = address[i];

  if (c[0] == kMaster) {
    // Master in front of any kind: an on/off of the kind behind it, not counted.
    int32_t inner = kKeep;
    // Classifies the address from its second component on. Master Input Level gives 3, the count
    // of Input Level; the inner category 12 ends in the local and the caller gets 3. If the rest
    // is no kind, the answer is -1 and the caller's category stays as it was.
    const int32_t count = ClassifyControlPointAddress(ControlPointAddress(address, 1), &inner);
    if (count < 0) return -1;
    if (category != nullptr) *category = 3;
    return count;
  }
  Kind kind = kNoKind;
  // Select is tested before the table, which would otherwise answer for some of these addresses:
  // Bus Channel Select would count 4 but leave the category alone instead of setting 3. The first
  // component is not checked, so Select in second or third place makes a kind of any address not
  // led by Master.
  if (c[1] == kSelect) {
    kind = K(3, 3);
  } else if (c[2] == kSelect) {
    kind = K(4, 3);
  } else {
    kind = ClassifyByTable(c);
  }
  if (kind.count < 0) return -1;
  // The caller should set its category before the call, since a valid count may come back without
  // one: Active in ClassifyBus often gives 5 and writes nothing. A null pointer asks for the count
  // alone.
  if (category != nullptr && kind.category != kKeep) *category = kind.category;
  return kind.count;
}

}  // namespace msgkit
