// TrajectoryTransportButton.cpp — the Play, Pause and Stop buttons of a bus's trajectory player, its position in milliseconds, and a text cell of a Set control point.
#include "space/TrajectoryTransportButton.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "space/PanoscapeGraphicsScene.h"
#include "util/ValueNormalizerFactory.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace msgkit {
namespace {

// Puts the bus in the fourth component, the same slot the subscribed address keeps it in, so every
// address built here belongs to the same player as the button.
ControlPointAddress TrajectoryAddress(int16_t detail, int16_t bus) {
  return ControlPointAddress(component::kBus, component::kTrajectory, detail, bus);
}

}  // namespace

ControlPointAddress StripSetComponent(const ControlPointAddress& address) {
  if (address.GetComponent(0) != component::kSet) return address;
  ControlPointAddress stripped = address;
  // Reads from the untouched `address` while writing to the copy, so (Set, a, b, ...) becomes (a,
  // b, ...) with no component read after it was overwritten.
  for (uint32_t i = 0; i + 1 < ControlPointAddress::kNumComponents; ++i) {
    stripped.SetComponent(i, address.GetComponent(i + 1));
  }
  // The shift leaves the last component in place as well as one slot earlier; clearing it keeps it
  // from appearing twice.
  stripped.SetComponent(ControlPointAddress::kNumComponents - 1, 0);
  return stripped;
}

// ---- Transport buttons ----

TrajectoryTransportButton::TrajectoryTransportButton(int32_t kind, IControlPointValueUpdateGateway* gateway,
                                                     IPageController* pageSource, QWidget* parent)
    : OrvSetValueButtonWidget(false, GetKindLabel(kind), ControlPointValue(0.0f), gateway, pageSource, parent),
      kind_(kind) {}

QString TrajectoryTransportButton::GetKindLabel(int32_t kind) {
  switch (kind) {
    case kTransportPlay: return QCoreApplication::translate("TrajectoryTransportButton", "Play");
    case kTransportPause: return QCoreApplication::translate("TrajectoryTransportButton", "Pause");
    case kTransportStop: return QCoreApplication::translate("TrajectoryTransportButton", "Stop");
    default: return QStringLiteral("???");
  }
}

void TrajectoryTransportButton::ControlPointValueUpdated(const ControlPointAddress& address,
                                                         const ControlPointValue& value) {
  // A Play button also hears Enable, so only the value of its own address may be remembered; an
  // Enable update would otherwise be taken for a repetition count.
  if (address == GetSubscribedAddress()) lastRepetitions_ = value.GetFloat(0.0f);
  OrvSetValueButtonWidget::ControlPointValueUpdated(address, value);
}

// Play subscribes to Enable of the same bus as well, the address whose cached value
// BuildTransportSet consults. Both subscriptions are tried even if the first fails, and a failure
// of either is reported without undoing the other.
int32_t TrajectoryTransportButton::SubscribeAddress(const ControlPointAddress& address) {
  int32_t status = OrvSetValueButtonWidget::SubscribeAddress(address);
  if (kind_ == kTransportPlay && address != ControlPointAddress()) {
    // The qualified base call matters: going through this override again would add another Enable
    // subscription each time and never end.
    if (OrvSetValueButtonWidget::SubscribeAddress(TrajectoryAddress(component::kEnable, address.GetComponent(3))) != 0) {
      status = -1;
    }
  }
  return status;
}

// Mirrors SubscribeAddress, so Play must be released with an address of the same bus. Enable is
// released even when the first call fails.
int32_t TrajectoryTransportButton::UnsubscribeAddress(const ControlPointAddress& address) {
  int32_t status = OrvSetValueButtonWidget::UnsubscribeAddress(address);
  if (kind_ == kTransportPlay && address != ControlPointAddress()) {
    if (OrvSetValueButtonWidget::UnsubscribeAddress(TrajectoryAddress(component::kEnable, address.GetComponent(3))) !=
        0) {
      status = -1;
    }
  }
  return status;
}

// Fills two queues in step: the address at index i belongs to the value at index i. A failed
// append also gives false and may leave the queues uneven, so callers must discard them then.
bool TrajectoryTransportButton::BuildTransportSet(ListAddressSet& addresses, ListValueSet& values) const {
  const ControlPointAddress& own = GetSubscribedAddress();
  if (own.GetComponent(0) == 0) return false;
  const int16_t bus = own.GetComponent(3);
  Queue<ControlPointAddress>& a = addresses.GetAddresses();
  Queue<ControlPointValue>& v = values.GetValues();
  const auto add = [&](int16_t detail, const ControlPointValue& value) {
    return a.AppendItem(TrajectoryAddress(detail, bus)) == 0 && v.AppendItem(value) == 0;
  };
  // True for Play, false for the other kinds. Pause sends nothing more, which leaves position and
  // repetitions as they are for a later resume.
  bool ok = add(component::kEnable, ControlPointValue(kind_ == kTransportPlay));
  if (kind_ == kTransportPlay) {
    const ControlPointValue* enable = GetGatewayInUse()->GetCachedValue(TrajectoryAddress(component::kEnable, bus));
    // With Repetitions 3 and Enable false the player is paused, so Play sends Enable alone. With
    // Repetitions 3 and Enable true, or with no cached Enable, position and repetitions are sent
    // too.
    const bool restart = lastRepetitions_ == 0.0f || enable == nullptr ||
                         (enable->GetType() == kValueTypeBool && enable->GetBool());
    if (restart) {
      ok = ok && add(component::kPositionPercent, ControlPointValue(-1.0f)) &&
           add(component::kRepetitions, ControlPointValue(-2.0f));
    }
  } else if (kind_ == kTransportStop) {
    ok = ok && add(component::kPositionPercent, ControlPointValue(-1.0f)) &&
         add(component::kDuration, ControlPointValue(int32_t(0)));
  }
  return ok;
}

// The sets passed in are ignored; the real ones are built from the subscribed address at the time
// of the click.
int32_t TrajectoryTransportButton::SendValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values) {
  (void)addresses;
  (void)values;
  ListAddressSet transportAddresses;
  ListValueSet transportValues;
  if (!BuildTransportSet(transportAddresses, transportValues)) return -1;
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  const Queue<ControlPointAddress>& list = transportAddresses.GetAddresses();
  // Every address is checked before the first value goes out, because a player given only part of
  // the set would be left between two states.
  for (uint32_t i = 0; i < list.GetNumItems(); ++i) {
    if (!gateway->IsActionPermitted(0, &list[i])) return -1;  // all or nothing
  }
  return OrvSetValueButtonWidget::SendValues(transportAddresses, transportValues);
}

QString TrajectoryTransportButton::GetToolTipText(const QPoint& position) const {
  const ControlPointAddress& own = GetSubscribedAddress();
  if (own.GetComponent(0) == 0) return OrvSetValueButtonWidget::GetToolTipText(position);
  // Bus indexes count from 0 but are shown from 1: bus 0 reads "Play Trajectory Player #1".
  return QCoreApplication::translate("TrajectoryTransportButton", "%1 Trajectory Player #%2")
      .arg(GetKindLabel(kind_))
      .arg(int(own.GetComponent(3)) + 1);
}

// ---- Position text ----

TrajectoryPositionTextWidget::TrajectoryPositionTextWidget(PanoscapeGraphicsScene* scene,
                                                           IControlPointValueUpdateGateway* gateway,
                                                           IPageController* pageSource, QWidget* parent)
    : OrvTextWidget(gateway, pageSource, parent), scene_(scene) {
  SetNormalizer(GetCategory15Normalizer(false));
}

float TrajectoryPositionTextWidget::GetDurationMillis() const {
  // The QPointer turns null when the scene is destroyed, so a late call yields 0 instead of
  // reaching a dead object.
  return !scene_.isNull() ? scene_->GetTrajectoryDuration() : 0.0f;
}

QString TrajectoryPositionTextWidget::FormatValue(const ControlPointValue& value) const {
  // A negative duration is raised to 0 because std::clamp needs its lower bound not to exceed the
  // upper one.
  const float duration = std::max(GetDurationMillis(), 0.0f);
  // With a duration of 8000, a fraction of 0.25 shows "2000ms". A value that is not a float counts
  // as -1, which clamps to the start, as does the -1 sent by Stop.
  const float fraction = value.GetType() == kValueTypeFloat ? value.GetFloat() : -1.0f;
  const float millis = std::clamp(fraction * duration, 0.0f, duration);
  char text[48];
  std::snprintf(text, sizeof(text), "%.0fms", double(millis));
  return QString::fromLatin1(text);
}

ControlPointValue TrajectoryPositionTextWidget::ParseText(const QString& text) const {
  const float duration = GetDurationMillis();
  // Written as a negated comparison so that NaN is caught along with zero and negative durations,
  // before the division below.
  if (!(duration > 0.0f)) return ControlPointValue(0.0f);
  const std::string trimmed = text.trimmed().toStdString();
  // strtod stops at the first character that is not part of a number, so "2000ms" as shown by
  // FormatValue can be typed back: with 8000 it gives 0.25. Text without a leading number gives 0,
  // and 9000 is limited to 1.
  const double millis = std::strtod(trimmed.c_str(), nullptr);
  return ControlPointValue(std::clamp(float(millis / double(duration)), 0.0f, 1.0f));
}

// ---- Set text cell ----

int32_t SetTextWidget::CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const {
  // The base class fills a private table first, since its keys still carry the Set component; if
  // it fails, `table` is untouched. A failure while copying leaves the entries already put there.
  ControlPointValueTable own;
  if (OrvTextWidget::CollectAddressValues(own, sendFlags) != 0) return -1;
  auto it = own.MakeIterator();
  const ControlPointAddress* address;
  ControlPointValue* value;
  while (it.GetNextKeyAndValue(address, value) == 0) {
    if (table.PutValue(StripSetComponent(*address), *value) != 0) return -1;  // the table has logged
  }
  return 0;
}

}  // namespace msgkit
