// ZebChannel.cpp — channel indices, titles, sub-types, ripple numbering and the channel message.
#include "windows/frame/ZebChannel.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "util/IControlChangeModifiersProvider.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebChannelView.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebEightChannelView.h"
#include "windows/frame/ZebSlot.h"

#include <QCoreApplication>

#include <algorithm>

namespace msgkit {

namespace {

// Indexed by code + 1.
constexpr const char* kChannelSubTypeTexts[] = {
    "Unknown", "Output", "Aux M",    "Aux L",  "Aux R",  "PFL M",  "PFL L",  "PFL R",
    "AFL M",   "AFL L",  "AFL R",    "PAFL M", "PAFL L", "PAFL R", "Loopback", "Ambra",
    "AFL2 M",  "AFL2 L", "AFL2 R",   "PAFL2M", "PAFL2L", "PAFL2R",
};

uint32_t ChannelModifiers() {
  const IControlChangeModifiersProvider* provider = GetControlChangeModifiersProvider();
  return provider != nullptr ? provider->GetControlChangeModifiers() : 0;
}

}  // namespace

QString GetChannelSubTypeText(int32_t code) {
  if (code < -1 || code > kMaxSubType) return QStringLiteral("???");
  return QCoreApplication::translate("ZebChannelView", kChannelSubTypeTexts[code + 1]);
}

bool GetChannelSubTypePair(int32_t code, int32_t& left, int32_t& right) {
  // Pairs: (2, 3), (5, 6), (8, 9), (11, 12), (16, 17), (19, 20).
  const bool inFirstSet = code >= 2 && code <= 12;
  const bool inSecondSet = code >= 16 && code <= 20;
  if (inFirstSet || inSecondSet) {
    const int32_t base = inFirstSet ? 2 : 16;
    const int32_t offset = (code - base) % 3;
    if (offset != 2) {
      left = code - offset;
      right = left + 1;
      return true;
    }
  }
  left = code;
  right = code;
  return false;
}

bool IsMonitorSubType(int32_t code) { return (code >= 4 && code <= 12) || (code >= 15 && code <= 20); }

int32_t ReadLeadingNumber(const QString& text, int32_t limit, bool allowSign) {
  const QString trimmed = text.trimmed();
  int32_t position = 0;
  bool negative = false;
  if (allowSign && position < trimmed.size() && trimmed[position] == QLatin1Char('-')) {
    negative = true;
    ++position;
  }
  int64_t value = 0;
  for (; position < trimmed.size(); ++position) {
    const QChar c = trimmed[position];
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    value = std::min<int64_t>(value * 10 + (c.unicode() - '0'), limit);
  }
  return int32_t(negative ? -value : value);
}

ZebChannel::ZebChannel(ZebEightChannelView* row, int32_t cell, bool hasSubType, int32_t kind)
    : row_(row), cell_(cell), kind_(kind), hasSubType_(hasSubType) {
  subType_ = defaultSubType_;
  ZebIndexWatcher::SetIndexSet(row_->GetWindowIndexSet(kind_));
}

ZebChannel::~ZebChannel() {
  // The view belongs to the row's strip; it only borrows this channel.
  if (view_ != nullptr) view_->AttachChannel(nullptr, nullptr);
}

QString ZebChannel::GetTitle(bool defaultOnly) const {
  if (!defaultOnly && !userTitle_.isEmpty()) return userTitle_;
  QString title;
  ZebCard* card = row_->GetCard();
  if (card != nullptr) {
    if (ZebConfigDisplay* page = card->GetPage()) title += page->GetShortName();
    if (ZebSlot* slot = card->GetSlot()) title += slot->GetSlotText();
    title += card->GetChannelTitlePrefix();
  }
  return title + QString::number(row_->GetRowNumber() * 8 + cell_ + 1);
}

void ZebChannel::SetIndex(int32_t index) {
  if (!indexEnabled_ || index < -1) index = -1;
  if (index > kMaxChannelIndex) index = kMaxChannelIndex;
  ZebIndexWatcher::SetIndex(index);
  if (GetIndex() < 0 && GetIndexSet() != nullptr) claimCount_ = 0;
  RefreshView();
}

void ZebChannel::ClaimCountChanged(int32_t count) {
  claimCount_ = count;
  RefreshView();
}

void ZebChannel::RefreshView() {
  if (view_ != nullptr) view_->UpdateFromChannel();
}

void ZebChannel::SetIndexEnabled(bool enabled) {
  indexEnabled_ = enabled;
  SetIndex(GetIndex());
}

void ZebChannel::SetSubType(int subType, bool moveIndex) {
  subType_ = subType;
  kind_ = std::clamp(subType + 1, 0, 2);
  ZebIndexSet* target = row_->GetWindowIndexSet(kind_);
  if (moveIndex && GetIndexSet() != nullptr && target != nullptr && GetIndexSet() != target) {
    // One index per kind: the one left behind waits in the other-kind index.
    int32_t taken = otherKindIndex_;
    otherKindIndex_ = GetIndex();
    if (taken == -1) taken = target->GetNextFreeIndex(-1);
    SetIndex(-1);
    SetIndexSet(target);
    if (target->GetClaimCount(taken) > 0) taken = target->GetNextFreeIndex(-1);
    SetIndex(taken);
  } else {
    SetIndexSet(target);
  }
  RefreshView();
}

ZebIndexSet* ZebChannel::GetIndexSetOfSubType(int32_t subType) const {
  return row_->GetWindowIndexSet(std::clamp(subType + 1, 0, 2));
}

void ZebChannel::MoveReleasedToSubType(int32_t subType, int32_t released) {
  subType_ = subType;
  kind_ = std::clamp(subType + 1, 0, 2);
  ZebIndexSet* target = row_->GetWindowIndexSet(kind_);
  int32_t taken = otherKindIndex_;
  otherKindIndex_ = released;
  SetIndex(-1);
  SetIndexSet(target);
  if (target != nullptr && (taken < 0 || target->GetClaimCount(taken) > 0)) taken = target->GetNextFreeIndex(-1);
  SetIndex(taken);
  RefreshView();
}

void ZebChannel::ChannelLabelChanged(const QString& text) {
  const QString trimmed = text.trimmed();
  userTitle_ = trimmed == GetTitle(true) ? QString() : trimmed;
  StateChanged();
  RefreshView();
}

void ZebChannel::StateChanged() { row_->StateChanged(); }

void ZebChannel::SubTypeChanged(int subType) {
  const uint32_t modifiers = ChannelModifiers();
  if ((modifiers & kModifierCtrl) != 0) {
    Q_EMIT SubTypeChangeAll(subType);
  } else if ((modifiers & kModifierShift) != 0 && partner_ != nullptr) {
    int32_t left = subType;
    int32_t right = subType;
    (void)GetChannelSubTypePair(subType, left, right);
    if (second_) {
      partner_->SetSubType(left, true);
      SetSubType(right, true);
    } else {
      SetSubType(left, true);
      partner_->SetSubType(right, true);
    }
  } else {
    SetSubType(subType, true);
  }
  StateChanged();
}

void ZebChannel::CASLIndexChanged(const QString& text, bool userEdit) {
  SetIndex(ReadLeadingNumber(text, kMaxChannelIndex + 2, false) - 1);
  if (userEdit) StateChanged();
}

void ZebChannel::Ripple(int firstIndex) {
  SetIndex(firstIndex);
  ZebChannel* previous = this;
  for (ZebChannel* channel = next_; channel != nullptr && channel->GetIndexSet() == GetIndexSet();
       channel = channel->next_) {
    channel->SetIndex(previous->GetIndex() + 1);
    previous = channel;
  }
}

void ZebChannel::Ripple() {
  ZebIndexSet* set = GetIndexSet();
  if (set != nullptr && GetIndex() < 0) SetIndex(set->GetNextFreeIndex(-1));
  // Release first, so the renumbered channels never collide with their own old claims.
  for (ZebChannel* channel = next_; channel != nullptr && channel->GetIndexSet() == set; channel = channel->next_) {
    channel->SetIndex(-1);
  }
  Ripple(GetIndex());
}

void ZebChannel::Renumber(int32_t counters[3], bool monitorPass) {
  if (kind_ < 0 || kind_ > 2) return;
  const bool monitor = kind_ == 2 && IsMonitorSubType(subType_);
  if (monitor != monitorPass) return;
  SetIndex(counters[kind_]);
  if (GetIndex() == counters[kind_]) ++counters[kind_];
}

void ZebChannel::ClearIndexIfDuplicate() {
  ZebIndexSet* set = GetIndexSet();
  if (set == nullptr || GetIndex() < 0 || set->GetClaimCount(GetIndex()) > 1) SetIndex(-1);
}

void ZebChannel::TakeFirstFreeIndex() {
  ZebIndexSet* set = GetIndexSet();
  if (set != nullptr && GetIndex() < 0) SetIndex(set->GetNextFreeIndex(-1));
}

void ZebChannel::AppendReportText(String& report) {
  QString prefix;
  switch (kind_) {
    case 0: prefix = QStringLiteral("I"); break;
    case 1: prefix = QStringLiteral("O"); break;
    case 2: prefix = GetChannelSubTypeText(subType_); break;
    default: prefix = QStringLiteral("?"); break;
  }
  QString text = prefix + QString::number(int64_t(GetIndex()) + 1);
  if (!userTitle_.isEmpty()) text += QStringLiteral(":\"") + userTitle_ + QLatin1Char('"');
  (void)report.AppendChars(text.toUtf8().constData());
}

int32_t ZebChannel::SaveToMessage(Message& out) {
  if (out.AppendInt32("cdx", GetIndex()) != 0) return -1;
  if (out.AppendString("ttl", GetTitle(false).toUtf8().constData()) != 0) return -1;
  if (!userTitle_.isEmpty() && out.AppendString("utl", userTitle_.toUtf8().constData()) != 0) return -1;
  if (hasSubType_ && out.AppendInt32("stp", subType_) != 0) return -1;
  if (otherKindIndex_ >= 0 && out.AppendInt32("aix", otherKindIndex_) != 0) return -1;
  return 0;
}

void ZebChannel::RestoreFromMessage(const Message& in) {
  if (hasSubType_) {
    int32_t subType = defaultSubType_;
    if (in.ReadInt32("stp", subType) != 0) subType = defaultSubType_;
    SetSubType(subType, false);
  }
  // "ttl" is written for the servers only: the default title follows the card's place.
  String title;
  userTitle_ = in.ReadString("utl", title) == 0 ? QString::fromUtf8(title.Cstr()).trimmed() : QString();
  if (userTitle_ == GetTitle(true)) userTitle_.clear();
  int32_t other = -1;
  otherKindIndex_ = in.ReadInt32("aix", other) == 0 ? std::clamp(other, -1, kMaxChannelIndex) : -1;
  int32_t index = -1;
  if (in.ReadInt32("cdx", index) != 0) index = -1;
  SetIndex(index);
  RefreshView();
}

}  // namespace msgkit
