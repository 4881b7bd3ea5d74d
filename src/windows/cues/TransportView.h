// TransportView.h — the paged view of transport rows, one per cue-list player, with the display flags they share.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#endif
#include "widgets/OrvPageView.h"
#include "windows/cues/TransportTableWidget.h"

#include <cstdint>

namespace msgkit {

class IAutomationUpdateGateway;
class OrvStandardWindow;
class TransportRow;

/// Rows of the Automation indices (the frame's players), stacked vertically under one
/// pager of 1..16 rows. Holds the display flags and colours the rows share and the last
/// restored state, whose "tw_row" entries give new rows their table layouts. GUI thread only.
class TransportView : public OrvPageView {
  Q_OBJECT
 public:
  /// `window` may be null (its window-state uploads are then skipped).
  TransportView(OrvStandardWindow* window, IControlPointValueUpdateGateway* hostGateway,
                IControlPointValueUpdateGateway* controlPointGateway, IAutomationUpdateGateway* hostAutomationGateway,
                IAutomationUpdateGateway* automationGateway, QWidget* parent);

  /// The base's keys and one "tw_row" per row in row order; -1 when any fails.
  [[nodiscard]] int32_t SaveState(Message& message) const override;
  void RestoreState(const Message& message) override;
  [[nodiscard]] ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override;
  OrvPageStrip* CreateStrip(QWidget* container) override;
  QLayout* CreateStripLayout(QWidget* container, bool vertical) override;

  /// Applies the flags to every row when they changed.
  void SetDisplayFlags(int32_t flags);
  [[nodiscard]] int32_t GetDisplayFlags() const { return flags_; }
  [[nodiscard]] const TransportColors& GetColors() const { return colors_; }
  void SetColors(const TransportColors& colors) { colors_ = colors; }
  [[nodiscard]] OrvStandardWindow* GetWindow() const { return window_; }
  [[nodiscard]] TransportRow* GetRow(uint32_t i) const;
  /// Asks the window for a delayed state upload (nothing without a window).
  void RequestStateUpload() const;

 private:
  IControlPointValueUpdateGateway* hostGateway_;
  IControlPointValueUpdateGateway* controlPointGateway_;
  IAutomationUpdateGateway* hostAutomationGateway_;
  IAutomationUpdateGateway* automationGateway_;
  MessageRef restored_;
  int32_t flags_ = -6465;
  TransportColors colors_;
  OrvStandardWindow* window_;
};

}  // namespace msgkit
