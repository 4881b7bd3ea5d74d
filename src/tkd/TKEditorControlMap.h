// TKEditorControlMap.h — control ids of the editor module, by panel section.
#pragma once

#include <cstdint>

namespace msgkit::editor {

// Clipboards: copy and paste keys, the view key, eight copy and eight paste selectors.
constexpr uint16_t kCopyKey0 = 0x1020;  // + clipboard
constexpr uint16_t kClipboardViewKey = 0x1022;
constexpr uint16_t kCopySelectorFirst = 0x1023;  // + section (Trim .. Sends)
constexpr uint16_t kPasteSelectorFirst = 0x102B;
constexpr uint16_t kPasteKey0 = 0x1033;  // + clipboard
constexpr int32_t kNumSections = 8;

// Channel fader and input section.
constexpr uint16_t kFader = 0x1500;
constexpr uint16_t kListenKey = 0x1223;
constexpr uint16_t kIsolateKey = 0x1220;
constexpr uint16_t kSoloKey = 0x1221;
constexpr uint16_t kAnalogScaleEncoder = 0x1015;
constexpr uint16_t kAnalogScaleDisplay = 0x1013;
constexpr uint16_t kTrimDisplay = 0x1014;
constexpr uint16_t kTrimEncoder = 0x1016;
constexpr uint16_t kInvertKey = 0x101F;
constexpr uint16_t kVGroupEncoder = 0x1342;
constexpr uint16_t kVGroupKey = 0x1302;
constexpr uint16_t kIsolateKeys[3] = {0x1037, 0x1335, 0x111F};
constexpr uint16_t kSoloEnableKey = 0x140D;
constexpr uint16_t kClearSolosKey = 0x140E;
constexpr uint16_t kListenHoldKey = 0x1336;
constexpr uint16_t kClearListensKey = 0x1337;
constexpr uint16_t kCommittedMeter0 = 0x1226;  // + side
constexpr uint16_t kClearClipsKey = 0x1222;
constexpr uint16_t kPanMeter = 0x1225;
constexpr uint16_t kPanEncoder = 0x1224;
constexpr uint16_t kLevelKey = 0x1303;
constexpr uint16_t kLevelWaitEncoder = 0x1343;
constexpr uint16_t kLevelFadeEncoder = 0x1344;
constexpr uint16_t kPanKey = 0x1301;
constexpr uint16_t kPanWaitEncoder = 0x1340;
constexpr uint16_t kPanFadeEncoder = 0x1341;

// EQ section (b = band 0..5).
constexpr int32_t kNumEQBands = 6;
constexpr uint16_t kEQEnableKey = 0x111E;
constexpr uint16_t kEQTypeKey0 = 0x1100;   // + b
constexpr uint16_t kEQBandKey0 = 0x1106;   // + b
constexpr uint16_t kEQQEncoder0 = 0x110C;  // + b
constexpr uint16_t kEQFrequencyEncoder0 = 0x1112;
constexpr uint16_t kEQGainEncoder0 = 0x1118;

// Dynamics and delay.
constexpr uint16_t kDynamicsMeter0 = 0x1038;
constexpr uint16_t kDynamicsMeter1 = 0x1039;
constexpr uint16_t kDynamicsEnableKey = 0x1035;
constexpr int32_t kNumDynamicsStrips = 6;
constexpr uint16_t kDynamicsStripKey0 = 0x1004;      // + p
constexpr uint16_t kDynamicsStripEncoder0 = 0x1017;  // + p
constexpr uint16_t kDelayKey = 0x100A;
constexpr uint16_t kDelayEncoder = 0x101D;

// Bus assign (s = bus slot 0..15).
constexpr int32_t kNumBusSlots = 16;
constexpr uint16_t kBusAssignModeKey = 0x1401;
constexpr uint16_t kBusAssignEncoder = 0x1410;
constexpr uint16_t kBusAssignDisplayFirst = 0x1200;
/// Even slots sit in the first row of eight, odd slots in the second.
constexpr uint16_t BusSlotColumn(int32_t slot) { return static_cast<uint16_t>((slot & 1) * 8 + slot / 2); }
constexpr uint16_t BusAssignDisplayOfSlot(int32_t slot) { return kBusAssignDisplayFirst + BusSlotColumn(slot); }
constexpr uint16_t BusAssignKeyOfSlot(int32_t slot) { return 0x1210 + BusSlotColumn(slot); }

// Kind, side and view keys.
constexpr uint16_t kKindKeyInput = 0x1402;
constexpr uint16_t kKindKeyAux = 0x1404;
constexpr uint16_t kKindKeyBus = 0x1406;
constexpr uint16_t kKindKeyOutput = 0x1408;
constexpr uint16_t kKindKeyVGroup = 0x140A;
constexpr uint16_t kKindKeySystem = 0x140B;
constexpr uint16_t kViewModeKeys[4] = {0x1403, 0x1405, 0x1407, 0x1409};  // modes 0..3
constexpr uint16_t kFixedChannelKey = 0x1304;
/// Crosspoint paging: (direction, axis) = (-1, 1), (-1, 0), (+1, 0), (+1, 1).
constexpr uint16_t kCrosspointNavFirst = 0x1330;
constexpr int32_t kNumCrosspointNavKeys = 4;

// Crosspoint strips (k = strip 0..15, j = strip pair 0..7).
constexpr int32_t kNumStrips = 16;
constexpr uint16_t kStripSelectKey0 = 0x1310;  // + k
constexpr uint16_t kStripKey0 = 0x1320;        // + k
constexpr uint16_t kStripMeter0 = 0x1380;      // + k
constexpr uint16_t kStripEncoder0 = 0x1345;    // + k
constexpr uint16_t kStripPreKey0 = 0x1368;     // + k
constexpr uint16_t kStripPairKeyA0 = 0x1378;   // + j
constexpr uint16_t kStripPairKeyB0 = 0x1360;   // + j

// Crosspoint detail and the rest.
constexpr uint16_t kDetailPanKey = 0x1307;
constexpr uint16_t kDetailPanWaitEncoder = 0x1355;
constexpr uint16_t kDetailPanFadeEncoder = 0x1356;
constexpr uint16_t kDetailLevelKey = 0x1309;
constexpr uint16_t kDetailLevelWaitEncoder = 0x1357;
constexpr uint16_t kDetailLevelFadeEncoder = 0x1358;
constexpr uint16_t kDetailPreKey = 0x1334;
constexpr uint16_t kFaderFollowsKey = 0x1308;
constexpr uint16_t kSpareLCDKeysA[2] = {0x1000, 0x1003};  // first, last
constexpr uint16_t kSpareLCDKeysB[2] = {0x100B, 0x1012};  // first, last
constexpr uint16_t kSpareKey = 0x1400;
constexpr uint16_t kSpareBrightKeys[2] = {0x1338, 0x1339};
constexpr uint16_t kSpareDimKey = 0x133A;

}  // namespace msgkit::editor
