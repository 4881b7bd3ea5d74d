// ConsoleWindow.h — the console window: every input as a console strip, with aux flips and aux paging from the host.
#pragma once

#include "windows/mixing/MastersWindow.h"

#include <cstdint>

namespace msgkit {

/// Window type 'ovw@': a masters window of the inputs whose view is a
/// `ConsoleMastersView`. The host's "rowidx" pages the auxes; "flipidx" puts an aux on
/// the faders, or (below 0) unflips every strip and keeps the flip auxes. Owned by the
/// application; GUI thread only.
class ConsoleWindow : public MastersWindow {
  Q_OBJECT

 public:
  ConsoleWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);

  [[nodiscard]] uint32_t GetWindowType() const override;
  MastersView* CreateMastersView(QWidget* parent) override;
  void SetSecondaryPageIndex(int32_t index) override;
  void SetFlipIndex(int32_t index) override;
};

}  // namespace msgkit
