// IZebConfigOwner.h — what the pages, slots and cards of a frame configuration ask of the
// window that owns them.
#pragma once

#include <QString>

#include <cstdint>

namespace msgkit {

class ZebIndexSet;

class IZebConfigOwner {
 public:
  IZebConfigOwner() = default;
  IZebConfigOwner(const IZebConfigOwner&) = delete;
  IZebConfigOwner& operator=(const IZebConfigOwner&) = delete;
  virtual ~IZebConfigOwner() = default;

  /// The valid index set of `kind` (0-5), null for another kind.
  [[nodiscard]] virtual ZebIndexSet* GetIndexSet(int32_t kind) = 0;
  /// Asks for the coalesced refresh of the DSP load indicators.
  virtual void UpdateDSPLoadEstimates() = 0;
  /// Asks for the delayed contents-changed mark (true) or its clearing (false).
  virtual void RequestDelayedContentsChangedSet(bool changed) = 0;
  /// The configuration changed now.
  virtual void ContentsChanged() = 0;
  /// "Input Channels", "Output Channels", ... for index kinds 0-5.
  [[nodiscard]] virtual QString GetIndexKindName(int32_t kind) const = 0;
  /// The estimated load of DSP `dsp` in load units (20000 per DSP).
  [[nodiscard]] virtual int32_t GetDSPLoad(int32_t dsp) const = 0;
  /// Shows the setup of playback drive `drive` of frame `frame` (-1 for the extensions);
  /// nothing where the owner has no such dialog.
  virtual void ShowSetupDriveDialog(int32_t frame, int16_t drive) {
    (void)frame;
    (void)drive;
  }
};

}  // namespace msgkit
