// ZebConfigDisplay.h — a page of the frame configuration: one frame, or the system extensions.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#endif

#include <QList>
#include <QWidget>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace msgkit {

struct ZebLoadSums;
class IZebConfigOwner;
class String;
class ZebCard;
class ZebChannelRow;
class ZebSlot;

class ZebConfigDisplay : public QWidget {
  Q_OBJECT

 public:
  ZebConfigDisplay(QWidget* parent, IZebConfigOwner* owner, const QString& name);
  ~ZebConfigDisplay() override;

  [[nodiscard]] virtual int32_t SaveToMessage(Message& state, Message* sendSide);
  virtual void RestoreFromMessage(const Message& state, bool resolveConflicts);
  [[nodiscard]] virtual int32_t GetFrameIndex() const = 0;
  virtual void AppendReportText(String& report);
  virtual void AppendUsedByText(String& report, int32_t dsp);
  [[nodiscard]] virtual QString GetShortName() const = 0;
  [[nodiscard]] virtual QString GetListTitle(bool withTemplateMark) const = 0;
  [[nodiscard]] virtual int32_t GetFixedSlotCount() const = 0;
  [[nodiscard]] virtual ZebSlot* CreateSlot(int32_t index) = 0;

  [[nodiscard]] const QString& GetName() const { return name_; }
  [[nodiscard]] IZebConfigOwner* GetOwner() const { return owner_; }
  [[nodiscard]] const QList<ZebSlot*>& GetSlots() const { return slots_; }
  [[nodiscard]] bool IsActive() const { return active_; }

  void SetActive(bool active);
  void AppendExecuteOnCode(String& code);
  void ApplyExecuteOnCode(const String& code, uint32_t& cursor, bool propagate);
  void CountChannels(int32_t& inputs, int32_t& remote);
  void ValidatePage(QString& report);
  [[nodiscard]] bool IsOutputRowDSP(int32_t dsp);
  void CollectRowsByKind(QList<ZebChannelRow*>& kind0Rows, QList<ZebChannelRow*>& kind1Rows);
  [[nodiscard]] int32_t GetDSPLoad(int32_t dsp);
  /// Adds the page's bus channel counts and every DSP's load to `sums`, one walk over the slots.
  void CollectLoads(ZebLoadSums& sums);
  [[nodiscard]] int32_t GetMixPoints(int32_t dsp);
  void UpdateAvailableCardTypes();
  void RenumberChannels(int32_t counters[3], bool pass, int32_t kindFilter);
  [[nodiscard]] bool IsExecuteOnMissing();
  void MapDSPsToFrames(std::map<int32_t, int32_t>& dspToFrame);
  [[nodiscard]] int32_t CountFramesUsed(const std::map<int32_t, int32_t>& dspToFrame);
  void AppendSlot(ZebSlot* slot);
  /// AppendSlot without making the first entry's card (a restore gives the slot its card).
  void AppendSlotWithoutCard(ZebSlot* slot);
  void RemoveSlot(int32_t index);
  /// Null when the page remembers no state for `kind`.
  [[nodiscard]] MessageRef GetRememberedCardState(int32_t kind) const;
  /// The remembered kinds in the order they were first remembered.
  [[nodiscard]] std::vector<int32_t> GetRememberedKinds() const;

 public Q_SLOTS:
  void UpdateDSPLoadEstimates();
  void CardStateChanged(msgkit::ZebCard* card);
  void RequestDelayedContentsChangedSet();
  virtual void SlotCardTypeChanged() {}

 protected:
  void RememberCardState(int32_t kind, const MessageRef& card);
  /// The slot count a restore from `count` "slot" values makes when the count is not fixed.
  [[nodiscard]] virtual uint32_t LimitRestoredSlotCount(uint32_t count) { return count; }

 private:
  QString name_;
  IZebConfigOwner* owner_;
  QList<ZebSlot*> slots_;
  std::vector<std::pair<int32_t, MessageRef>> remembered_;  // insertion order
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* contentLayout_ = nullptr;
  bool active_ = false;

 protected:
  [[nodiscard]] QWidget* GetContentWidget() const { return content_; }
};

/// The page of one frame: nine slots in a fixed order, and frame templates.
class ZebFrame : public ZebConfigDisplay {
  Q_OBJECT

 public:
  static constexpr int32_t kNumTemplates = 5;
  static constexpr int32_t kNoTemplate = 5;

  ZebFrame(QWidget* parent, IZebConfigOwner* owner, int32_t frameNumber, const QString& name);

  [[nodiscard]] int32_t GetFrameIndex() const override { return frameNumber_; }
  void AppendReportText(String& report) override;
  [[nodiscard]] QString GetShortName() const override;
  [[nodiscard]] QString GetListTitle(bool withTemplateMark) const override;
  [[nodiscard]] int32_t GetFixedSlotCount() const override { return 9; }
  [[nodiscard]] ZebSlot* CreateSlot(int32_t index) override;

  /// The first template (0-4) the frame's cards match, 5 when none.
  [[nodiscard]] int32_t MatchTemplate() const;
  void ApplyTemplate(int32_t templateNumber);
  /// The card type template `templateNumber` puts in slot `slot`; 0 means the slot's first entry.
  [[nodiscard]] static int32_t GetTemplateCardType(int32_t templateNumber, int32_t slot);

 Q_SIGNALS:
  void CardTypeChangedInFrame(int32_t frame);

 public Q_SLOTS:
  void SlotCardTypeChanged() override;

 private:
  int32_t frameNumber_;
};

/// The page of the system extensions: a list of extension slots that ends with one empty slot.
class ZebSystemPlugins : public ZebConfigDisplay {
  Q_OBJECT

 public:
  /// Default cap on the "slot" values a restore takes; the rest are ignored.
  static constexpr int32_t kDefaultMaxSlots = 64;

  ZebSystemPlugins(QWidget* parent, IZebConfigOwner* owner, const QString& name);

  void RestoreFromMessage(const Message& state, bool resolveConflicts) override;
  [[nodiscard]] int32_t GetFrameIndex() const override { return -1; }
  void AppendReportText(String& report) override;
  [[nodiscard]] QString GetShortName() const override;
  [[nodiscard]] QString GetListTitle(bool withTemplateMark) const override;
  [[nodiscard]] int32_t GetFixedSlotCount() const override { return 0; }
  [[nodiscard]] ZebSlot* CreateSlot(int32_t index) override;

  void SetMaxSlots(int32_t maxSlots) { maxSlots_ = maxSlots < 1 ? 1 : maxSlots; }
  [[nodiscard]] int32_t GetMaxSlots() const { return maxSlots_; }

 public Q_SLOTS:
  void SlotUpdatedAsync();

 protected:
  [[nodiscard]] uint32_t LimitRestoredSlotCount(uint32_t count) override;

 private:
  int32_t restoringDepth_ = 0;
  int32_t maxSlots_ = kDefaultMaxSlots;
  bool capLogged_ = false;
};

}  // namespace msgkit
