// AddressSetItem.cpp — one row of the mixer-settings editor's list: an address set with its value, wait, fade and enabled state.
#include "editors/AddressSetItem.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/ComponentCodes.h"
#include "editors/OrvSubcueEditor.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/DisplayNormalizerForCategory.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPalette>

namespace msgkit {

namespace {

const QColor kConflictColor(255, 200, 200);
const QColor kWildcardColor(200, 255, 255);

QString RowTr(const char* text) { return QCoreApplication::translate("AddressSetItem", text); }

QString TimeText(uint32_t millis) { return QString::asprintf("%.02fs", double(millis) / 1000.0); }

// Seconds typed as a decimal number (optional sign and point, 0 without digits) to whole
// milliseconds, cut toward zero. Digit by digit, so 0.29 is 290 and not 289.999...
int64_t TypedSecondsToMillis(const QString& text) {
  const QByteArray bytes = text.trimmed().toLatin1();
  size_t i = 0;
  bool negative = false;
  if (i < size_t(bytes.size()) && (bytes[i] == '+' || bytes[i] == '-')) negative = bytes[i++] == '-';
  int64_t whole = 0;
  for (; i < size_t(bytes.size()) && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
    if (whole < int64_t(1) << 40) whole = whole * 10 + (bytes[i] - '0');  // far past the limit anyway
  }
  int64_t fraction = 0;
  if (i < size_t(bytes.size()) && bytes[i] == '.') {
    ++i;
    for (int digits = 0; digits < 3; ++digits, ++i) {
      const bool digit = i < size_t(bytes.size()) && bytes[i] >= '0' && bytes[i] <= '9';
      fraction = fraction * 10 + (digit ? bytes[i] - '0' : 0);
      if (!digit) {
        for (++digits; digits < 3; ++digits) fraction *= 10;
        break;
      }
    }
  }
  const int64_t millis = whole * 1000 + fraction;
  return negative ? -millis : millis;
}

// The control point of `address` with `timeCode` in front: true when that is a known
// control point, that is, when the point has such a time.
bool HasTime(const ControlPointAddress& address, int16_t timeCode) {
  ControlPointAddress timed = address.GetShiftedRight(1);
  timed.SetComponent(0, timeCode);
  return ClassifyControlPointAddress(timed, nullptr) >= 0;
}

ControlPointValueNormalizerRef DisplayNormalizerOf(const ControlPointAddress& address, const OrvSubcueEditor* editor) {
  int32_t category = -1;
  if (ClassifyControlPointAddress(address, &category) < 0 || category < 0) return ControlPointValueNormalizerRef();
  const int32_t format = editor != nullptr ? int32_t(editor->GetSMPTEDisplayFormat()) : int32_t(kDefaultSubcueEditorTimeFormat);
  return GetDisplayNormalizerForCategory(category, format, false);
}

int32_t CategoryOf(const ControlPointAddress& address) {
  int32_t category = -1;
  if (ClassifyControlPointAddress(address, &category) < 0) return -1;
  return category;
}

// Each component's first index, 0 for a wildcard.
ControlPointAddress FirstAddressOf(const IndexedBlockAddressSet& addresses) {
  ControlPointAddress first;
  const Queue<IndexRangeSet>& components = addresses.GetComponents();
  for (uint32_t i = 0; i < components.GetNumItems() && i < ControlPointAddress::kNumComponents; ++i) {
    first.SetComponent(i, components[i].IsEmpty() ? int16_t(0) : components[i].GetRanges()[0].GetFirst());
  }
  return first;
}

}  // namespace

void FitToControlPointKind(IndexedBlockAddressSet& addresses) {
  const ControlPointAddress first = FirstAddressOf(addresses);
  const int32_t count = ClassifyControlPointAddress(first, nullptr);
  if (count < 0) return;
  Queue<IndexRangeSet>& sets = addresses.GetComponents();
  IndexRangeSet dropped;
  while (sets.GetNumItems() > uint32_t(count) && sets.RemoveLastItem(dropped) == 0) {
  }
  while (sets.GetNumItems() < uint32_t(count)) {
    if (sets.AppendItem(IndexRangeSet(int16_t(0))) != 0) return;  // out of memory: left short
  }
}

AddressSetItem::AddressSetItem(const OrvSubcueEditor* editor, OrvListWidget* list) : OrvListItem(list), editor_(editor) {
  for (int column = int(AddressSetColumn::kValue); column <= int(AddressSetColumn::kEnabled); ++column) {
    setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  }
}

ControlPointAddress AddressSetItem::GetFirstAddress() const { return FirstAddressOf(addresses_); }

void AddressSetItem::SetFromEntry(const IndexedBlockAddressSet& addresses, const MixerParameterTarget& target) {
  addresses_ = addresses;
  FitToControlPointKind(addresses_);
  target_ = target;
  (void)UpdateBlocks();  // a set too big to cut meets nothing
  UpdateDisplay(duplicated_);
}

int32_t AddressSetItem::UpdateBlocks() {
  blocks_.RemoveAllItems();
  if (addresses_.GetBlockAddressSets(blocks_) != 0) {
    blocks_.RemoveAllItems();
    return -1;
  }
  return 0;
}

bool AddressSetItem::Meets(const AddressSetItem& other) const {
  if (!target_.enabled || !other.target_.enabled) return false;
  for (uint32_t i = 0; i < blocks_.GetNumItems(); ++i) {
    for (uint32_t j = 0; j < other.blocks_.GetNumItems(); ++j) {
      if (blocks_[i].Intersects(other.blocks_[j])) return true;
    }
  }
  return false;
}

QString AddressSetItem::AddressText() const {
  IndexedBlockAddressSet canonical;
  if (addresses_.GetCanonicalOrder(canonical) != 0) canonical = addresses_;
  const String text = canonical.ToString(true, true);
  return QString::fromUtf8(text.Cstr(), qsizetype(text.Length()));
}

QString AddressSetItem::ValueText() const {
  const ControlPointValueNormalizerRef display = DisplayNormalizerOf(GetFirstAddress(), editor_);
  if (!display) return QString();
  const ControlPointValue text = display->Normalize(target_.value);
  return text.GetType() == kValueTypeString ? QString::fromUtf8(text.GetString()) : QString();
}

void AddressSetItem::UpdateDisplay(bool duplicated) {
  duplicated_ = duplicated;
  const auto* list = static_cast<const OrvListWidget*>(treeWidget());
  if (list != nullptr) setText(int(AddressSetColumn::kHandle), list->GetHandleText());
  setText(int(AddressSetColumn::kControlPoints), AddressText());

  const ControlPointAddress first = GetFirstAddress();
  if (!target_.enabled) {
    rowKind_ = AddressSetRowKind::kDisabled;
  } else if (ClassifyControlPointAddress(first, nullptr) < 0) {
    rowKind_ = AddressSetRowKind::kUnknown;
  } else {
    rowKind_ = addresses_.GetNumWildcardComponents() > 0 ? AddressSetRowKind::kWildcard : AddressSetRowKind::kPlain;
  }
  setText(int(AddressSetColumn::kValue), ValueText());
  hasWait_ = HasTime(first, component::kWaitTime);
  hasFade_ = HasTime(first, component::kFadeTime);
  setText(int(AddressSetColumn::kWait), hasWait_ ? TimeText(target_.wait) : QString());
  setText(int(AddressSetColumn::kFade), hasFade_ ? TimeText(target_.fade) : QString());
  setText(int(AddressSetColumn::kEnabled), target_.enabled ? RowTr("Enabled") : RowTr("Disabled"));

  QColor background;
  if (duplicated_) {
    background = IsDarkColorSchemeEnabled() != 0 ? kConflictColor.darker(140) : kConflictColor;
  } else {
    switch (rowKind_) {
      case AddressSetRowKind::kUnknown: background = kConflictColor; break;
      case AddressSetRowKind::kWildcard: background = kWildcardColor; break;
      case AddressSetRowKind::kDisabled: background = GetMarkedRowColor(); break;
      case AddressSetRowKind::kPlain:
        background = QApplication::palette().color(QPalette::Active, QPalette::Base);
        break;
    }
  }
  const QColor foreground = GetContrastingTextColor(background);
  for (int column = 0; column < kAddressSetColumnCount; ++column) {
    setBackground(column, background);
    setForeground(column, foreground);
  }
}

void AddressSetItem::SetItemEnabled(bool enabled) {
  target_.enabled = enabled;
  UpdateDisplay(duplicated_);
}

bool AddressSetItem::IsColumnReadOnly(int column) const {
  if (OrvListItem::IsColumnReadOnly(column)) return true;
  switch (AddressSetColumn(column)) {
    case AddressSetColumn::kHandle: return true;
    case AddressSetColumn::kWait: return !hasWait_;
    case AddressSetColumn::kFade: return !hasFade_;
    default: return false;
  }
}

bool AddressSetItem::SetValueFromText(const QString& text) {
  const ControlPointValueNormalizerRef display = DisplayNormalizerOf(GetFirstAddress(), editor_);
  if (!display) return false;
  const ControlPointValue value = display->Denormalize(ControlPointValue(String(text.toUtf8().constData())));
  if (value.GetType() == kValueTypeUnset || value == target_.value) return false;
  target_.value = value;
  target_.hasValue = true;
  return true;
}

bool AddressSetItem::SetFromEditedText(int column, const QString& text) {
  bool changed = false;
  switch (AddressSetColumn(column)) {
    case AddressSetColumn::kControlPoints: {
      IndexedBlockAddressSet parsed;
      IndexedBlockAddressSet namesFirst;
      if (parsed.SetFromString(String(text.toUtf8().constData()), true) != 0 ||
          parsed.FoldAdjacentIndexComponents(false) != 0 || parsed.GetNamesFirst(namesFirst) != 0) {
        break;
      }
      namesFirst.MergeOverlappingRanges();
      FitToControlPointKind(namesFirst);
      if (namesFirst == addresses_) break;
      const int32_t categoryBefore = CategoryOf(GetFirstAddress());
      const QString valueText = this->text(int(AddressSetColumn::kValue));
      addresses_ = namesFirst;
      (void)UpdateBlocks();
      // Another kind reads the value column's text as its own kind of value.
      if (CategoryOf(GetFirstAddress()) != categoryBefore) (void)SetValueFromText(valueText);
      changed = true;
      break;
    }
    case AddressSetColumn::kValue:
      changed = SetValueFromText(text);
      break;
    case AddressSetColumn::kWait:
    case AddressSetColumn::kFade: {
      int64_t millis = TypedSecondsToMillis(text);
      if (millis < 0 || millis > kMaxAddressSetTimeMillis) millis = kMaxAddressSetTimeMillis;
      uint32_t& time = column == int(AddressSetColumn::kWait) ? target_.wait : target_.fade;
      changed = time != uint32_t(millis);
      time = uint32_t(millis);
      break;
    }
    case AddressSetColumn::kEnabled: {
      const bool enabled = !RowTr("disabled").toLower().startsWith(text.toLower());
      changed = enabled != target_.enabled;
      target_.enabled = enabled;
      break;
    }
    default:
      break;
  }
  UpdateDisplay(duplicated_);
  return changed;
}

bool AddressSetItem::operator<(const QTreeWidgetItem& other) const {
  const auto* row = dynamic_cast<const AddressSetItem*>(&other);
  const QTreeWidget* list = treeWidget();
  if (row == nullptr || list == nullptr) return QTreeWidgetItem::operator<(other);
  switch (AddressSetColumn(list->sortColumn())) {
    case AddressSetColumn::kControlPoints:
      if (list->header()->sortIndicatorOrder() == Qt::AscendingOrder) {
        return ControlPointAddress::CompareByText(GetFirstAddress(), row->GetFirstAddress()) < 0;
      }
      // Swapped, so the descending order the list shows runs by channel number first.
      return ControlPointAddress::CompareIndicesFirstByText(row->GetFirstAddress(), GetFirstAddress()) < 0;
    case AddressSetColumn::kValue: return target_.value < row->target_.value;
    case AddressSetColumn::kWait:
      return (hasWait_ ? int64_t(target_.wait) : -1) < (row->hasWait_ ? int64_t(row->target_.wait) : -1);
    case AddressSetColumn::kFade:
      return (hasFade_ ? int64_t(target_.fade) : -1) < (row->hasFade_ ? int64_t(row->target_.fade) : -1);
    case AddressSetColumn::kEnabled: return !target_.enabled && row->target_.enabled;
    default: return QTreeWidgetItem::operator<(other);
  }
}

QString AddressSetItem::GetDescription() const {
  QString text = AddressText() + QLatin1Char(' ');
  if (DisplayNormalizerOf(GetFirstAddress(), editor_)) text += ValueText() + QLatin1Char(' ');
  text += QStringLiteral("   ");
  if (hasWait_) text += RowTr("Wait") + QStringLiteral("=%1 ").arg(TimeText(target_.wait));
  if (hasFade_) text += RowTr("Fade") + QStringLiteral("=%1").arg(TimeText(target_.fade));
  return text;
}

}  // namespace msgkit
