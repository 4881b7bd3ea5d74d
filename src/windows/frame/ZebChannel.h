// ZebChannel.h — one audio channel of a card: its index in an index set, its title and its
// sub-type (Output, Aux, PFL, AFL ...) with the stereo pairing of its cell.
#pragma once

#include "windows/frame/ZebIndexSet.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace msgkit {

class Message;
class String;
class ZebChannelView;
class ZebEightChannelView;

/// Channel sub-type codes -1 ("Unknown") to 20; 13 and 14 are never chosen by the operator.
constexpr int32_t kSubTypeOutput = 0;
constexpr int32_t kSubTypeLoopback = 13;
constexpr int32_t kSubTypeAmbra = 14;
constexpr int32_t kMaxSubType = 20;
/// Channel indices run 0-399 (shown 1-400).
constexpr int32_t kMaxChannelIndex = 399;

/// The label of `code`; "???" for codes without one.
[[nodiscard]] QString GetChannelSubTypeText(int32_t code);
/// True when `code` is one side of a stereo pair; `left` and `right` get the pair's codes.
/// Any other code gives (code, code) and false.
bool GetChannelSubTypePair(int32_t code, int32_t& left, int32_t& right);
/// True for the PFL, AFL and PAFL codes of both sets.
[[nodiscard]] bool IsMonitorSubType(int32_t code);
/// The decimal number at the start of the trimmed `text`, 0 without digits; a long run of
/// digits saturates at `limit`, a leading '-' negates when `allowSign`.
[[nodiscard]] int32_t ReadLeadingNumber(const QString& text, int32_t limit, bool allowSign);

/// The model of one cell of a channel row. Owned by its row, GUI thread only. The index is
/// clamped to -1..399 and claimed in the configuration window's set of the channel's kind;
/// duplicates are counted and shown, never refused.
class ZebChannel : public QObject, public ZebIndexWatcher {
  Q_OBJECT

 public:
  ZebChannel(ZebEightChannelView* row, int32_t cell, bool hasSubType, int32_t kind);
  ~ZebChannel() override;

  virtual void AppendReportText(String& report);
  [[nodiscard]] virtual int32_t SaveToMessage(Message& out);
  virtual void RestoreFromMessage(const Message& in);

  void SetIndex(int32_t index) override;
  void ClaimCountChanged(int32_t count) override;

  /// The user title, or the default title when `defaultOnly` or none was typed.
  [[nodiscard]] QString GetTitle(bool defaultOnly) const;
  /// Disabling releases the index; enabling again leaves it at -1.
  void SetIndexEnabled(bool enabled);
  void Renumber(int32_t counters[3], bool monitorPass);
  void ClearIndexIfDuplicate();
  void TakeFirstFreeIndex();

  [[nodiscard]] ZebEightChannelView* GetRow() const { return row_; }
  [[nodiscard]] int32_t GetCell() const { return cell_; }
  [[nodiscard]] int32_t GetKind() const { return kind_; }
  [[nodiscard]] int32_t GetSubType() const { return subType_; }
  [[nodiscard]] bool HasSubType() const { return hasSubType_; }
  [[nodiscard]] int32_t GetClaimCount() const { return claimCount_; }
  [[nodiscard]] int32_t GetOtherKindIndex() const { return otherKindIndex_; }
  [[nodiscard]] const QString& GetUserTitle() const { return userTitle_; }
  [[nodiscard]] ZebChannel* GetNext() const { return next_; }
  void SetNext(ZebChannel* next) { next_ = next; }
  void SetStereoPartner(ZebChannel* partner, bool second) {
    partner_ = partner;
    second_ = second;
  }
  void SetDefaultSubType(int32_t subType) { defaultSubType_ = subType; }
  /// Moves a channel whose index `released` was already given up to the set of `subType`:
  /// it takes its other-kind index when nobody holds it, else the set's lowest free one.
  void MoveReleasedToSubType(int32_t subType, int32_t released);
  /// The index set a channel of `subType` belongs to, null when unreachable.
  [[nodiscard]] ZebIndexSet* GetIndexSetOfSubType(int32_t subType) const;
  [[nodiscard]] ZebChannelView* GetView() const { return view_; }
  void SetView(ZebChannelView* view) { view_ = view; }

 public Q_SLOTS:
  void SetSubType(int subType, bool moveIndex);
  void ChannelLabelChanged(const QString& text);
  void StateChanged();
  void SubTypeChanged(int subType);
  void CASLIndexChanged(const QString& text, bool userEdit);
  void Ripple();
  void Ripple(int firstIndex);

 Q_SIGNALS:
  void SubTypeChangeAll(int subType);

 private:
  void RefreshView();

  ZebEightChannelView* row_;
  ZebChannelView* view_ = nullptr;
  ZebChannel* next_ = nullptr;
  ZebChannel* partner_ = nullptr;
  QString userTitle_;
  int32_t cell_;
  int32_t claimCount_ = 0;
  int32_t subType_ = kSubTypeOutput;
  int32_t otherKindIndex_ = -1;
  int32_t defaultSubType_ = kSubTypeOutput;
  int32_t kind_;
  bool hasSubType_;
  bool indexEnabled_ = true;
  bool second_ = false;
};

}  // namespace msgkit
