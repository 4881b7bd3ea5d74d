// ReelixUnit.h — one playback unit of the Reelix window: its own control points above its channels and decks.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "util/SimplePageController.h"
#include "util/SingleAddressSubscriber.h"
#endif
#include "widgets/OrvPageStrip.h"

#include <cstdint>

class QScrollArea;
class QToolButton;

namespace msgkit {

class BlinkingTextWidget;
class CurrentMaxTextWidget;
class IAutomationUpdateGateway;
class OrvLineEditWidget;
class OrvSplitter;
class OrvToggleButtonWidget;
class OrvWidgetFrame;
class ReelixChannelsView;
class ReelixDecksView;
class ReelixView;

/// The strip of unit u (the view's primary page index): selection, label, processor
/// load and memory, hold and isolate for all decks, the drive setup button and the
/// media and recording paths, with the unit's channels above its decks in a splitter.
/// It is the page source of everything inside it. Created and deleted by its units
/// view; GUI thread only. A state it cannot apply answers -1 and changes nothing.
class ReelixUnit : public OrvPageStrip, public SimplePageController {
  Q_OBJECT

 public:
  /// `adopt`: the view already had strips, so this one takes their deck paging first.
  ReelixUnit(bool adopt, IControlPointValueUpdateGateway* watcherGateway, IControlPointValueUpdateGateway* gateway,
             IAutomationUpdateGateway* automationGateway, ReelixView* owner, QWidget* parent);
  ~ReelixUnit() override;

  [[nodiscard]] bool IsVertical() const override { return false; }
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

  /// The decks view's state, then the splitter's under "rlu_spl"; 0 or -1.
  [[nodiscard]] virtual int32_t SaveState(Message& state) const;
  /// -1 (splitter untouched) when the decks view refuses `state`, else 0.
  virtual int32_t RestoreState(const Message& state);

  // The window-wide settings, handed down to the channels and decks.
  void SetVisibleRegions(uint32_t mask);
  void SetPeakHoldDuration(uint64_t micros);
  void SetTrackDisplayHeight(int32_t percent);
  void SetSMPTEDisplayFormat(uint32_t format);
  void InstallPagingKeyFilter(QWidget* widget);

  /// The unit this strip shows (-1 while it has no page).
  [[nodiscard]] int16_t GetUnitIndex() const { return unit_; }
  [[nodiscard]] bool IsAdoptPending() const { return adopt_; }
  [[nodiscard]] QWidget* GetChannelsPane() const { return channelsPane_; }
  [[nodiscard]] QWidget* GetDecksPane() const { return decksPane_; }
  [[nodiscard]] ReelixDecksView* GetDecksView() const { return decksView_; }
  /// The scroll area that holds the decks view in the decks pane.
  [[nodiscard]] QScrollArea* GetDecksScrollArea() const { return decksScroll_; }
  [[nodiscard]] ReelixChannelsView* GetChannelsView() const { return channelsView_; }
  [[nodiscard]] OrvWidgetFrame* GetPathFrame() const { return pathFrame_; }
  [[nodiscard]] OrvSplitter* GetSplitter() const { return splitter_; }
  [[nodiscard]] BlinkingTextWidget* GetLabel() const { return label_; }
  [[nodiscard]] CurrentMaxTextWidget* GetProcessorLoad() const { return processorLoad_; }
  [[nodiscard]] CurrentMaxTextWidget* GetMemory() const { return memory_; }
  [[nodiscard]] OrvToggleButtonWidget* GetHoldButton() const { return hold_; }
  [[nodiscard]] OrvToggleButtonWidget* GetIsolateButton() const { return isolate_; }
  [[nodiscard]] QToolButton* GetDriveSetupButton() const { return driveSetup_; }
  [[nodiscard]] OrvLineEditWidget* GetMediaPathEdit() const { return mediaPath_; }
  [[nodiscard]] OrvLineEditWidget* GetRecordingPathEdit() const { return recordingPath_; }
  /// Links the deck widgets' stripes; its page offset puts u at component 3.
  [[nodiscard]] SingleAddressSubscriber& GetStripeIndexProvider() { return stripeProvider_; }

 Q_SIGNALS:
  void SynchronizeDeckViews(msgkit::ReelixUnit& unit, bool adopt);

 public Q_SLOTS:
  /// Emits SynchronizeDeckViews with the adopt flag, which is then cleared.
  void EmitSynchronizeDeckViews();
  void ShowSetupDriveDialog();

 private:
  QWidget* BuildTopRows(IControlPointValueUpdateGateway* gateway, QWidget* parent);
  void BuildPathFrame(IControlPointValueUpdateGateway* gateway, QWidget* parent);

  bool adopt_;
  ReelixView* owner_;
  NullSingleAddressSubscriber stripeProvider_;
  int16_t unit_ = -1;
  OrvWidgetFrame* frame_ = nullptr;
  OrvWidgetFrame* pathFrame_ = nullptr;
  OrvSplitter* splitter_ = nullptr;
  QWidget* channelsPane_ = nullptr;
  QWidget* decksPane_ = nullptr;
  QScrollArea* decksScroll_ = nullptr;
  ReelixDecksView* decksView_ = nullptr;
  ReelixChannelsView* channelsView_ = nullptr;
  BlinkingTextWidget* label_ = nullptr;
  CurrentMaxTextWidget* processorLoad_ = nullptr;
  CurrentMaxTextWidget* memory_ = nullptr;
  OrvToggleButtonWidget* hold_ = nullptr;
  OrvToggleButtonWidget* isolate_ = nullptr;
  QToolButton* driveSetup_ = nullptr;
  OrvLineEditWidget* mediaPath_ = nullptr;
  OrvLineEditWidget* recordingPath_ = nullptr;
};

/// The shared processor-load text: a load of 0.25 shows as "25% CPU".
[[nodiscard]] ControlPointValueNormalizerRef GetReelixProcessorLoadNormalizer();

}  // namespace msgkit
