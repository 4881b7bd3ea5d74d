// ComponentCodes.h — the name codes of control-point address components.
#pragma once

#include <cstdint>

namespace msgkit {

/// Name codes of address components (-128 to -1). A non-negative component is an index.
/// Codes -120 to -116, -102 to -96, -67, -66 and -5 to -2 have no name.
namespace component {

// Modifiers: name a derived quantity of the control point that follows.
constexpr int16_t kMinimum = -128;
// The numbers are part of stored data: a process without a translator writes them into the field
// names of a Config archive, so giving a code another value changes what such an address reads
// back as.
constexpr int16_t kMaximum = -127;
constexpr int16_t kAnalog = -126;
// As first component kSet, like kMinimum, kMaximum and kAverage, makes IsStatusAddress true
// whatever follows. A leading kAnalog, kMaster, kWaitTime or kFadeTime does not do so by itself.
constexpr int16_t kSet = -125;
constexpr int16_t kAverage = -124;
constexpr int16_t kMaster = -123;
constexpr int16_t kWaitTime = -122;
constexpr int16_t kFadeTime = -121;
/// The last code of the modifier block (-128 to -116, named or not).
constexpr int16_t kLastModifier = -116;

// First code above the modifier block, so Regroup lets an index follow it at once. After a leading
// modifier it places a second name first, if there is one.
constexpr int16_t kSystem = -115;
constexpr int16_t kInput = -114;
constexpr int16_t kOutput = -113;
constexpr int16_t kAux = -112;
constexpr int16_t kVGroup = -111;
constexpr int16_t kBus = -110;
constexpr int16_t kPanoscape = -109;
constexpr int16_t kTimeCode = -108;
constexpr int16_t kAutomation = -107;
// IsStatusAddress tests the fixed opening kFrame, kLowLevel, kInput; any names after these three
// do not change the answer.
constexpr int16_t kFrame = -106;
constexpr int16_t kAmbra = -105;
constexpr int16_t kReelix = -104;
constexpr int16_t kPageGroup = -103;
// Marks a status address when the name prefix is exactly kSystem, kConfig; with a third name this
// rule no longer applies.
constexpr int16_t kConfig = -95;
constexpr int16_t kLevel = -94;
constexpr int16_t kTrim = -93;
constexpr int16_t kSolo = -92;
constexpr int16_t kMute = -91;
constexpr int16_t kInvert = -90;
constexpr int16_t kPan = -89;
// One of the codes that make a status address by being the last name before the first index,
// whatever stands before it.
constexpr int16_t kMeter = -88;
constexpr int16_t kClip = -87;
constexpr int16_t kEffectPre = -86;
constexpr int16_t kIsolate = -85;
constexpr int16_t kEQ = -84;
constexpr int16_t kDynamics = -83;
constexpr int16_t kAssign = -82;
constexpr int16_t kTrajectory = -81;
// Counts as status only straight after kTrack, when it ends the name prefix.
constexpr int16_t kLabel = -80;
constexpr int16_t kSelect = -79;
constexpr int16_t kReverb = -78;
constexpr int16_t kEarlyReflection = -77;
constexpr int16_t kListen = -76;
constexpr int16_t kDeck = -75;
constexpr int16_t kDrive = -74;
constexpr int16_t kLoopback = -73;
constexpr int16_t kCount = -72;
constexpr int16_t kPhantom = -71;
constexpr int16_t kLowLevel = -70;
constexpr int16_t kScript = -69;
constexpr int16_t kCommand = -68;
// Counts as status only straight after kChannel, when it ends the name prefix.
constexpr int16_t kPosition = -65;
constexpr int16_t kPositionPercent = -64;
constexpr int16_t kRepetitions = -63;
constexpr int16_t kDuration = -62;
constexpr int16_t kOffset = -61;
constexpr int16_t kScale = -60;
constexpr int16_t kDivergence = -59;
constexpr int16_t kRotation = -58;
constexpr int16_t kRate = -57;
constexpr int16_t kX = -56;
constexpr int16_t kY = -55;
constexpr int16_t kZ = -54;
constexpr int16_t kDelay = -53;
constexpr int16_t kTimeout = -52;
constexpr int16_t kActive = -51;
constexpr int16_t kNext = -50;
constexpr int16_t kA = -49;
constexpr int16_t kB = -48;
constexpr int16_t kID = -47;
constexpr int16_t kIndex = -46;
constexpr int16_t kSize = -45;
constexpr int16_t kHold = -44;
constexpr int16_t kTickTime = -43;
constexpr int16_t kTickPeriod = -42;
constexpr int16_t kEnable = -41;
constexpr int16_t kChannel = -40;
constexpr int16_t kBandEnable = -39;
constexpr int16_t kType = -38;
constexpr int16_t kFrequency = -37;
constexpr int16_t kQ = -36;
constexpr int16_t kThreshold = -35;
constexpr int16_t kAttackTime = -34;
constexpr int16_t kReleaseTime = -33;
constexpr int16_t kRatio = -32;
constexpr int16_t kOutputGain = -31;
constexpr int16_t kDSP = -30;
constexpr int16_t kMemory = -29;
constexpr int16_t kLink = -28;
constexpr int16_t kControlLag = -27;
constexpr int16_t kMixPoints = -26;
constexpr int16_t kTemperature = -25;
constexpr int16_t kVoltage = -24;
constexpr int16_t kChecksum = -23;
constexpr int16_t kDamping = -22;
constexpr int16_t kDeltaMax = -21;
constexpr int16_t kShapeFactor = -20;
constexpr int16_t kAttenuation = -19;
constexpr int16_t kCueList = -18;
constexpr int16_t kCueEntry = -17;
constexpr int16_t kCue = -16;
constexpr int16_t kSubcueEntry = -15;
constexpr int16_t kSubcue = -14;
constexpr int16_t kServer = -13;
constexpr int16_t kSubscription = -12;
constexpr int16_t kPath = -11;
constexpr int16_t kMedia = -10;
constexpr int16_t kTrack = -9;
constexpr int16_t kStatus = -8;
constexpr int16_t kRecording = -7;
constexpr int16_t kPatch = -6;
// The highest name code: the sign alone tells names from indices, so -1 is still a name and 0 is
// already an index. A prefix ending in it is a status address.
constexpr int16_t kUnknown = -1;

/// True for the modifier block -128 to -116.
[[nodiscard]] constexpr bool IsModifier(int32_t code) { return code >= kMinimum && code <= kLastModifier; }

}  // namespace component
}  // namespace msgkit
