// ReelixDeck.h — one playback deck's strip: timeline with navigation, label, position, transport, hold, isolate and playlist editor.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "util/SimplePageController.h"
#endif
#include "widgets/OrvPageStrip.h"

#include <QPointer>

#include <cstdint>

class QToolButton;

namespace msgkit {

class AxisLabelsWidget;
class IAutomationUpdateGateway;
class IChannelStripeIndexProvider;
class OrvLabelWidget;
class OrvSetValueButtonWidget;
class OrvSplitter;
class OrvStandardWindow;
class OrvToggleButtonWidget;
class PositionTextWidget;
class RedBracketsTextWidget;
class ReelixDeckSubcueEditor;
class ReelixDecksView;
class SingleAddressSubscriber;
class TapxDisplayWidget;

/// The deck strip's navigation buttons, in row order.
enum class ReelixDeckToolButton { kScrollToStart, kScrollLeft, kScrollRight, kScrollToEnd, kZoomIn, kZoomToFit, kZoomOut, kCount };
/// The deck strip's transport buttons and the status each writes to (Reelix, Deck, Status, u, d).
enum class ReelixDeckTransport { kPlay, kPause, kStopAndRewind, kRecord, kCount };

/// The operator's console for deck d of unit u: the deck's timeline (its own bindings)
/// under a row of scroll and zoom buttons, the label, play position and duration, the
/// transport buttons, hold and isolate, and the deck's playlist editor, each bound to
/// (Reelix, Deck, X, u, d). Made and deleted by its decks view, which pages it; a strip
/// inside a standard window asks it to save its layout when the layout moves. GUI thread.
class ReelixDeck : public OrvPageStrip, public SimplePageController {
  Q_OBJECT

 public:
  ReelixDeck(ReelixDecksView* view, IChannelStripeIndexProvider* stripeProvider,
             IControlPointValueUpdateGateway* watcherGateway, IControlPointValueUpdateGateway* deckGateway,
             IAutomationUpdateGateway* automationGateway, IPageController* pageSource, QWidget* parent);
  ~ReelixDeck() override;

  [[nodiscard]] bool IsVertical() const override { return true; }
  void ConfigurationChanged(const ConfigRef& configuration) override;
  /// The view's page (deck index first) becomes (u, d) for the deck's controls.
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

  /// Bit 1 shows the editor, bit 2 the graphics; bits 4-8 and 14 set the timeline's
  /// per-track mode, labels, envelopes, handles, dragging and track IDs.
  void ApplyVisibleRegions(uint32_t mask);
  void SetSMPTEDisplayFormat(uint32_t format);
  /// Splitter ("rld_spl"), timeline, then editor; -1 at the first failure.
  [[nodiscard]] virtual int32_t SaveState(Message& state) const;
  /// Splitter and timeline whatever they answer, then the editor's answer.
  [[nodiscard]] virtual int32_t RestoreState(const Message& state);

  [[nodiscard]] int16_t GetUnitIndex() const { return unit_; }
  [[nodiscard]] int16_t GetDeckIndex() const { return deck_; }
  [[nodiscard]] TapxDisplayWidget* GetDisplay() const { return display_; }
  [[nodiscard]] ReelixDeckSubcueEditor* GetEditor() const { return editor_; }
  [[nodiscard]] OrvSplitter* GetSplitter() const { return splitter_; }
  [[nodiscard]] QWidget* GetGraphics() const { return graphics_; }
  [[nodiscard]] QWidget* GetDisplayContainer() const { return displayContainer_; }
  [[nodiscard]] AxisLabelsWidget* GetAxisLabels() const { return axisLabels_; }
  [[nodiscard]] QToolButton* GetToolButton(ReelixDeckToolButton which) const;
  [[nodiscard]] OrvSetValueButtonWidget* GetTransportButton(ReelixDeckTransport which) const;
  [[nodiscard]] RedBracketsTextWidget* GetLabelCell() const { return label_; }
  [[nodiscard]] PositionTextWidget* GetPositionCell() const { return position_; }
  [[nodiscard]] OrvLabelWidget* GetDurationLabel() const { return duration_; }
  [[nodiscard]] OrvToggleButtonWidget* GetHoldButton() const { return hold_; }
  [[nodiscard]] OrvToggleButtonWidget* GetIsolateButton() const { return isolate_; }
  [[nodiscard]] QWidget* GetPageLabelButton() const { return pageLabelButton_; }

 public Q_SLOTS:
  /// Enables each navigation button by the timeline's visible range and the deck's duration.
  void UpdateGraphButtons();
  /// The timeline's frame turns blue while the timeline has the keyboard focus.
  void GraphFocusStateChanged();
  /// Pause while playing (2) or recording (3), else play; a deck without status plays.
  void TogglePlayPause();
  void StopPlayback();
  /// The time axis turns purple while the deck is locked to time code.
  void TimeCodeLockOffsetChanged(qint64 offset);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Bind(SingleAddressSubscriber* widget, int16_t kind);
  void BuildInfoRow(QWidget* info, IControlPointValueUpdateGateway* gateway);
  void BuildToolRow(QWidget* graphics);
  void ConnectToWindow();

  ReelixDecksView* view_;
  IChannelStripeIndexProvider* stripeProvider_;
  OrvSplitter* splitter_ = nullptr;
  QWidget* graphics_ = nullptr;
  QWidget* displayContainer_ = nullptr;
  ReelixDeckSubcueEditor* editor_ = nullptr;
  AxisLabelsWidget* axisLabels_ = nullptr;
  TapxDisplayWidget* display_ = nullptr;
  OrvSetValueButtonWidget* transport_[int(ReelixDeckTransport::kCount)] = {};
  QToolButton* tools_[int(ReelixDeckToolButton::kCount)] = {};
  RedBracketsTextWidget* label_ = nullptr;
  PositionTextWidget* position_ = nullptr;
  OrvLabelWidget* duration_ = nullptr;
  OrvToggleButtonWidget* hold_ = nullptr;
  OrvToggleButtonWidget* isolate_ = nullptr;
  QWidget* pageLabelButton_ = nullptr;
  int32_t pageLabelWidth_ = -1;
  int64_t labelledStart_ = -1;  // the visible range the axis labels last showed
  int64_t labelledEnd_ = -1;
  int32_t labelledColumn_ = -1;
  int16_t unit_ = 0;
  int16_t deck_ = 0;
  QPointer<OrvStandardWindow> window_;
};

}  // namespace msgkit
