// FrameClientRequests.h — the Messages a frame's request turns into for GUI clients:
// windows, selections, the capture window and custom buttons; and the frame's
// hardware report as a configuration frame entry.
#pragma once

#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit {

/// What-codes sent to GUI clients.
constexpr uint32_t kOpenWindowCode = MakeTypeCode("Cret");
constexpr uint32_t kOpenNamedWindowCode = MakeTypeCode("Creu");
constexpr uint32_t kWindowIndexesCode = MakeTypeCode("Crew");
constexpr uint32_t kSelectCode = MakeTypeCode("Crev");
constexpr uint32_t kCaptureSelectionCode = MakeTypeCode("Crex");
constexpr uint32_t kOpenLayoutCode = 0x4372657F;    // "Cre" + 0x7F
constexpr uint32_t kCustomButtonCode = 0x43726582;  // "Cre" + 0x82
constexpr uint32_t kHardwareReportCode = MakeTypeCode("Cre{");

/// Each takes the request's bytes from the class byte (`f`, `n` bytes) and returns
/// the Message for the clients, or null when the request is too short, leads to
/// nothing, or a field could not be added. No read goes past `n`.
class FrameClientRequests {
 public:
  /// Command 82: 'Cret' (window type and action, 'Crew' indexes when given).
  [[nodiscard]] static MessageRef BuildOpenWindow(const uint8_t* f, uint32_t n);
  /// Command 83: 'Creu' (window type name and action, 'Crew' indexes when given).
  [[nodiscard]] static MessageRef BuildOpenNamedWindow(const uint8_t* f, uint32_t n);
  /// Command 84: 'Crev' (selection text, action and one address).
  [[nodiscard]] static MessageRef BuildSelect(const uint8_t* f, uint32_t n);
  /// Command 85: 'Cret' for the capture window with a 'Crex' (subcue types, action,
  /// ten capture states when present).
  [[nodiscard]] static MessageRef BuildCaptureWindow(const uint8_t* f, uint32_t n);
  /// Command 100: "Cre" + 0x82 (window type, button key, action and, unless the action
  /// is 2, the button's options).
  [[nodiscard]] static MessageRef BuildCustomButton(const uint8_t* f, uint32_t n);
  /// Command 98: the layout options byte and file name; false when too short.
  [[nodiscard]] static bool ReadLayoutRequest(const uint8_t* f, uint32_t n, bool& moreLayout, bool& loadPorts,
                                              String& fileName);
  /// The custom-button options of `b` (`m` bytes) added to `out`: -1 when a field
  /// could not be added, else 0 (an unknown version byte is logged and ends reading).
  [[nodiscard]] static int32_t ParseModifyCustomButtonsOptionsFromSysex(const uint8_t* b, uint32_t m,
                                                                         Message& out);
  /// A colour text "r, g, b" as r × 65,536 + g × 256 + b (each modulo 256, missing 0).
  [[nodiscard]] static int32_t ParseColourText(const String& text);
  /// The text at `pos` up to its NUL or `n`; `next` is the position after the NUL (or n).
  [[nodiscard]] static String TextAt(const uint8_t* f, uint32_t n, uint32_t pos, uint32_t* next = nullptr);

  /// The hardware report of frame `frame` (report bytes `d`, `length` of them) as a
  /// 'Cre{' frame entry; null when a field could not be added.
  [[nodiscard]] static MessageRef BuildHardwareReport(uint8_t frame, const uint8_t* d, uint32_t length);
};

}  // namespace msgkit
