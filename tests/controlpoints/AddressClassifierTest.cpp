// AddressClassifierTest.cpp — every kind of the address classifier's table, and the Select and Master rules.
#include "controlpoints/AddressClassifier.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointAddress.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

using namespace component;

// Chosen outside the categories used in the rows, the highest of which is 45, so a category that
// was never written can be told from one that was.
constexpr int32_t kPreset = 99;   // the caller's category before the call
// Negative, so it cannot be mistaken for an expected category. Such a row still has a valid count:
// the classifier recognises the address but leaves the caller's variable alone.
constexpr int32_t kKeeps = -100;  // row marker: the category stays as preset
// Differs from the real failure result -1 on purpose of the table alone: Check translates it and
// then skips the category column, which is why these rows carry a 0 there that is not compared.
constexpr int32_t kNone = -200;   // row marker: no kind (result -1, category untouched)

// One expectation: the leading components of an address and the two results of classifying it, the
// returned count and the category written through the pointer.
struct ClassifierRow {
  const char* name;
  // Only the leading components are listed and the rest stay zero. The expected count may
  // therefore exceed the length of this list: Input VGroup lists two components and expects 4.
  std::vector<int16_t> components;
  int32_t count;     // or kNone
  int32_t category;  // or kKeeps
};

// Builds the address by overwriting the front of a default one, whose components are zero; an
// empty list thus gives the all-zero address. The list must not be longer than an address, as the
// loop does not check it.
ControlPointAddress FromComponents(const std::vector<int16_t>& components) {
  ControlPointAddress address;
  for (uint32_t i = 0; i < components.size(); ++i) address[i] = components[i];
  return address;
}

// Runs the classifier on each row and compares both results. The expectations do not abort, so one
// run reports all failing rows, and the trace adds the row's name to each failure.
void Check(const std::vector<ClassifierRow>& rows) {
  for (const ClassifierRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Set anew for each row; a value left by the previous row could otherwise hide that the
    // classifier wrote nothing or wrote where it should not.
    int32_t category = kPreset;
    const int32_t count = ClassifyControlPointAddress(FromComponents(row.components), &category);
    // A refused address must give -1 and must also leave the category untouched, so a caller can
    // keep a default in the variable and classify into it.
    if (row.count == kNone) {
      EXPECT_EQ(count, -1);
      EXPECT_EQ(category, kPreset);
      continue;
    }
    EXPECT_EQ(count, row.count);
    // For a kKeeps row the expected value becomes the preset 99. Output Channel Enable, for
    // instance, must return 4 and leave 99 in place.
    EXPECT_EQ(category, row.category == kKeeps ? kPreset : row.category);
  }
}

// Kinds that inputs, outputs and auxes have in common, sampled across the three rather than
// repeated for each. Deeper addresses depend on the later codes: Input Delay followed by kEnable
// gives count 4 and category 3, but followed by 4 it gives 3 and 24.
TEST(AddressClassifierTest, ClassifiesInputOutputAndAuxKinds) {
  // Near neighbours are placed together because they differ in one result only. Dynamics Meter has
  // count 4 where Dynamics Threshold has 5, both in category 12; a Link code raises the count to
  // 6. Active Channel Set writes category 16, while Active Channel Mute has the same count 5 and
  // writes none.
  Check({
      {"Input Level", {kInput, kLevel, 3}, 3, 12},
      {"Output Trim", {kOutput, kTrim, 3}, 3, 12},
      {"Aux Meter", {kAux, kMeter, 3}, 3, 12},
      {"Input Solo", {kInput, kSolo}, 3, 3},
      {"Output Mute", {kOutput, kMute}, 3, 3},
      {"Aux Invert", {kAux, kInvert}, 3, 3},
      {"Output Clip", {kOutput, kClip}, 3, 3},
      {"Input Patch", {kInput, kPatch}, 3, 25},
      {"Aux Label", {kAux, kLabel}, 3, 16},
      {"Input VGroup", {kInput, kVGroup}, 4, 25},
      {"Output Isolate", {kOutput, kIsolate}, 4, 31},
      {"Input Delay Enable", {kInput, kDelay, kEnable}, 4, 3},
      {"Input Delay (value)", {kInput, kDelay, 4}, 3, 24},
      {"Aux Delay Level", {kAux, kDelay, kLevel}, 3, 24},
      {"Input Channel Active", {kInput, kChannel, kActive}, 4, 3},
      {"Output Channel Active", {kOutput, kChannel, kActive}, 4, 3},
      {"Input Active Channel Set", {kInput, kActive, kChannel, kSet}, 5, 16},
      {"Input Active Channel Mute", {kInput, kActive, kChannel, kMute}, 5, kKeeps},
      {"Aux Active Level", {kAux, kActive, kLevel}, 5, kKeeps},
      {"Output Listen Enable", {kOutput, kListen, kEnable}, 5, 3},
      {"Input EQ Enable", {kInput, kEQ, kEnable}, 4, 3},
      {"Input EQ Status", {kInput, kEQ, kStatus}, 4, 1},
      {"Input EQ Level", {kInput, kEQ, kLevel}, 5, 11},
      {"Output EQ Frequency", {kOutput, kEQ, kFrequency}, 5, 7},
      {"Aux EQ Q", {kAux, kEQ, kQ}, 5, 6},
      {"Input EQ Type", {kInput, kEQ, kType}, 5, 33},
      {"Input EQ Label", {kInput, kEQ, kLabel}, 5, 16},
      {"Input EQ BandEnable", {kInput, kEQ, kBandEnable}, 5, 3},
      {"Input EQ Pan is nothing", {kInput, kEQ, kPan}, kNone, 0},
      {"Input Dynamics Meter", {kInput, kDynamics, kMeter}, 4, 12},
      {"Input Dynamics Threshold", {kInput, kDynamics, kThreshold}, 5, 12},
      {"Output Dynamics Ratio", {kOutput, kDynamics, kRatio}, 5, 5},
      {"Input Dynamics AttackTime", {kInput, kDynamics, kAttackTime}, 5, 34},
      {"Aux Dynamics ReleaseTime", {kAux, kDynamics, kReleaseTime}, 5, 34},
      {"Input Dynamics Hold", {kInput, kDynamics, kHold}, 5, 44},
      {"Input Dynamics Level", {kInput, kDynamics, kLevel}, 5, 42},
      {"Input Dynamics Type", {kInput, kDynamics, kType}, 5, 1},
      {"Input Dynamics BandEnable", {kInput, kDynamics, kBandEnable}, 5, 3},
      {"Input Dynamics Link Enable", {kInput, kDynamics, kLink, kEnable}, 6, 3},
      {"Output Dynamics Link Channel", {kOutput, kDynamics, kLink, kChannel}, 6, 25},
      {"Input Dynamics Link Level is nothing", {kInput, kDynamics, kLink, kLevel}, kNone, 0},
  });
}

// Guards the places where inputs part from outputs and auxes. Folding the branches together would
// break it: Channel Mute is refused for an input, but for an aux it returns 4 without writing a
// category. Pan, Listen Hold and the Aux sends are accepted for an input and refused for an
// output.
TEST(AddressClassifierTest, KeepsInputOnlyAndOutputAuxOnlyKindsApart) {
  Check({
      {"Input Pan", {kInput, kPan}, 3, 4},
      {"Output Pan is nothing", {kOutput, kPan}, kNone, 0},
      {"Input Channel Enable", {kInput, kChannel, kEnable}, 4, 3},
      {"Input Channel Mute is nothing", {kInput, kChannel, kMute}, kNone, 0},
      {"Output Channel Enable keeps", {kOutput, kChannel, kEnable}, 4, kKeeps},
      {"Aux Channel Mute keeps", {kAux, kChannel, kMute}, 4, kKeeps},
      {"Input Listen Hold", {kInput, kListen, kHold}, 3, 3},
      {"Output Listen Hold is nothing", {kOutput, kListen, kHold}, kNone, 0},
      {"Input Aux Level", {kInput, kAux, kLevel}, 5, 12},
      {"Input Aux Pan", {kInput, kAux, kPan}, 5, 4},
      {"Input Aux EffectPre", {kInput, kAux, kEffectPre}, 5, 3},
      {"Output Aux Level is nothing", {kOutput, kAux, kLevel}, kNone, 0},
      {"Input Assign Index", {kInput, kAssign, kIndex}, 5, 25},
      {"Input Assign Enable", {kInput, kAssign, kEnable}, 5, 3},
  });
}

// Buses share many results with outputs but not all: Output Clip is classified and Bus Clip is
// refused. The meaning of a code depends on what stands before it, so kLevel gives category 12
// directly under a bus and 45 under its trajectory.
TEST(AddressClassifierTest, ClassifiesBusAndVGroupKinds) {
  // Trajectory Offset and Scale need a further code for the axis, which raises the count from 4 to
  // 5; kLevel in that place is refused. Listen Hold, refused for an output, is accepted for a
  // VGroup with count 3, while Listen Enable has 5.
  Check({
      {"Bus Level", {kBus, kLevel}, 3, 12},
      {"Bus Trim", {kBus, kTrim}, 3, 12},
      {"Bus Solo", {kBus, kSolo}, 3, 3},
      {"Bus Mute", {kBus, kMute}, 3, 3},
      {"Bus Invert", {kBus, kInvert}, 3, 3},
      {"Bus Clip is nothing", {kBus, kClip}, kNone, 0},
      {"Bus Label", {kBus, kLabel}, 3, 16},
      {"Bus Isolate", {kBus, kIsolate}, 4, 31},
      {"Bus VGroup", {kBus, kVGroup}, 4, 25},
      {"Bus Position", {kBus, kPosition}, 3, 13},
      {"Bus Panoscape", {kBus, kPanoscape}, 4, 10},
      {"Bus Output Level", {kBus, kOutput, kLevel}, 5, 12},
      {"Bus Channel Active", {kBus, kChannel, kActive}, 4, 3},
      {"Bus Channel Mute keeps", {kBus, kChannel, kMute}, 4, kKeeps},
      {"Bus Active Channel Set", {kBus, kActive, kChannel, kSet}, 5, 16},
      {"Bus Active Level keeps", {kBus, kActive, kLevel}, 5, kKeeps},
      {"Bus Trajectory ID", {kBus, kTrajectory, kID}, 4, 10},
      {"Bus Trajectory Level", {kBus, kTrajectory, kLevel}, 4, 45},
      {"Bus Trajectory Pan", {kBus, kTrajectory, kPan}, 4, 32},
      {"Bus Trajectory Isolate", {kBus, kTrajectory, kIsolate}, 4, 31},
      {"Bus Trajectory Enable", {kBus, kTrajectory, kEnable}, 4, 3},
      {"Bus Trajectory Hold", {kBus, kTrajectory, kHold}, 4, 3},
      {"Bus Trajectory Position", {kBus, kTrajectory, kPosition}, 4, 1},
      {"Bus Trajectory Duration", {kBus, kTrajectory, kDuration}, 4, 1},
      {"Bus Trajectory PositionPercent", {kBus, kTrajectory, kPositionPercent}, 4, 15},
      {"Bus Trajectory Divergence", {kBus, kTrajectory, kDivergence}, 4, 15},
      {"Bus Trajectory Repetitions", {kBus, kTrajectory, kRepetitions}, 4, 14},
      {"Bus Trajectory Rate", {kBus, kTrajectory, kRate}, 4, 8},
      {"Bus Trajectory Rotation", {kBus, kTrajectory, kRotation}, 4, 9},
      {"Bus Trajectory Offset X", {kBus, kTrajectory, kOffset, kX}, 5, 14},
      {"Bus Trajectory Scale Z", {kBus, kTrajectory, kScale, kZ}, 5, 14},
      {"Bus Trajectory Offset Level is nothing", {kBus, kTrajectory, kOffset, kLevel}, kNone, 0},
      {"VGroup Level", {kVGroup, kLevel}, 3, 12},
      {"VGroup Trim", {kVGroup, kTrim}, 3, 12},
      {"VGroup Solo", {kVGroup, kSolo}, 3, 3},
      {"VGroup Mute", {kVGroup, kMute}, 3, 3},
      {"VGroup Invert", {kVGroup, kInvert}, 3, 3},
      {"VGroup Label", {kVGroup, kLabel}, 3, 16},
      {"VGroup Isolate", {kVGroup, kIsolate}, 4, 31},
      {"VGroup Listen Enable", {kVGroup, kListen, kEnable}, 5, 3},
      {"VGroup Listen Hold", {kVGroup, kListen, kHold}, 3, 3},
      {"VGroup Pan is nothing", {kVGroup, kPan}, kNone, 0},
  });
}

// Covers system addresses and those whose first code modifies an address that follows. System
// Level has count 2, one less than Bus Level, and System Solo is refused.
TEST(AddressClassifierTest, ClassifiesSystemAndModifierKinds) {
  // WaitTime and FadeTime replace the category by 2 and mostly add one to the count: Input Level
  // goes from 3 to 4 and Input Aux Level from 5 to 6, but System Level goes from 2 to 4. An
  // address that is refused by itself, such as Output Pan, stays refused. The Set prefix also adds
  // one, from 4 to 5, yet keeps the trajectory's own category, for example 15 for PositionPercent.
  Check({
      {"System Level", {kSystem, kLevel}, 2, 12},
      {"System Trim", {kSystem, kTrim}, 2, 12},
      {"System Mute", {kSystem, kMute}, 2, 3},
      {"System Unknown", {kSystem, kUnknown}, 2, 1},
      {"System Isolate", {kSystem, kIsolate}, 4, 31},
      {"System Aux Mute", {kSystem, kAux, kMute}, 3, 3},
      {"System TimeCode Enable", {kSystem, kTimeCode, kEnable}, 3, 3},
      {"System LowLevel FadeTime", {kSystem, kLowLevel, kFadeTime}, 3, 41},
      {"System LowLevel Meter Server", {kSystem, kLowLevel, kMeter, kServer}, 4, 16},
      {"System Solo is nothing", {kSystem, kSolo}, kNone, 0},
      {"WaitTime System Level", {kWaitTime, kSystem, kLevel}, 4, 2},
      {"WaitTime Input Level", {kWaitTime, kInput, kLevel}, 4, 2},
      {"FadeTime Output Level", {kFadeTime, kOutput, kLevel}, 4, 2},
      {"FadeTime Aux Level", {kFadeTime, kAux, kLevel}, 4, 2},
      {"WaitTime VGroup Level", {kWaitTime, kVGroup, kLevel}, 4, 2},
      {"FadeTime Bus Level", {kFadeTime, kBus, kLevel}, 4, 2},
      {"WaitTime Input Pan", {kWaitTime, kInput, kPan}, 4, 2},
      {"FadeTime Input Aux Level", {kFadeTime, kInput, kAux, kLevel}, 6, 2},
      {"WaitTime Input Aux Pan", {kWaitTime, kInput, kAux, kPan}, 6, 2},
      {"FadeTime Bus Output Level", {kFadeTime, kBus, kOutput, kLevel}, 6, 2},
      {"WaitTime Output Pan is nothing", {kWaitTime, kOutput, kPan}, kNone, 0},
      {"Minimum Automation TickTime", {kMinimum, kAutomation, kTickTime}, 4, 2},
      {"Maximum Automation TickTime", {kMaximum, kAutomation, kTickTime}, 4, 2},
      {"Set Bus Trajectory Position", {kSet, kBus, kTrajectory, kPosition}, 5, 1},
      {"Set Bus Trajectory Duration", {kSet, kBus, kTrajectory, kDuration}, 5, 1},
      {"Set Bus Trajectory PositionPercent", {kSet, kBus, kTrajectory, kPositionPercent}, 5, 15},
      {"Set Bus Trajectory Repetitions", {kSet, kBus, kTrajectory, kRepetitions}, 5, 14},
      {"Analog Input Scale", {kAnalog, kInput, kScale}, 4, 26},
      {"Analog Output Scale", {kAnalog, kOutput, kScale}, 4, 26},
      {"Analog Aux Scale", {kAnalog, kAux, kScale}, 4, 26},
      {"Analog Bus Scale is nothing", {kAnalog, kBus, kScale}, kNone, 0},
      {"Analog Input Phantom Enable", {kAnalog, kInput, kPhantom, kEnable}, 5, 3},
      {"Analog Input Phantom Mute keeps", {kAnalog, kInput, kPhantom, kMute}, 5, kKeeps},
      {"Analog Output Phantom keeps", {kAnalog, kOutput, kPhantom}, 5, kKeeps},
  });
}

// Two kinds here are settled by their first code: kTimeCode gives count 1 and kPageGroup count 4
// with arbitrary numbers behind them. The others need an accepted combination, so Next CueEntry
// Index is classified while Next Cue Index is refused.
TEST(AddressClassifierTest, ClassifiesAutomationFrameAndDeviceKinds) {
  // The same ending can have different counts under different kinds: TimeCode Enable gives 4 under
  // kAutomation but 3 under kPanoscape. Within kFrame, Voltage has count 4 and gains one, to 5,
  // when kLowLevel stands before it, with category 14 both times.
  Check({
      {"Automation Enable", {kAutomation, kEnable}, 3, 3},
      {"Automation TickPeriod", {kAutomation, kTickPeriod}, 3, 2},
      {"Automation TimeCode Enable", {kAutomation, kTimeCode, kEnable}, 4, 3},
      {"Automation Active Duration", {kAutomation, kActive, kDuration}, 4, 1},
      {"Automation Active Cue ID", {kAutomation, kActive, kCue, kID}, 5, 10},
      {"Automation Active Subcue ID", {kAutomation, kActive, kSubcue, kID}, 5, 10},
      {"Automation Active CueEntry ID", {kAutomation, kActive, kCueEntry, kID}, 5, 10},
      {"Automation Active CueEntry Index", {kAutomation, kActive, kCueEntry, kIndex}, 5, 10},
      {"Automation Active CueList ID", {kAutomation, kActive, kCueList, kID}, 5, 10},
      {"Automation Active CueList Size", {kAutomation, kActive, kCueList, kSize}, 5, 10},
      {"Automation Next Cue ID", {kAutomation, kNext, kCue, kID}, 5, 10},
      {"Automation Next CueEntry ID", {kAutomation, kNext, kCueEntry, kID}, 5, 10},
      {"Automation Next CueEntry Index", {kAutomation, kNext, kCueEntry, kIndex}, 5, 10},
      {"Automation Status CueEntry ID", {kAutomation, kStatus, kCueEntry, kID}, 5, 10},
      {"Automation Next Cue Index is nothing", {kAutomation, kNext, kCue, kIndex}, kNone, 0},
      {"TimeCode anything", {kTimeCode, 5}, 1, 1},
      {"Frame Enable", {kFrame, kEnable}, 3, 3},
      {"Frame ControlLag", {kFrame, kControlLag}, 3, 2},
      {"Frame MixPoints", {kFrame, kMixPoints}, 3, 1},
      {"Frame ID", {kFrame, kID}, 3, 1},
      {"Frame DSP", {kFrame, kDSP}, 3, 18},
      {"Frame Memory", {kFrame, kMemory}, 3, 18},
      {"Frame Temperature", {kFrame, kTemperature}, 4, 14},
      {"Frame Voltage", {kFrame, kVoltage}, 4, 14},
      {"Frame Link", {kFrame, kLink}, 4, 1},
      {"Frame Checksum", {kFrame, kChecksum}, 4, 1},
      {"Frame Subscription Count", {kFrame, kSubscription, kCount}, 4, 1},
      {"Frame Drive Count", {kFrame, kDrive, kCount}, 5, 38},
      {"Frame Drive Size", {kFrame, kDrive, kSize}, 5, 38},
      {"Frame Drive Status", {kFrame, kDrive, kStatus}, 5, 16},
      {"Frame LowLevel Input", {kFrame, kLowLevel, kInput}, 5, 3},
      {"Frame LowLevel Output", {kFrame, kLowLevel, kOutput}, 5, 3},
      {"Frame LowLevel Voltage", {kFrame, kLowLevel, kVoltage}, 5, 14},
      {"DSP Checksum", {kDSP, kChecksum}, 3, 1},
      {"DSP Track Count", {kDSP, kTrack, kCount}, 4, 1},
      {"DSP Status Label", {kDSP, kStatus, kLabel}, 4, 16},
      {"PageGroup anything", {kPageGroup, 3, 4}, 4, 10},
      {"Panoscape TimeCode Enable", {kPanoscape, kTimeCode, kEnable}, 3, 3},
      {"Panoscape Level is nothing", {kPanoscape, kLevel}, kNone, 0},
      {"Script Label", {kScript, kLabel}, 3, 16},
      {"Script Command", {kScript, kCommand}, 3, 16},
      {"Script Status", {kScript, kStatus}, 3, 40},
  });
}

// These two kinds nest the deepest, so a changed branch easily affects only one ending. Reverb
// Level has count 4 and category 18; a Damping code in between makes it 6 and keeps 18.
TEST(AddressClassifierTest, ClassifiesAmbraAndReelixKinds) {
  // Status shows why the full path matters: it gives category 1 for a Reelix channel, 36 for a
  // deck and 28 for the media of a track. Track Path Label and Track Path Media differ in the last
  // code alone, yet one gives 5 and 28, the other 6 and 16.
  Check({
      {"Ambra Label", {kAmbra, kLabel}, 3, 16},
      {"Ambra Type", {kAmbra, kType}, 3, 23},
      {"Ambra Reverb Level", {kAmbra, kReverb, kLevel}, 4, 18},
      {"Ambra Reverb Duration", {kAmbra, kReverb, kDuration}, 4, 19},
      {"Ambra Reverb DeltaMax", {kAmbra, kReverb, kDeltaMax}, 5, 20},
      {"Ambra Reverb ShapeFactor", {kAmbra, kReverb, kShapeFactor}, 5, 21},
      {"Ambra Reverb Input Config", {kAmbra, kReverb, kInput, kConfig}, 5, 1},
      {"Ambra Reverb Channel Count", {kAmbra, kReverb, kChannel, kCount}, 5, 1},
      {"Ambra Reverb Damping Level", {kAmbra, kReverb, kDamping, kLevel}, 6, 18},
      {"Ambra Reverb Damping Frequency", {kAmbra, kReverb, kDamping, kFrequency}, 6, 7},
      {"Ambra Reverb Damping Type", {kAmbra, kReverb, kDamping, kType}, 6, 30},
      {"Ambra EarlyReflection Attenuation", {kAmbra, kEarlyReflection, kAttenuation}, 4, 18},
      {"Ambra EarlyReflection Frequency", {kAmbra, kEarlyReflection, kFrequency}, 4, 7},
      {"Ambra EarlyReflection Input Config", {kAmbra, kEarlyReflection, kInput, kConfig}, 5, 1},
      {"Ambra EarlyReflection Output Config", {kAmbra, kEarlyReflection, kOutput, kConfig}, 5, 1},
      {"Ambra Channel Attenuation", {kAmbra, kChannel, kAttenuation}, 5, 12},
      {"Ambra Channel Delay", {kAmbra, kChannel, kDelay}, 5, 1},
      {"Ambra Channel Input", {kAmbra, kChannel, kInput}, 5, 25},
      {"Ambra Channel Mute", {kAmbra, kChannel, kMute}, 5, 3},
      {"Ambra Channel VGroup", {kAmbra, kChannel, kVGroup}, 6, 25},
      {"Ambra Channel EarlyReflection Level", {kAmbra, kChannel, kEarlyReflection, kLevel}, 6, 12},
      {"Ambra Channel EarlyReflection Delay", {kAmbra, kChannel, kEarlyReflection, kDelay}, 6, 22},
      {"Reelix Label", {kReelix, kLabel}, 3, 16},
      {"Reelix DSP", {kReelix, kDSP}, 3, 1},
      {"Reelix Memory", {kReelix, kMemory}, 3, 1},
      {"Reelix Maximum Memory", {kReelix, kMaximum, kMemory}, 4, 1},
      {"Reelix ShapeFactor Status", {kReelix, kShapeFactor, kStatus}, 4, 1},
      {"Reelix TimeCode Enable", {kReelix, kTimeCode, kEnable}, 4, 3},
      {"Reelix Media Path", {kReelix, kMedia, kPath}, 4, 16},
      {"Reelix Recording Path", {kReelix, kRecording, kPath}, 4, 16},
      {"Reelix Channel Deck", {kReelix, kChannel, kDeck}, 5, 10},
      {"Reelix Channel Status", {kReelix, kChannel, kStatus}, 5, 1},
      {"Reelix Deck Label", {kReelix, kDeck, kLabel}, 5, 16},
      {"Reelix Deck Media", {kReelix, kDeck, kMedia}, 5, 28},
      {"Reelix Deck Status", {kReelix, kDeck, kStatus}, 5, 36},
      {"Reelix Deck Position", {kReelix, kDeck, kPosition}, 5, 29},
      {"Reelix Deck Duration", {kReelix, kDeck, kDuration}, 5, 29},
      {"Reelix Deck Isolate", {kReelix, kDeck, kIsolate}, 5, 3},
      {"Reelix Deck Hold", {kReelix, kDeck, kHold}, 5, 3},
      {"Reelix Track Label", {kReelix, kTrack, kLabel}, 5, 16},
      {"Reelix Track Count", {kReelix, kTrack, kCount}, 5, 1},
      {"Reelix Track Duration", {kReelix, kTrack, kDuration}, 5, 29},
      {"Reelix Track ShapeFactor", {kReelix, kTrack, kShapeFactor}, 5, 28},
      {"Reelix Track Media Status", {kReelix, kTrack, kMedia, kStatus}, 5, 28},
      {"Reelix Track Path Label", {kReelix, kTrack, kPath, kLabel}, 5, 28},
      {"Reelix Track Path Media", {kReelix, kTrack, kPath, kMedia}, 6, 16},
  });
}

// Order is what counts here. The Master rule comes first, classifies the address behind kMaster
// and returns that count with category 3: Input Level would give 3 and 12, and with kMaster it
// gives 3 and 3. If the remainder is refused, the whole address is refused.
TEST(AddressClassifierTest, AppliesSelectAndMasterRulesBeforeTheTable) {
  // With kMaster, 5, kSelect the code stands third, which alone would give 4; the expected 3 shows
  // that kMaster was taken off first, leaving kSelect second. With kMaster, kSelect the Select
  // rule would give 3, so the refusal shows that it was not applied to the full address.
  Check({
      {"Select second", {5, kSelect}, 3, 3},
      {"Select third", {kInput, 3, kSelect}, 4, 3},
      {"Master Input Level", {kMaster, kInput, kLevel, 2}, 3, 3},
      {"Master Input Pan", {kMaster, kInput, kPan}, 3, 3},
      {"Master of a Select address", {kMaster, 5, kSelect}, 3, 3},
      {"Master of nothing", {kMaster, kPan}, kNone, 0},
      {"Master Select skips the Select rule", {kMaster, kSelect}, kNone, 0},
      {"all-zero address", {}, kNone, 0},
      {"unnamed kind", {-120, kLevel}, kNone, 0},
  });
}

// The category is optional: a caller that needs only the count may pass null and still gets the 3
// of an Input Level address.
TEST(AddressClassifierTest, AcceptsNullCategory) {
  EXPECT_EQ(ClassifyControlPointAddress(ControlPointAddress(kInput, kLevel, 3), nullptr), 3);
}

}  // namespace
}  // namespace msgkit
