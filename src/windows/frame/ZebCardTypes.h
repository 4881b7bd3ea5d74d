// ZebCardTypes.h — card type numbers, their names and kinds, and the card factory.
#pragma once

#include <QString>

#include <cstdint>

class QWidget;

namespace msgkit {

class Message;
class ZebCard;
class ZebSlot;

/// Card kinds: the unit of a page's remembered card states and of template matching.
enum class ZebCardKind : int32_t {
  kNone = -1,
  kEmpty = 0,
  kCobraNet = 1,
  kLink = 2,
  kADAT = 3,
  kAESEBU = 4,
  kAnalogInput = 5,
  kAnalogOutput = 6,
  kSystemDSP = 7,
  kExpansionDSP = 8,
  kController = 9,
  kRoomAcoustics = 10,
  kLoopback = 11,
  kCommSync = 12,
  kDiagnostic = 13,
  kMicLineInput = 14,
};
constexpr int32_t kNumCardKinds = 15;
constexpr int32_t kNumCardTypes = 38;

/// The display name of `type`; "???" for numbers without a card.
[[nodiscard]] QString GetCardTypeName(int32_t type);
/// The kind of `type`; -1 for numbers without a card.
[[nodiscard]] int32_t CardKindOfType(int32_t type);
/// The controller card's playback-track code of `type` (0 none, 1-4 for 8-32 tracks); -1 otherwise.
[[nodiscard]] int32_t ControllerTrackCodeOfType(int32_t type);

/// Makes the card the message's "cardType" names and lets it restore the rest; null when
/// "cardType" is absent, not LONG, or names no card. The caller owns the card.
[[nodiscard]] ZebCard* CreateCardFromMessage(const Message& card, QWidget* parent, ZebSlot* slot, bool resolveConflicts);
/// The card of `type` with its defaults.
[[nodiscard]] ZebCard* CreateCardOfType(int32_t type, QWidget* parent, ZebSlot* slot, bool resolveConflicts);

}  // namespace msgkit
