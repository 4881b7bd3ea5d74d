// OrvSetMultiValuesButtonWidget.cpp — a button that writes one fixed value to its control point and to a list of others at once.
#include "widgets/OrvSetMultiValuesButtonWidget.h"

#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "widgets/OrvSetValueButtonWidget.h"

namespace msgkit {

// Keeps the extra addresses in a table keyed on the base page and adds the page offset whenever
// they leave the button, for subscribing, sending, dragging or the tool tip. Incoming updates go
// the reverse way: the offset is subtracted to find the entry they refresh. A click writes the
// button's own control point first and then, in a separate call, the extras the user may write.
// The stored values and differingCount_ feed the enabled state.
OrvSetMultiValuesButtonWidget::OrvSetMultiValuesButtonWidget(int32_t threshold, bool disableUnlessEnoughDiffer,
                                                             const QString& text, const ControlPointValue& preset,
                                                             IControlPointValueUpdateGateway* gateway,
                                                             IPageController* pageSource, QWidget* parent)
    : OrvButtonWidget(text, gateway, pageSource, parent),
      threshold_(threshold),
      preset_(preset),
      disableUnlessEnoughDiffer_(disableUnlessEnoughDiffer) {
  connect(this, &QAbstractButton::clicked, this, &OrvSetMultiValuesButtonWidget::Clicked);
  setAcceptDrops(false);
  // Qt::TabFocus takes the focus by the Tab key but not by a click, so pressing the button leaves
  // the keyboard focus where it was.
  setFocusPolicy(Qt::TabFocus);
}

// Only stores the entry and subscribes nothing, so extras have to be added before SubscribeAddress
// runs for them to receive values.
int32_t OrvSetMultiValuesButtonWidget::AddControlPoint(const ControlPointAddress& address) {
  if (extras_.PutValue(address, ControlPointValue()) != 0) return -1;
  // An entry starts unset, which differs from any set preset until its value arrives.
  if (preset_.GetType() != kValueTypeUnset) ++differingCount_;
  return 0;
}

int32_t OrvSetMultiValuesButtonWidget::FillExtras(ControlPointValueTable& table, const ControlPointAddress& offset,
                                                  bool permittedOnly) const {
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  auto it = extras_.MakeIterator();
  const ControlPointAddress* key;
  ControlPointValue* value;
  while (it.GetNextKeyAndValue(key, value) == 0) {
    const ControlPointAddress actual = *key + offset;
    // Permission is asked for the address on the current page, not for the base-page key, since
    // the write goes to the former.
    if (permittedOnly && !gateway->IsActionPermitted(0, &actual)) continue;
    if (table.PutValue(actual, preset_) != 0) return -1;  // the table has logged
  }
  return 0;
}

void OrvSetMultiValuesButtonWidget::Clicked() {
  const ControlPointAddress own = GetSubscribedAddress();
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  if (gateway->IsActionPermitted(0, &own)) {
    // Storing an unset value first makes the preset count as a change, so it goes out even when
    // the control point already holds it. With disableUnlessEnoughDiffer_ set, this forced resend
    // is left out.
    if (!disableUnlessEnoughDiffer_ && GetNormalizedValue() == preset_) {
      SetNormalizedValue(ControlPointValue(), kSendFlagNoRepeat | kSendFlagStoreOnly);
    }
    SetNormalizedValue(preset_, 0);
  }
  ControlPointValueTable table;
  if (FillExtras(table, PageOffset(), true) == 0) {
    const TableAddressSet<ControlPointValue> addresses(&table);
    const TableValueSet<ControlPointAddress> values(&table);
    (void)gateway->SetControlPointValues(addresses, values, nullptr, 0);  // the gateway logs a failed send
  }
  UpdateEnabledState();
}

bool OrvSetMultiValuesButtonWidget::HasEnoughDifferences() const {
  // The own control point counts as one more difference. With threshold 2 and one differing extra,
  // the sum is 2 and enough if the own value differs too, but 1 and too few if it equals the
  // preset. The parentheses keep the sum out of the conditional's last operand.
  return (GetNormalizedValue() != preset_ ? 1 : 0) + differingCount_ >= threshold_;
}

bool OrvSetMultiValuesButtonWidget::ComputeEnabledState() const {
  if (!OrvButtonWidget::ComputeEnabledState() || !IsValueKnown()) return false;
  if (disableUnlessEnoughDiffer_ && !HasEnoughDifferences()) return false;
  ControlPointValueTable permitted;
  // At least one extra must be writable on this page; permission for the own control point alone
  // does not enable the button.
  return FillExtras(permitted, PageOffset(), true) == 0 && permitted.HasItems();
}

bool OrvSetMultiValuesButtonWidget::IsValueKnown() const {
  if (!OrvButtonWidget::IsValueKnown()) return false;
  auto it = extras_.MakeIterator();
  const ControlPointAddress* key;
  ControlPointValue* value;
  while (it.GetNextKeyAndValue(key, value) == 0) {
    if (value->GetType() == kValueTypeUnset) return false;
  }
  return true;
}

void OrvSetMultiValuesButtonWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                             const ControlPointValue& value) {
  OrvButtonWidget::ControlPointValueUpdated(address, value);
  // Updates carry addresses of the current page while extras_ is keyed on the base page: with a
  // page offset of 8 in a component, an update for 11 there belongs to the entry at 3.
  ControlPointValue* stored = extras_.HasItems() ? extras_.GetValuePointer(address - PageOffset()) : nullptr;
  if (stored != nullptr) {
    const ControlPointValueNormalizerRef& normalizer = GetNormalizer();
    const ControlPointValue normalized = normalizer ? normalizer->Normalize(value) : value;
    const bool differed = *stored != preset_;
    const bool matches = normalized == preset_;
    *stored = value;
    if (matches == differed) {
      differingCount_ += matches ? -1 : 1;
      UpdateEnabledState();
    }
    RefreshDisplay();
  } else if (address == GetSubscribedAddress()) {
    UpdateEnabledState();
    RefreshDisplay();
  }
}

int32_t OrvSetMultiValuesButtonWidget::SubscribeAddress(const ControlPointAddress& address) {
  if (OrvButtonWidget::SubscribeAddress(address) != 0) return -1;
  TableAddressSet<ControlPointValue> extras;
  // The offset comes from the address passed in, so it does not depend on what
  // GetSubscribedAddress returns at this moment. Extras are taken without the permission filter,
  // because one that cannot be written still counts for the differences and for IsValueKnown.
  if (FillExtras(extras.GetTable(), address - GetBaseAddress(), false) != 0) return -1;
  return GetGatewayInUse()->AddMixerSubscription(extras, this);
}

int32_t OrvSetMultiValuesButtonWidget::UnsubscribeAddress(const ControlPointAddress& address) {
  if (OrvButtonWidget::UnsubscribeAddress(address) != 0) return -1;
  TableAddressSet<ControlPointValue> extras;
  // Must build the same unfiltered set as SubscribeAddress; filtering by permission here could
  // leave subscriptions behind.
  if (FillExtras(extras.GetTable(), address - GetBaseAddress(), false) != 0) return -1;
  return GetGatewayInUse()->RemoveMixerSubscription(extras, this);
}

int32_t OrvSetMultiValuesButtonWidget::CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const {
  if (!inPress_) return 0;
  if (CollectPresetAddressValues(*this, preset_, table, sendFlags) != 0) return -1;
  return FillExtras(table, PageOffset(), false);
}

int32_t OrvSetMultiValuesButtonWidget::SaveToMessage(Message& archive, uint32_t flags) const {
  if (!inPress_) return 0;  // outside a drag there is nothing to copy
  return OrvButtonWidget::SaveToMessage(archive, flags);
}

QString OrvSetMultiValuesButtonWidget::GetToolTipText(const QPoint& position) const {
  QString text = OrvButtonWidget::GetToolTipText(position);
  const ControlPointAddress offset = PageOffset();
  auto it = extras_.MakeIterator();
  const ControlPointAddress* key;
  ControlPointValue* value;
  while (it.GetNextKeyAndValue(key, value) == 0) {
    const ControlPointAddress actual = *key + offset;
    // Entries whose address comes out as the default one get no line, and empty tips are skipped
    // below so that no blank lines appear.
    if (actual == ControlPointAddress()) continue;
    const QString tip = GetAddressToolTipText(actual);
    if (!tip.isEmpty()) text += QLatin1Char('\n') + tip;
  }
  return text;
}

// inPress_ is true only while the base handler runs. CollectAddressValues and SaveToMessage give
// out data just in that span, so the flag must be set before the base call and cleared after it.
void OrvSetMultiValuesButtonWidget::mousePressEvent(QMouseEvent* event) {
  inPress_ = true;
  OrvButtonWidget::mousePressEvent(event);
  inPress_ = false;
}

}  // namespace msgkit
