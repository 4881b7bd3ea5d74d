// FrameParameterTable.cpp — the rows that pair control points with frame parameters, and their look-up indexes.
#include "support/FrameParameterConversionInternal.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointAddress.h"

#include <array>
#include <cstddef>

namespace msgkit {
namespace frameconv {
namespace {

using namespace component;

// Index variables of a row: n and m, copied between the two sides.
constexpr Token n{TokenKind::kIndex, 0};
// The value of an index token is its slot in the two-element vars array that MatchPattern fills
// and WritePattern reads, so 0 and 1 are the only values an index may have. A third index variable
// would need a larger array in both functions and in their callers.
constexpr Token m{TokenKind::kIndex, 1};
// A place the frame reports but whose value names nothing we know (coming back only).
constexpr Token kAnyValue{TokenKind::kAny, 0};

// Matching accepts whatever stands in this place, so the argument matters only when the pattern is
// written out. Bus Panoscape with a name other than B goes to {3, 15, n, 0}, and that frame
// address comes back with kA in the place.
constexpr Token AnyName(int16_t writtenBack) { return {TokenKind::kAnyName, writtenBack}; }
// Matches any component except 0, and writes the given number when this side is the output. Bus
// Panoscape B 3 therefore becomes {3, 15, 3, 1}, while a reported {3, 15, 3, 2} still leads back
// to B.
constexpr Token NonZero(int16_t written) { return {TokenKind::kNonZero, written}; }
// Shares the vars slot of the index it wraps. A row can thus read the component from the control
// point and hand it to a plain n on the frame side, yet write 0 in this place on the way back.
constexpr Token DroppedIndex(const Token& index) { return {TokenKind::kDroppedIndex, index.value}; }

// The size of the kind dimension: the columns of kChannelSpecs, the frames array and kChannelKinds
// all follow this one order, so a new kind has to be added at the same position in each.
constexpr uint32_t kNumKinds = 5;  // Input, Output, Aux, Bus, VGroup
// BuildRows puts entry k of this array in front of the pattern whose frame stands in column k.
// Swapping two entries would still compile but would pair each kind with the other's frame
// parameters.
constexpr int16_t kChannelKinds[kNumKinds] = {kInput, kOutput, kAux, kBus, kVGroup};

/// A control point that exists for several channel kinds: the places after the kind,
/// and the frame parameter of each kind (empty: the kind has no such row).
struct ChannelSpec {
  // Leaves out the channel kind, which BuildRows inserts as the first token. The pattern must
  // therefore be at least one token shorter than Pattern::kMaxTokens, or the finished row fails
  // RowsAreWellFormed.
  Pattern controlPoint;
  // One spec expands into as many rows as it has non-empty patterns here: the Level spec gives
  // five, the Pan spec just one, for Input.
  Pattern frames[kNumKinds];
  Rule rule;
  uint8_t category;
  // kSame is a marker meaning that the forward rule also applies coming back. BuildRows replaces
  // it with the real rule, so a finished row can be used without knowing about the marker.
  Rule reverseRule = Rule::kSame;
  // Keeps the row out of the forward index while leaving it in the reverse one. It suits patterns
  // that can be recognized in a report but hold no definite value to send, such as a frame pattern
  // with kAnyValue.
  bool reverseOnly = false;
};

// A row written out whole, first name included, that yields exactly one FrameRow. Unlike
// ChannelSpec it can also give a different category for the way back.
struct OtherSpec {
  Pattern controlPoint;
  Pattern frame;
  Rule rule;
  uint8_t category;
  Rule reverseRule = Rule::kSame;
  // Signed and wider than the category itself, so that -1 can stand beside the whole range of
  // uint8_t. The Ambra Type row uses it: category 23 going out, 1 coming back.
  int16_t reverseCategory = -1;  // -1: the forward category
  // The specs are filled in by position, so a row that sets this flag must also spell out the two
  // fields before it. That is why the kUnknown rows at the end of the table carry R::kSame and -1.
  bool reverseOnly = false;
};

using R = Rule;

// clang-format off
constexpr ChannelSpec kChannelSpecs[] = {
  //  after the kind                        Input            Output           Aux              Bus              VGroup
  {{kLevel, n},                             {{0, 14, n},     {0, 38, n},      {0, 45, n},      {0, 30, n},      {0, 83, n}},  R::kTaper, 12},
  {{kTrim, n},                              {{0, 112, n},    {0, 115, n},     {0, 116, n},     {0, 114, n},     {0, 6, n}},   R::kTaper, 12},
  {{kMute, n},                              {{0, 8, n},      {0, 35, n},      {0, 42, n},      {0, 27, n},      {0, 86, n}},  R::kOn, 3},
  {{kSolo, n},                              {{0, 9, n},      {0, 36, n},      {0, 43, n},      {0, 28, n},      {0, 7, n}},   R::kOn, 3},
  {{kInvert, n},                            {{0, 10, n},     {0, 37, n},      {0, 44, n},      {0, 29, n},      {0, 87, n}},  R::kOn, 3},
  {{kPan, n},                               {{0, 11, n},     {},              {},              {},              {}},          R::kPan, 4},
  {{kDelay, n},                             {{0, 17, n},     {0, 41, n},      {0, 48, n},      {},              {}},          R::kX10, 24},
  {{kDelay, kEnable, n},                    {{6, 38, n},     {6, 39, n},      {6, 40, n},      {},              {}},          R::kOn, 3},
  {{kMeter, n},                             {{1, 14, n},     {1, 38, n},      {1, 45, n},      {},              {}},          R::kMeter, 12},
  {{kClip, n},                              {{2, 14, n},     {2, 38, n},      {2, 45, n},      {},              {}},          R::kOn, 3},
  {{kLabel, n},                             {{0, 1, 3, n},   {0, 1, 7, n},    {0, 1, 8, n},    {0, 1, 5, n},    {0, 1, 12, n}}, R::kString, 16},
  {{kActive, kChannel, kSet, n},            {{6, 35, 14, n}, {6, 35, 38, n},  {6, 35, 45, n},  {6, 35, 30, n},  {}},          R::kString, 16},
  {{kAssign, kEnable, n, m},                {{0, 51, m, n},  {},              {},              {},              {}},          R::kOn, 3},
  {{kAssign, kIndex, n, m},                 {{0, 52, m, n},  {},              {},              {},              {}},          R::kInt, 25},
  {{kAux, kEffectPre, n, m},                {{0, 56, m, n},  {},              {},              {},              {}},          R::kOn, 3},
  {{kAux, kLevel, n, m},                    {{0, 57, m, n},  {},              {},              {},              {}},          R::kTaper, 12},
  {{kAux, kPan, n, m},                      {{0, 127, n, m}, {},              {},              {},              {}},          R::kPan, 4},
  {{kChannel, kActive, n},                  {{6, 36, 14, n}, {6, 36, 38, n},  {6, 36, 45, n},  {6, 36, 30, n},  {}},          R::kOn, 3},
  {{kChannel, kEnable, n},                  {{6, 12, n},     {},              {},              {},              {}},          R::kOn, 3},
  {{kDynamics, kAttackTime, n, m},          {{0, 21, m, n},  {0, 54, m, n},   {0, 118, m, n},  {},              {}},          R::kInt, 34},
  {{kDynamics, kBandEnable, n, m},          {{0, 18, m, n},  {0, 25, m, n},   {0, 98, m, n},   {},              {}},          R::kOn, 3},
  {{kDynamics, kHold, n, m},                {{6, 30, m, n},  {6, 31, m, n},   {6, 32, m, n},   {},              {}},          R::kInt, 44},
  {{kDynamics, kLevel, n, m},               {{0, 24, m, n},  {0, 89, m, n},   {0, 121, m, n},  {},              {}},          R::kTaper, 42},
  {{kDynamics, kLink, kChannel, n, m},      {{6, 41, n, m},  {6, 42, n, m},   {6, 43, n, m},   {},              {}},          R::kIndexPlus1, 25},
  {{kDynamics, kLink, kEnable, n, m},       {{6, 44, n, m},  {6, 45, n, m},   {6, 46, n, m},   {},              {}},          R::kOn, 3},
  // The frame reports dynamics meters in meter steps, though they are sent as taper positions.
  {{kDynamics, kMeter, n, m},               {{1, 23, n, m},  {1, 59, n, m},   {1, 120, n, m},  {},              {}},          R::kTaper, 12, R::kMeter},
  {{kDynamics, kRatio, n, m},               {{0, 23, m, n},  {0, 59, m, n},   {0, 120, m, n},  {},              {}},          R::kX10, 5},
  {{kDynamics, kReleaseTime, n, m},         {{0, 22, m, n},  {0, 58, m, n},   {0, 119, m, n},  {},              {}},          R::kInt, 34},
  {{kDynamics, kThreshold, n, m},           {{0, 20, m, n},  {0, 53, m, n},   {0, 113, m, n},  {},              {}},          R::kTaper, 12},
  {{kDynamics, kType, n, m},                {{0, 19, m, n},  {0, 26, m, n},   {0, 99, m, n},   {},              {}},          R::kInt, 1},
  {{kEQ, kBandEnable, n, m},                {{0, 109, m, n}, {0, 110, m, n},  {0, 111, m, n},  {},              {}},          R::kOff, 3},
  {{kEQ, kEnable, n},                       {{0, 106, n},    {0, 107, n},     {0, 108, n},     {},              {}},          R::kOff, 3},
  {{kEQ, kFrequency, n, m},                 {{0, 63, m, n},  {0, 67, m, n},   {0, 71, m, n},   {},              {}},          R::kHalfHz, 7},
  {{kEQ, kLabel, n, m},                     {{6, 47, m, n},  {6, 48, m, n},   {6, 49, m, n},   {},              {}},          R::kString, 16},
  {{kEQ, kLevel, n, m},                     {{0, 62, m, n},  {0, 66, m, n},   {0, 70, m, n},   {},              {}},          R::kEqGain, 11},
  {{kEQ, kQ, n, m},                         {{0, 64, m, n},  {0, 68, m, n},   {0, 72, m, n},   {},              {}},          R::kX100, 6},
  {{kEQ, kStatus, n},                       {{6, 20, n},     {6, 21, n},      {6, 22, n},      {},              {}},          R::kInt, 1},
  {{kEQ, kType, n, m},                      {{0, 61, m, n},  {0, 65, m, n},   {0, 69, m, n},   {},              {}},          R::kInt, 33},
  {{kIsolate, n, m},                        {{0, 97, n, m},  {0, 103, n, m},  {0, 105, n, m},  {0, 101, n, m},  {0, 123, n, m}}, R::kInt, 31},
  {{kListen, kEnable, n, m},                {{0, 124, n, m}, {0, 125, n, m},  {0, 126, n, m},  {},              {6, 0, n, m}},  R::kOn, 3},
  {{kListen, kHold},                        {{6, 1},         {},              {},              {},              {6, 37}},     R::kOn, 3},
  {{kOutput, kLevel, n, m},                 {{},             {},              {},              {0, 55, n, m},   {}},          R::kTaper, 12},
  // The name after Panoscape is not examined beyond telling B from the rest.
  {{kPanoscape, kB, n},                     {{},             {},              {},              {3, 15, n, NonZero(1)}, {}},   R::kIndexPlus1, 10},
  {{kPanoscape, AnyName(kA), n},            {{},             {},              {},              {3, 15, n, 0},   {}},          R::kIndexPlus1, 10},
  {{kPatch, n},                             {{6, 23, n},     {6, 24, n},      {6, 25, n},      {},              {}},          R::kIndexPlus1, 25},
  {{kPosition, n},                          {{},             {},              {},              {3, 1, n},       {}},          R::kPoint, 13},
  {{kTrajectory, kDivergence, n},           {{},             {},              {},              {3, 12, n},      {}},          R::kX10000, 15},
  {{kTrajectory, kDuration, n},             {{},             {},              {},              {3, 4, n},       {}},          R::kTicksPlus3, 1},
  {{kTrajectory, kEnable, n},               {{},             {},              {},              {3, 14, n},      {}},          R::kOn, 3},
  {{kTrajectory, kHold, n},                 {{},             {},              {},              {3, 16, n},      {}},          R::kOn, 3},
  {{kTrajectory, kID, n},                   {{},             {},              {},              {3, 2, n},       {}},          R::kIndexPlus1, 10},
  {{kTrajectory, kIsolate, n},              {{},             {},              {},              {3, 17, n},      {}},          R::kInt, 31},
  {{kTrajectory, kLevel, n},                {{},             {},              {},              {3, 13, n},      {}},          R::kX10000, 45},
  {{kTrajectory, kOffset, kX, n},           {{},             {},              {},              {3, 9, n, 0},    {}},          R::kOffset10000, 14},
  {{kTrajectory, kOffset, kY, n},           {{},             {},              {},              {3, 9, n, 1},    {}},          R::kOffset10000, 14},
  {{kTrajectory, kOffset, kZ, n},           {{},             {},              {},              {3, 9, n, 2},    {}},          R::kOffset10000, 14},
  {{kTrajectory, kOffset, kUnknown, n},     {{},             {},              {},              {3, 9, n, kAnyValue}, {}},     R::kOffset10000, 14, R::kSame, true},
  {{kTrajectory, kPan, n},                  {{},             {},              {},              {3, 11, n},      {}},          R::kBipolar, 32},
  {{kTrajectory, kPosition, n},             {{},             {},              {},              {3, 6, n},       {}},          R::kTicksPlus1, 1},
  {{kTrajectory, kPositionPercent, n},      {{},             {},              {},              {3, 5, n},       {}},          R::kFractionPlus1, 15},
  // The frame counts the rate as a fraction in ten-thousandths (10000: normal speed); the
  // control point, its normalizer and its display count percent.
  {{kTrajectory, kRate, n},                 {{},             {},              {},              {3, 10, n},      {}},          R::kX100, 8},
  {{kTrajectory, kRepetitions, n},          {{},             {},              {},              {3, 3, n},       {}},          R::kFractionPlus3, 14},
  {{kTrajectory, kRotation, n},             {{},             {},              {},              {3, 7, n},       {}},          R::kOffset10000, 9},
  {{kTrajectory, kScale, kX, n},            {{},             {},              {},              {3, 8, n, 0},    {}},          R::kOffset10000, 14},
  {{kTrajectory, kScale, kY, n},            {{},             {},              {},              {3, 8, n, 1},    {}},          R::kOffset10000, 14},
  {{kTrajectory, kScale, kZ, n},            {{},             {},              {},              {3, 8, n, 2},    {}},          R::kOffset10000, 14},
  {{kTrajectory, kScale, kUnknown, n},      {{},             {},              {},              {3, 8, n, kAnyValue}, {}},     R::kOffset10000, 14, R::kSame, true},
  {{kVGroup, n, m},                         {{0, 88, n, m},  {0, 91, n, m},   {0, 92, n, m},   {0, 90, n, m},   {}},          R::kIndexPlus1, 25},
};

// Position in this table matters only between rows that share a chain and are equally narrow,
// where the earlier one is tried first. Otherwise the indexes sort the rows themselves, so rows
// may be grouped for reading.
constexpr OtherSpec kOtherSpecs[] = {
  {{kAmbra, kChannel, kAttenuation, n, m},                {4, 19, n, m}, R::kTaper, 12},
  {{kAmbra, kChannel, kDelay, n, m},                      {4, 15, n, m}, R::kInt, 1},
  {{kAmbra, kChannel, kEarlyReflection, kDelay, n, m},    {4, 13, n, m}, R::kInt, 22},
  {{kAmbra, kChannel, kEarlyReflection, kLevel, n, m},    {4, 21, n, m}, R::kTaper, 12},
  {{kAmbra, kChannel, kInput, n, m},                      {4, 14, n, m}, R::kIndexPlus1, 25},
  {{kAmbra, kChannel, kMute, n, m},                       {4, 22, n, m}, R::kOn, 3},
  // The sixth place picks the parameter: 0 (or absent) the first group, anything else the second.
  {{kAmbra, kChannel, kVGroup, n, m, 0},                  {4, 23, n, m}, R::kIndexPlus1, 25},
  {{kAmbra, kChannel, kVGroup, n, m, NonZero(1)},         {4, 24, n, m}, R::kIndexPlus1, 25},
  {{kAmbra, kEarlyReflection, kAttenuation, n},           {4, 12, n},    R::kX100, 18},
  {{kAmbra, kEarlyReflection, kFrequency, n},             {4, 11, n},    R::kHalfHz, 7},
  {{kAmbra, kEarlyReflection, kInput, kConfig, n},        {4, 9, n},     R::kInt, 1},
  {{kAmbra, kEarlyReflection, AnyName(kOutput), kConfig, n}, {4, 10, n}, R::kInt, 1},
  {{kAmbra, kLabel, n},                                   {0, 1, 21, n}, R::kString, 16},
  {{kAmbra, kReverb, kChannel, kCount, n},                {4, 25, n},    R::kInt, 1},
  {{kAmbra, kReverb, kDamping, kFrequency, n, m},         {4, 7, n, m},  R::kHalfHz, 7},
  {{kAmbra, kReverb, kDamping, kLevel, n, m},             {4, 8, n, m},  R::kX100, 18},
  {{kAmbra, kReverb, kDamping, kType, n, m},              {4, 20, n, m}, R::kInt, 30},
  {{kAmbra, kReverb, kDeltaMax, n, m},                    {4, 5, n, m},  R::kX1000, 20},
  {{kAmbra, kReverb, kDuration, n},                       {4, 3, n},     R::kX1000, 19},
  {{kAmbra, kReverb, kInput, kConfig, n},                 {4, 2, n},     R::kInt, 1},
  {{kAmbra, kReverb, kLevel, n},                          {4, 4, n},     R::kX100, 18},
  {{kAmbra, kReverb, kShapeFactor, n, m},                 {4, 6, n, m},  R::kX500, 21},
  {{kAmbra, kType, n},                                    {4, 1, n},     R::kEffect, 23, R::kSame, 1},
  {{kAnalog, kAux, kScale, n},                            {6, 9, n},     R::kOffset2048, 26},
  {{kAnalog, kInput, kPhantom, kEnable, n},               {6, 17, n},    R::kOn, 3},
  {{kAnalog, kInput, kScale, n},                          {6, 7, n},     R::kOffset2048, 26},
  {{kAnalog, kOutput, kScale, n},                         {6, 8, n},     R::kOffset2048, 26},
  {{kAutomation, kActive, kCue, kID, n},                  {0, 117, 19, n}, R::kIndexOrNone, 10},
  {{kAutomation, kActive, kCueEntry, kID, n},             {0, 117, 17, n}, R::kIndexOrNone, 10},
  {{kAutomation, kActive, kCueEntry, kIndex, n},          {0, 117, 0, n},  R::kIndexOrNone, 10},
  {{kAutomation, kActive, kCueList, kID, n},              {0, 117, 16, n}, R::kIndexOrNone, 10},
  {{kAutomation, kActive, kCueList, kSize, n},            {0, 117, 2, n},  R::kIndexOrNone, 10},
  {{kAutomation, kActive, kDuration, n},                  {6, 16, n},      R::kInt, 1},
  {{kAutomation, kActive, kSubcue, kID, n},               {0, 117, 20, n}, R::kIndexOrNone, 10},
  {{kAutomation, kEnable, n},                             {6, 10, n},      R::kOff, 3},
  {{kAutomation, kNext, kCue, kID, n},                    {0, 117, 21, n}, R::kIndexOrNone, 10},
  {{kAutomation, kNext, kCueEntry, kID, n},               {0, 117, 18, n}, R::kIndexOrNone, 10},
  {{kAutomation, kNext, kCueEntry, kIndex, n},            {0, 117, 1, n},  R::kIndexOrNone, 10},
  {{kAutomation, kStatus, kCueEntry, kID, n},             {0, 117, 22, n}, R::kIndexOrNone, 10},
  {{kAutomation, kTickPeriod, n},                         {0, 117, 14, n}, R::kInt, 2},
  {{kAutomation, kTimeCode, kEnable, n},                  {6, 27, n},      R::kOn, 3},
  {{kDSP, kChecksum, n},                                  {6, 15, n},      R::kInt, 1},
  {{kDSP, kStatus, kLabel, n},                            {6, 11, n},      R::kString, 16},
  {{kDSP, kTrack, kCount, n},                             {6, 33, n},      R::kInt, 1},
  {{kFrame, kDrive, kCount, n, m},                        {5, 9, n, m},    R::kInt64, 38},
  {{kFrame, kDrive, kSize, n, m},                         {5, 8, n, m},    R::kInt64, 38},
  {{kFrame, kDrive, kStatus, n, m},                       {5, 7, n, m},    R::kString, 16},
  {{kFrame, kLink, n, m},                                 {6, 13, n, m},   R::kInt, 1},
  {{kFrame, kLowLevel, kInput, n, m},                     {6, 50, n, m},   R::kOn, 3},
  {{kFrame, kLowLevel, kOutput, n, m},                    {6, 51, n, m},   R::kOn, 3},
  {{kFrame, kLowLevel, kVoltage, n, m},                   {6, 34, n, m},   R::kX50, 14},
  {{kMaximum, kAutomation, kTickTime, n},                 {0, 117, 13, n}, R::kInt, 2},
  {{kMinimum, kAutomation, kTickTime, n},                 {0, 117, 11, n}, R::kInt, 2},
  {{kPanoscape, kTimeCode, kEnable},                      {6, 28},         R::kOn, 3},
  {{kReelix, kChannel, kCount, n, m},                     {5, 16, n, m},   R::kInt, 1},
  {{kReelix, kChannel, kDeck, n, m},                      {5, 15, n, m},   R::kInt, 1},
  {{kReelix, kDSP, n},                                    {5, 19, n},      R::kPercent, 15},
  {{kReelix, kDeck, kDuration, n, m},                     {5, 3, n, m},    R::kInt64, 29},
  {{kReelix, kDeck, kHold, n, m},                         {5, 25, n, m},   R::kOn, 3},
  {{kReelix, kDeck, kIsolate, n, m},                      {5, 17, n, m},   R::kOn, 3},
  {{kReelix, kDeck, kLabel, n, m},                        {5, 10, n, m},   R::kString, 16},
  {{kReelix, kDeck, kMedia, n, m},                        {5, 1, n, m},    R::kMessage, 28},
  {{kReelix, kDeck, kPosition, n, m},                     {5, 4, n, m},    R::kInt64, 29},
  {{kReelix, kDeck, kStatus, n, m},                       {5, 2, n, m},    R::kInt, 36},
  {{kReelix, kMaximum, kMemory, n},                       {5, 14, n},      R::kInt, 1},
  {{kReelix, kMedia, kPath, n},                           {5, 0, n},       R::kString, 16},
  {{kReelix, kMedia, kTrack, kPath, kSet, n},             {5, 27, n},      R::kMessage, 28},
  {{kReelix, kMedia, kTrack, kPath, kShapeFactor, n},     {5, 28, n},      R::kMessage, 28},
  {{kReelix, kMemory, n},                                 {5, 13, n},      R::kInt, 1},
  {{kReelix, kRecording, kPath, n},                       {5, 20, n},      R::kString, 16},
  {{kReelix, kShapeFactor, kStatus, n},                   {5, 24, n},      R::kInt, 1},
  {{kReelix, kTimeCode, kEnable, n},                      {5, 22, n},      R::kOn, 3},
  {{kReelix, kTrack, kCount, n, m},                       {5, 11, n, m},   R::kInt, 1},
  {{kReelix, kTrack, kDuration, n, m},                    {5, 5, n, m},    R::kInt64, 29},
  {{kReelix, kTrack, kLabel, n, m},                       {5, 6, n, m},    R::kString, 16},
  {{kReelix, kTrack, kLoopback, n, m},                    {5, 21, n, m},   R::kInt64, 29},
  {{kReelix, kTrack, kMedia, kStatus, n},                 {5, 30, n},      R::kMessage, 28},
  {{kReelix, kTrack, kPath, kLabel, n},                   {5, 29, n},      R::kMessage, 28},
  {{kReelix, kTrack, kPath, kMedia, n, m},                {5, 12, n, m},   R::kString, 16},
  {{kReelix, kTrack, kShapeFactor, n, m},                 {5, 23, n, m},   R::kMessage, 28},
  {{kSet, kBus, kTrajectory, kDuration, n},               {7, 4, n},       R::kTicksPlus3, 1},
  {{kSet, kBus, kTrajectory, kPosition, n},               {7, 6, n},       R::kTicksPlus1, 1},
  {{kSet, kBus, kTrajectory, kPositionPercent, n},        {7, 5, n},       R::kFractionPlus1, 15},
  {{kSet, kBus, kTrajectory, kRepetitions, n},            {7, 3, n},       R::kFractionPlus3, 14},
  {{kSystem, kAux, kMute},                                {6, 6},          R::kOn, 3},
  {{kSystem, kIsolate, n, m},                             {6, 2, n, m},    R::kInt, 31},
  {{kSystem, kLevel},                                     {0, 2},          R::kTaper, 12},
  {{kSystem, kLowLevel, kFadeTime},                       {6, 18},         R::kX10, 41},
  {{kSystem, kLowLevel, kMeter, kServer},                 {6, 29},         R::kString, 16},
  {{kSystem, kMute},                                      {6, 3},          R::kOn, 3},
  {{kSystem, kTimeCode, kEnable},                         {6, 26},         R::kOn, 3},
  {{kSystem, kTrim},                                      {0, 5},          R::kTaper, 12},
  {{kSystem, kUnknown},                                   {6, 14},         R::kInt, 1},
  // Only the first place is matched; the frame does not report the index back.
  {{kTimeCode, DroppedIndex(n)},                          {6, 5, n},       R::kInt, 1},
  {{kMaster, kReelix, kDeck, kIsolate, n},                {5, 18, n},      R::kOn, 3},
  {{kMaster, kReelix, kDeck, kHold, n},                   {5, 26, n},      R::kOn, 3},
  // Channel selectors the frame may report for a kind we do not know.
  {{kUnknown, kActive, kChannel, kSet, n},                {6, 35, kAnyValue, n}, R::kString, 16, R::kSame, -1, true},
  {{kUnknown, kChannel, kActive, n},                      {6, 36, kAnyValue, n}, R::kOn, 3, R::kSame, -1, true},
};
// clang-format on

constexpr uint32_t kMaxFrameTokens = 4;

// Gives the exact array size for BuildRows, and must therefore count by the same test that
// BuildRows uses to skip. Too small a count would make BuildRows write past the array, which
// constant evaluation rejects.
constexpr uint32_t CountRows() {
  uint32_t count = sizeof(kOtherSpecs) / sizeof(kOtherSpecs[0]);
  for (const ChannelSpec& spec : kChannelSpecs) {
    // An empty pattern, written {} in the table, has size 0 and adds nothing.
    for (const Pattern& frame : spec.frames) count += frame.size > 0 ? 1 : 0;
  }
  return count;
}

// Also sizes the link arrays of both indexes, which hold one link for each row.
constexpr uint32_t kNumRows = CountRows();

// Expands the specs into uniform rows at compile time. Channel rows come first, grouped by kind in
// the order of kChannelKinds, and the other rows follow. A row's position here becomes its number
// in both indexes.
constexpr std::array<FrameRow, kNumRows> BuildRows() {
  std::array<FrameRow, kNumRows> rows{};
  uint32_t next = 0;
  for (uint32_t kind = 0; kind < kNumKinds; ++kind) {
    for (const ChannelSpec& spec : kChannelSpecs) {
      // Must stay the exact opposite of the test in CountRows, or the number of rows filled would
      // no longer equal the size of the array.
      if (spec.frames[kind].size == 0) continue;
      FrameRow& row = rows[next++];
      // The kind's name code becomes the first token, and the spec's own tokens move up by one.
      // For the Input column, {kLevel, n} turns into {kInput, kLevel, n}, paired with {0, 14, n}.
      row.controlPoint.tokens[0] = Token(kChannelKinds[kind]);
      // The second condition stops the copy at the end of the token array when a spec is too long.
      // The tokens lost that way do not go unnoticed, because the size set below still counts
      // them.
      for (uint32_t i = 0; i < spec.controlPoint.size && i + 1 < Pattern::kMaxTokens; ++i)
        row.controlPoint.tokens[i + 1] = spec.controlPoint.tokens[i];
      // Deliberately not clamped: a spec that already fills Pattern::kMaxTokens gives a size one
      // above the limit, and RowsAreWellFormed then stops the build instead of letting a shortened
      // row through.
      row.controlPoint.size = uint8_t(spec.controlPoint.size + 1);
      row.frame = spec.frames[kind];
      row.rule = spec.rule;
      // For Dynamics Meter this keeps kTaper going out and kMeter coming back. For a spec that
      // leaves the field alone, both directions get the same rule.
      row.reverseRule = spec.reverseRule == Rule::kSame ? spec.rule : spec.reverseRule;
      row.category = spec.category;
      row.reverseCategory = spec.category;
      row.reverseOnly = spec.reverseOnly;
    }
  }
  // These rows continue with the same counter, so their numbers start right after the last channel
  // row.
  for (const OtherSpec& spec : kOtherSpecs) {
    FrameRow& row = rows[next++];
    row.controlPoint = spec.controlPoint;
    row.frame = spec.frame;
    row.rule = spec.rule;
    row.reverseRule = spec.reverseRule == Rule::kSame ? spec.rule : spec.reverseRule;
    row.category = spec.category;
    // Any negative value selects the forward category. The cast is reached only for values of 0
    // and above.
    row.reverseCategory = spec.reverseCategory < 0 ? spec.category : uint8_t(spec.reverseCategory);
    row.reverseOnly = spec.reverseOnly;
  }
  return rows;
}

// Both indexes refer to rows by their position in this array, and the look-up functions return
// pointers into it. Those pointers stay valid for the life of the program, so a caller has nothing
// to free.
constexpr std::array<FrameRow, kNumRows> kRows = BuildRows();

// Checks the facts that the index builders and look-ups use without testing them again: pattern
// lengths, a name in the first place, and a fixed group and parameter within the bounds of
// ReverseIndex::head.
constexpr bool RowsAreWellFormed() {
  for (const FrameRow& row : kRows) {
    // Too long a control point would make MatchPattern and WritePattern read past the token array,
    // since both loop up to the size.
    if (row.controlPoint.size > Pattern::kMaxTokens || row.frame.size > kMaxFrameTokens) return false;
    // Every row is found through its first name and its group and parameter.
    if (row.controlPoint.tokens[0].kind != TokenKind::kName || row.frame.size < 2) return false;
    // A frame pattern of exactly two tokens is allowed, as in {0, 2} for System Level. The size
    // was tested above, so both tokens read here belong to the pattern.
    const Token& group = row.frame.tokens[0];
    const Token& parameter = row.frame.tokens[1];
    // The limits 7 and 127 mirror the [8][128] dimensions of ReverseIndex::head and the range test
    // in FindRowForFrame. A new group 8 would need all three changed together.
    if (group.kind != TokenKind::kConst || group.value > 7) return false;
    if (parameter.kind != TokenKind::kConst || parameter.value > 127) return false;
  }
  return true;
}
static_assert(RowsAreWellFormed(), "a conversion row is too long or cannot be indexed");

// Marks the end of a chain as well as an empty one. Row 0 is a real row, so 0 could not serve for
// this.
constexpr uint16_t kNoRow = 0xFFFF;
// Keeps row numbers within uint16_t and keeps the end marker from ever being the number of a row.
static_assert(kNumRows < kNoRow);

// Going to the frame: the first name picks a kind slot, the second place a chain of rows
// (slot kNonNameSecond for rows whose second place is not a name), tried in table order.
constexpr uint32_t kMaxKindSlots = 24;
// Name codes plus 128 give keys 0 to 127, so 128 is the first key that no name can produce. This
// is why each slot has 129 heads rather than 128.
constexpr uint32_t kNonNameSecond = 128;

struct ForwardIndex {
  // Indexed by the first name's code plus 128; -1 means that no forward row starts with that name.
  // Going through slots keeps the head table at 24 times 129 entries, 3096, where one line per
  // possible name would take 16512.
  int8_t slotOfFirstName[128] = {};
  uint16_t head[kMaxKindSlots][129] = {};
  // One link per row is enough, because a row sits in at most one forward chain: its first two
  // places decide which.
  uint16_t next[kNumRows] = {};
  // Counts the slots handed out so far, and doubles as the sign of a failed build when it is 0.
  uint32_t numSlots = 0;
};

// How narrowly a place selects: a named or fixed place before a non-zero one, both
// before a place that takes anything (an index, a name not examined, the end).
constexpr int32_t Specificity(const Token& token) {
  switch (token.kind) {
    case TokenKind::kName:
    case TokenKind::kConst: return 0;
    case TokenKind::kNonZero: return 1;
    // Takes in both kinds of index, the unexamined name, the any-value place and the end of a
    // pattern. The numbers serve only for comparison, a lower one being narrower.
    default: return 2;
  }
}

// True when `a` must be tried before `b`: at the first place where they differ in
// specificity, `a` is the narrower. So Input Delay Enable n is found before Input
// Delay n would copy Enable as its index.
constexpr bool IsNarrower(const Pattern& a, const Pattern& b) {
  // Runs over the full token array and not just up to the size, so a short pattern is compared by
  // its end tokens, which rank with an index.
  for (uint32_t i = 0; i < Pattern::kMaxTokens; ++i) {
    const int32_t sa = Specificity(a.tokens[i]);
    const int32_t sb = Specificity(b.tokens[i]);
    // The first difference decides and later places no longer count. Between {kInput, kDelay,
    // kEnable, n} and {kInput, kDelay, n}, places 0 and 1 tie at 0, then place 2 gives 0 against
    // 2, so the longer one goes first.
    if (sa != sb) return sa < sb;
  }
  // Equal patterns are not narrower than each other. InsertIntoChain relies on this to walk past
  // its equals and so keep table order.
  return false;
}

// Links row `r` into the chain at `head`, after every row at least as narrow (table
// order among equals).
constexpr void InsertIntoChain(uint16_t* head, uint16_t* next, uint16_t r, bool byControlPoint) {
  // Points at the link to be changed, which is either the chain's head or the next entry of the
  // row passed last. Inserting at the front, in the middle and at the end then needs no separate
  // cases.
  uint16_t* link = head;
  while (*link != kNoRow) {
    // The forward index orders by the side it matches, the control point, and the reverse index by
    // the frame pattern. Ordering by the other side would let a broad row hide a narrow one.
    const Pattern& here = byControlPoint ? kRows[*link].controlPoint : kRows[*link].frame;
    const Pattern& mine = byControlPoint ? kRows[r].controlPoint : kRows[r].frame;
    if (IsNarrower(mine, here)) break;
    link = &next[*link];
  }
  // The new row has to take over the rest of the chain before the link is overwritten, or the rows
  // behind it would be lost.
  next[r] = *link;
  *link = r;
}

constexpr ForwardIndex BuildForwardIndex() {
  ForwardIndex index;
  // Slot 0 is a valid slot, so the zeros from the initializer cannot mean "none" and are replaced.
  for (int8_t& slot : index.slotOfFirstName) slot = -1;
  for (auto& heads : index.head)
    for (uint16_t& head : heads) head = kNoRow;
  // InsertIntoChain sets the link of each row it places; the filling leaves the reverse-only rows,
  // which it never sees, with an end marker instead of a link to row 0.
  for (uint16_t& link : index.next) link = kNoRow;
  // Ascending order is what makes the earlier of two equally narrow rows stay in front.
  for (uint32_t r = 0; r < kNumRows; ++r) {
    const FrameRow& row = kRows[r];
    if (row.reverseOnly) continue;
    // The first token is known to be a name from RowsAreWellFormed, and name codes from -128 to -1
    // land on 0 to 127.
    const int32_t first = row.controlPoint.tokens[0].value + 128;
    if (index.slotOfFirstName[first] < 0) {
      // An index that is only value-initialized has numSlots 0, which no successful build has, so
      // the static_assert after kForward catches it and stops the compilation. Raising
      // kMaxKindSlots makes room for more first names.
      if (index.numSlots == kMaxKindSlots) return ForwardIndex{};  // fails the check below
      index.slotOfFirstName[first] = int8_t(index.numSlots++);
    }
    const Token& second = row.controlPoint.tokens[1];
    // The size test keeps a one-token pattern from being filed under a second name. Input Level is
    // filed under kLevel + 128, while TimeCode with its dropped index goes under kNonNameSecond.
    const uint32_t key = (row.controlPoint.size > 1 && second.kind == TokenKind::kName)
                             ? uint32_t(second.value + 128)
                             : kNonNameSecond;
    InsertIntoChain(&index.head[index.slotOfFirstName[first]][key], index.next, uint16_t(r), true);
  }
  return index;
}

constexpr ForwardIndex kForward = BuildForwardIndex();
static_assert(kForward.numSlots > 0, "too many first names for the forward index");

// Coming back: group and parameter pick a chain of rows, tried in table order.
struct ReverseIndex {
  // Addressed directly by group and parameter, without slots, since both are small fixed numbers
  // in every row. Many entries hold just the end marker.
  uint16_t head[8][128] = {};
  uint16_t next[kNumRows] = {};
};

constexpr ReverseIndex BuildReverseIndex() {
  ReverseIndex index;
  for (auto& heads : index.head)
    for (uint16_t& head : heads) head = kNoRow;
  for (uint16_t& link : index.next) link = kNoRow;
  // Takes in the reverse-only rows too, unlike the forward build, since this is the direction they
  // exist for.
  for (uint32_t r = 0; r < kNumRows; ++r) {
    const FrameRow& row = kRows[r];
    uint16_t* head = &index.head[row.frame.tokens[0].value][row.frame.tokens[1].value];
    // Ordering by the frame pattern puts fixed selectors before open ones. In the chain of {3, 9},
    // the rows for X, Y and Z come before the one with kAnyValue, so {3, 9, n, 1} gives Y and {3,
    // 9, n, 5} gives kUnknown.
    InsertIntoChain(head, index.next, uint16_t(r), false);
  }
  return index;
}

constexpr ReverseIndex kReverse = BuildReverseIndex();

// Matches `pattern` against `address`, recording the index variables; see TokenKind for
// what each place requires.
bool MatchPattern(const Pattern& pattern, const ControlPointAddress& address, int16_t vars[2]) {
  // Only the places of the pattern are compared. Components of the address beyond them are
  // ignored, so they do not prevent a match.
  for (uint32_t i = 0; i < pattern.size; ++i) {
    const Token& token = pattern.tokens[i];
    const int16_t component = address[i];
    switch (token.kind) {
      case TokenKind::kName:
      case TokenKind::kConst:
        // A failure here may leave vars partly filled from earlier places, which is why both
        // callers start each row with a fresh array.
        if (component != token.value) return false;
        break;
      case TokenKind::kNonZero:
        if (component == 0) return false;
        break;
      case TokenKind::kIndex:
      case TokenKind::kDroppedIndex:
        // The component is taken as it is, with no range check, so even a name code is accepted as
        // an index. The order of the chain, not this function, keeps a name from being swallowed
        // when a narrower row exists.
        vars[token.value] = component;
        break;
      case TokenKind::kAnyName:
      case TokenKind::kAny:
      case TokenKind::kEnd:
        break;
    }
  }
  return true;
}

// Writes the other side of a matched row; `forward` tells which side is being written,
// since a dropped index is written only going to the frame.
ControlPointAddress WritePattern(const Pattern& pattern, const int16_t vars[2], bool forward) {
  ControlPointAddress out;
  // Places after the end of the pattern are not written and keep what a newly constructed address
  // holds.
  for (uint32_t i = 0; i < pattern.size; ++i) {
    const Token& token = pattern.tokens[i];
    switch (token.kind) {
      case TokenKind::kIndex: out[i] = vars[token.value]; break;
      // TimeCode 7 goes out as {6, 5, 7} through the plain n on the frame side. Coming back, {6,
      // 5, 7} ends in this branch and gives TimeCode with 0 in its second place.
      case TokenKind::kDroppedIndex: out[i] = forward ? vars[token.value] : int16_t(0); break;
      case TokenKind::kAny:
      case TokenKind::kEnd: out[i] = 0; break;
      // Names and fixed numbers are written as they stand, while NonZero and AnyName give the
      // value passed when the token was made. That value, not the one matched, is what appears on
      // the other side.
      default: out[i] = token.value; break;
    }
  }
  return out;
}

const FrameRow* WalkForwardChain(uint16_t r, const ControlPointAddress& address, ControlPointAddress& outFrame) {
  // Starts at any row number, kNoRow included, so an empty chain needs no test by the caller.
  // Since the chain is sorted, the first match is also the narrowest.
  for (; r != kNoRow; r = kForward.next[r]) {
    int16_t vars[2] = {0, 0};
    if (!MatchPattern(kRows[r].controlPoint, address, vars)) continue;
    // The output is assigned only after a match, so outFrame keeps its former content when the
    // walk returns null.
    outFrame = WritePattern(kRows[r].frame, vars, true);
    return &kRows[r];
  }
  return nullptr;
}

}  // namespace

const FrameRow* FindRowForControlPoint(const ControlPointAddress& address, ControlPointAddress& outFrame) {
  // Name codes are -128 to -1; anything below is no name and indexes nothing here.
  const int16_t first = address[0];
  // These bounds keep first + 128 inside slotOfFirstName. kMinimum acts here as the lowest name
  // code, although the table also uses it as an ordinary name.
  if (first >= 0 || first < kMinimum) return nullptr;
  const int8_t slot = kForward.slotOfFirstName[first + 128];
  if (slot < 0) return nullptr;
  const int16_t second = address[1];
  // The same bounds are needed for the second place, but failing them is no error: an index there,
  // as in TimeCode 4, simply goes on to the chain for non-names.
  if (second < 0 && second >= kMinimum) {
    const FrameRow* row = WalkForwardChain(kForward.head[slot][second + 128], address, outFrame);
    // A miss must not end the search, because a row with an index in the second place could still
    // take this name. Rows that name the second place are thus preferred over those that do not.
    if (row != nullptr) return row;
  }
  // Rows whose second place is an index take any component there, names included.
  return WalkForwardChain(kForward.head[slot][kNonNameSecond], address, outFrame);
}

const FrameRow* FindRowForFrame(const ControlPointAddress& frame, ControlPointAddress& outAddress) {
  const int16_t group = frame[0];
  const int16_t parameter = frame[1];
  // The values come from the address passed in and index the head table directly, so they are
  // tested before use. An address outside the table is treated like an unknown parameter and gives
  // null.
  if (group < 0 || group > 7 || parameter < 0 || parameter > 127) return nullptr;
  for (uint16_t r = kReverse.head[group][parameter]; r != kNoRow; r = kReverse.next[r]) {
    int16_t vars[2] = {0, 0};
    // Group and parameter are compared once more as the first two tokens, which always agree
    // within this chain; the later places make the choice.
    if (!MatchPattern(kRows[r].frame, frame, vars)) continue;
    // Indexes may change places between the two sides. {0, 51, 2, 7} matches {0, 51, m, n} with m
    // = 2 and n = 7, and is written as Input Assign Enable 7 2. If no row matches, outAddress is
    // left untouched.
    outAddress = WritePattern(kRows[r].controlPoint, vars, false);
    return &kRows[r];
  }
  return nullptr;
}

}  // namespace frameconv
}  // namespace msgkit
