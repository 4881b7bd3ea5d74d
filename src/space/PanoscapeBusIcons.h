// PanoscapeBusIcons.h — the built-in pictures of a Panoscape bus page's tool, zoom, transport and editor buttons.
#pragma once

#include <QIcon>

#include <cstdint>

namespace msgkit {

/// Pictures of the bus page's buttons.
enum class BusIcon : uint8_t {
  kSelect = 0, kSpeakerNode = 1, kVirtualNode = 2, kDerivedNode = 3, kSilentNode = 4, kTrisets = 5,
  kTest = 6, kRecord = 7, kZoomIn = 8, kZoomDefault = 9, kZoomOut = 10, kPlay = 11, kPause = 12,
  kStop = 13, kScrollToStart = 14, kScrollLeft = 15, kScrollRight = 16, kScrollToEnd = 17,
  kEditorZoomIn = 18, kEditorZoomFit = 19, kEditorZoomOut = 20,
};

/// The picture of `icon` for the light or the dark colour scheme; the tool pictures
/// (kSelect..kTest) have a checked (On) and an unchecked (Off) drawing. Drawn once per
/// process and scheme, and kept.
[[nodiscard]] QIcon GetBusIcon(BusIcon icon, bool dark);

}  // namespace msgkit
