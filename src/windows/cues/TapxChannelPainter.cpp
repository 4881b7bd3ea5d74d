// TapxChannelPainter.cpp — draws and hit-tests a cue's playback channel assignments.
#include "windows/cues/TapxChannelPainter.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/SingleAddressSet.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace msgkit {

namespace {

/// Reads one decimal token; false when there is none or it leaves int32.
bool ReadChannelToken(const char*& p, int32_t& out) {
  while (*p == ',' || *p == ':' || *p == ' ') ++p;
  // Separators are skipped before this test, so a text that ends in a comma reads as having no
  // further token instead of as a bad number.
  if (*p == '\0') return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number. Where long has 32 bits ERANGE catches an overflow; where it has 64 bits the two
  // comparisons do.
  errno = 0;
  const long value = std::strtol(p, &end, 10);
  if (end == p || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
  // The caller's position moves past the digits on success, so the next call starts at the
  // separator behind them.
  p = end;
  out = int32_t(value);
  return true;
}

}  // namespace

// Reads ids and counts in pairs through ReadChannelToken. ",257:1,3:1,257:2" gives {3: 1, 257: 3};
// in "5:1,7" the 7 has no count and is dropped. The map is emptied first, so a null text leaves it
// empty rather than stale.
void ParseChannelAssignments(const char* text, std::map<int32_t, int32_t>& out) {
  out.clear();
  if (text == nullptr) return;
  const char* p = text;
  int32_t id = 0, count = 0;
  while (ReadChannelToken(p, id) && ReadChannelToken(p, count)) out[id] += count;
}

TapxChannelPainter::ConfigSubscriber::ConfigSubscriber(IControlPointValueUpdateGateway* gateway,
                                                       TapxChannelPainter* painter)
    : IControlPointValueSubscriber(gateway, false), painter_(painter) {
  // painter_ is already set here, so a value delivered from inside the subscription call can be
  // passed on to the painter.
  if (gateway != nullptr) {
    (void)gateway->AddMixerSubscription(
        SingleAddressSet(ControlPointAddress(component::kSystem, component::kConfig)), this);
  }
}

void TapxChannelPainter::ConfigSubscriber::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                    const ControlPointValue& value) {
  if (address == ControlPointAddress(component::kSystem, component::kConfig)) painter_->ApplyConfigValue(value);
}

// A configuration applied while subscriber_ is made emits ConfigChanged() before a caller can have
// connected to it. An owner therefore has to read GetChannelsPerUnit() once after construction.
TapxChannelPainter::TapxChannelPainter(IControlPointValueUpdateGateway* gateway, QObject* parent)
    : QObject(parent), subscriber_(gateway, this) {}

TapxChannelPainter::~TapxChannelPainter() = default;

void TapxChannelPainter::ApplyConfigValue(const ControlPointValue& value) {
  if (value.GetType() != kValueTypeConfig || !value.GetConfig()) {
    ApplyDoubleMappings(nullptr);
    return;
  }
  // The Ref is held in a local so that the mappings stay alive while the raw pointer is in use
  // below.
  const Ref<DoubleMapping> mappings =
      value.GetConfig()->GetDoubleMappings(ControlPointAddress(component::kReelix, component::kChannel));
  ApplyDoubleMappings(mappings.GetItem());
}

void TapxChannelPainter::ApplyDoubleMappings(const DoubleMapping* mappings) {
  std::map<int16_t, int32_t> channels;
  if (mappings != nullptr) {
    HashtableIterator<IndexRangeSet, IndexRangeSet> it(*mappings);
    const IndexRangeSet* units = nullptr;
    IndexRangeSet* channelSet = nullptr;
    while (it.GetNextKeyAndValue(units, channelSet) == 0) {
      // Keys without a definite unit number cannot be laid out as a column, so they are passed
      // over.
      if (units->IsNone() || units->HasNegativeRange()) continue;
      // The size of the channel set counts for each unit of the key: units 1 to 3 mapped to 8
      // channels become three entries of 8. A unit named again by a later mapping takes the later
      // count.
      const int32_t count = channelSet->GetNumIndices();
      const Queue<IndexRange>& ranges = units->GetRanges();
      for (uint32_t r = 0; r < ranges.GetNumItems(); ++r) {
        // The counter is wider than the int16 map key, so a range that ends at 32767 still leaves
        // the loop.
        for (int32_t unit = ranges[r].GetFirst(); unit <= ranges[r].GetLast(); ++unit) {
          channels[int16_t(unit)] = count;
        }
      }
    }
  }
  SetChannelsPerUnit(channels);
}

// Rebuilds the unit table and its total together, leaving out negative units and empty ones: {1:
// 2, 2: 0, 3: 4} keeps units 1 and 3 and totals 6. The signal goes out even when the result equals
// the old one.
void TapxChannelPainter::SetChannelsPerUnit(const std::map<int16_t, int32_t>& channels) {
  channelsPerUnit_.clear();
  totalChannels_ = 0;
  for (const auto& [unit, count] : channels) {
    if (unit < 0 || count <= 0) continue;
    channelsPerUnit_[unit] = count;
    totalChannels_ += count;
  }
  Q_EMIT ConfigChanged();
}

void TapxChannelPainter::MeasureCellWidth(const QFont& font) {
  cellWidth_ = QFontMetrics(font).horizontalAdvance(QStringLiteral("88")) + 8;
}

// Walks the units by their pixel widths, as PaintChannels does. With cells of 20 and units 1 (2
// channels) and 3 (4 channels), x = 70 lies past unit 1's 40 pixels; (70 - 40) / 20 is channel 1,
// so the id is 3 * 256 + 1 = 769.
int32_t TapxChannelPainter::ChannelAtPosition(int32_t x, const char* assignments) const {
  if (cellWidth_ <= 0 || x < 0) return -1;
  int32_t left = 0;
  for (const auto& [unit, count] : channelsPerUnit_) {
    const int32_t width = count * cellWidth_;
    if (x < left + width) {
      const int32_t id = MakePlaybackChannelId(unit, (x - left) / cellWidth_);
      if (assignments == nullptr) return id;
      std::map<int32_t, int32_t> assigned;
      ParseChannelAssignments(assignments, assigned);
      return assigned.count(id) != 0 ? id : -1;
    }
    left += width;
  }
  return -1;
}

void TapxChannelPainter::PaintChannels(QPainter& painter, const QRect& cell, const String& assignments,
                                       const QColor& base, const QColor& textColor, bool dimmed, bool darkStyle,
                                       int32_t pressedX, int32_t hoverX) {
  // Measured once, from the first painter's font. After a font change MeasureCellWidth has to be
  // called, or hit-testing and painting both keep the old width.
  if (cellWidth_ < 0) MeasureCellWidth(painter.font());
  ParseChannelAssignments(assignments.Cstr(), assignments_);
  const int32_t pressed = ChannelAtPosition(pressedX, nullptr);
  const int32_t hovered = ChannelAtPosition(hoverX, nullptr);
  // Dividing an id by 256 gives its unit, so a drag from 257 (unit 1) to 513 (unit 2) loses the
  // hover highlight. The -1 matches no slot, since slots start at 0.
  if (pressed >= 0 && hovered >= 0 && pressed / 256 != hovered / 256) hoverX = -1;
  // QColor::darker with a factor below 100 lightens, so dimming moves the colour up in the dark
  // style and down in the light one.
  const QColor baseColor = dimmed ? base.darker(darkStyle ? 60 : 130) : base;
  const QColor outline = darkStyle ? Qt::darkGray : Qt::lightGray;
  painter.save();
  painter.fillRect(cell, baseColor);
  int32_t x = 0;
  for (const auto& [unit, count] : channelsPerUnit_) {
    for (int32_t channel = 0; channel < count; ++channel, x += cellWidth_) {
      // A slot that does not fit whole ends the painting, and the early return has to undo the
      // save() above.
      if (x + cellWidth_ > cell.width()) {
        painter.restore();
        return;
      }
      const QRect slot(cell.left() + x, cell.top(), cellWidth_, cell.height());
      // drawRect with a one-pixel pen reaches one pixel past the rectangle's right and bottom.
      // Taking 2 off there and 1 off the left and top leaves an even one-pixel gap between slots.
      const QRect inner = slot.adjusted(1, 1, -2, -2);
      const bool highlighted = (pressedX >= x && pressedX < x + cellWidth_) || (hoverX >= x && hoverX < x + cellWidth_);
      const auto found = assignments_.find(MakePlaybackChannelId(unit, channel));
      QColor fill;
      if (found != assignments_.end()) {
        fill = highlighted ? QColor(Qt::red) : QColor(Qt::cyan);
        if (dimmed) fill = fill.darker(darkStyle ? 60 : 150);
        painter.fillRect(inner, fill);
        // A channel assigned more than once stands out by a double blue frame instead of the plain
        // outline.
        if (found->second >= 2) {
          painter.setPen(Qt::blue);
          painter.drawRect(inner);
          painter.drawRect(inner.adjusted(1, 1, -1, -1));
        } else {
          painter.setPen(outline);
          painter.drawRect(inner);
        }
      } else {
        fill = highlighted ? QColor(Qt::red).lighter(180) : baseColor;
        painter.fillRect(inner, fill);
        painter.setPen(outline);
        painter.drawRect(inner);
      }
      QColor ink = (fill.red() > 90 || fill.green() > 90 || fill.blue() > 90) ? QColor(Qt::black) : textColor;
      if (dimmed) {
        // Dimmed digits are mixed from one fifth ink and four fifths fill: black on a grey of 200
        // comes out at 160.
        ink = QColor::fromRgbF(ink.redF() * 0.2f + fill.redF() * 0.8f, ink.greenF() * 0.2f + fill.greenF() * 0.8f,
                               ink.blueF() * 0.2f + fill.blueF() * 0.8f);
      }
      painter.setPen(ink);
      painter.drawText(slot, Qt::AlignCenter, QString::number(channel + 1));
    }
  }
  painter.restore();
}

}  // namespace msgkit
