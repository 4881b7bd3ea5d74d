// OrvTactoraPopup.cpp — the picture of a console module from which a selector button's control is picked.
#include "editors/OrvTactoraPopup.h"

#include "msgkit/util/Log.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace msgkit {

namespace {

constexpr int32_t kNearestRegionLimitPixels = 20;
const QRect kFaderExpandZone(371, 19, 126, 30);
const QRect kFaderExpandedZone(371, 19, 126, 120);
const QRect kFaderExpandRepaint(341, 19, 401, 120);

struct FaderGeometry {
  uint16_t firstId;
  double x, y, w, h, dx;
};
constexpr FaderGeometry kFaderGeometry[] = {
    {2, 167, 32, 23, 9, 56},      {256, 29, 59, 8, 8, 31},     {272, 45, 34, 8, 8, 31},
    {273, 322, 30, 8, 8, 31},     {512, 21, 83, 24, 20, 31},   {528, 375, 24, 24, 19, 31},
    {768, 26, 166, 14, 34, 31},   {1024, 242, 166, 14, 34, 31}, {1280, 26, 316, 13, 12, 31},
};

const char* KindWord(TactoraModuleKind kind) {
  switch (kind) {
    case TactoraModuleKind::kFader: return "fader";
    case TactoraModuleKind::kMeter: return "meter";
    case TactoraModuleKind::kTransporter: return "transporter";
    case TactoraModuleKind::kEditor: return "editor";
  }
  return "fader";
}

QSize PictureSize(TactoraModuleKind kind) {
  switch (kind) {
    case TactoraModuleKind::kFader: return {529, 342};
    case TactoraModuleKind::kMeter: return {529, 271};
    case TactoraModuleKind::kTransporter: return {529, 217};
    case TactoraModuleKind::kEditor: return {682, 515};
  }
  return {529, 342};
}

int RoundAway(double v) { return int(std::round(v)); }

// The fader region of `id` in the group starting at `firstId`; false without geometry.
bool FaderRegion(uint16_t firstId, int32_t id, QRect& out) {
  for (const FaderGeometry& g : kFaderGeometry) {
    if (g.firstId != firstId) continue;
    const int32_t k = id - firstId;
    double x = g.x + g.dx * k;
    double y = g.y;
    if (firstId == 528) {
      x = g.x + g.dx * (k % 4);
      y = g.y + 30.0 * (k / 4);
    } else if (firstId == 1280 && k >= 8) {
      x = 273 + g.dx * (k - 8);
    }
    out = QRect(RoundAway(x), RoundAway(y), RoundAway(g.w), RoundAway(g.h));
    return true;
  }
  return false;
}

}  // namespace

QPixmap DrawTactoraModulePicture(TactoraModuleKind kind, bool dark) {
  if (kind != TactoraModuleKind::kFader) return QPixmap();
  QPixmap picture(PictureSize(kind));
  picture.fill(dark ? QColor(40, 40, 44) : QColor(200, 200, 204));
  QPainter painter(&picture);
  painter.setPen(dark ? QColor(150, 150, 150) : QColor(60, 60, 60));
  painter.setBrush(dark ? QColor(70, 70, 76) : QColor(235, 235, 238));
  for (const FaderGeometry& g : kFaderGeometry) {
    const int32_t count = g.firstId == 2 ? 2 : g.firstId == 272 || g.firstId == 273 ? 1 : g.firstId == 528 ? 4 : g.firstId == 768 || g.firstId == 1024 ? 8 : 16;
    for (int32_t k = 0; k < count; ++k) {
      QRect r;
      if (FaderRegion(g.firstId, g.firstId + k, r)) painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
  }
  return picture;
}

OrvTactoraPopup::OrvTactoraPopup(TactoraModuleKind kind, OrvTactoraPopupButton* button)
    : QDialog(button, Qt::Dialog | Qt::FramelessWindowHint), kind_(kind) {
  setMouseTracking(true);
  picture_ = DrawTactoraModulePicture(kind, IsDarkColorSchemeEnabled() != 0);
  for (const auto& item : button->GetItems()) {
    const uint32_t key = item.first;
    AddGroupRegions({uint16_t(key & 0xFFFF), uint8_t((key >> 16) & 0xFF), uint8_t(key >> 24)});
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const QSize size = PictureSize(kind);
  setFixedSize(size);
  const QPoint cursor = QCursor::pos();
  move(std::max(0, cursor.x() - size.width() / 2), std::max(0, cursor.y() - size.height() / 2));
}

void OrvTactoraPopup::AddGroupRegions(const TactoraControlGroup& group) {
  for (int32_t k = 0; k < group.idCount; ++k) {
    QRect r;
    const bool known = kind_ == TactoraModuleKind::kFader && FaderRegion(group.firstId, group.firstId + k, r);
    if (!known) {
      (void)WriteLogLine(kLogError, "OrvConsolePopup::Unknown control ID 0x%x for %s module\n", unsigned(group.firstId),
                         KindWord(kind_));
      return;
    }
    regions_.emplace_back(group.firstId + k, r);
  }
}

bool OrvTactoraPopup::IsRegionActive(int32_t id) const {
  if (kind_ != TactoraModuleKind::kFader) return true;
  if (!expanded_) return id < 532 || id > 543;
  return !((id >= 267 && id <= 271) || (id >= 523 && id <= 527));
}

int32_t OrvTactoraPopup::HitTest(const QPoint& point) const {
  int32_t nearest = -1;
  int32_t nearestDistance = kNearestRegionLimitPixels;
  for (const auto& [id, r] : regions_) {
    if (!IsRegionActive(id)) continue;
    if (r.contains(point)) return id;
    const int32_t dx = point.x() < r.left() ? r.left() - point.x() : point.x() > r.right() ? point.x() - r.right() : 0;
    const int32_t dy = point.y() < r.top() ? r.top() - point.y() : point.y() > r.bottom() ? point.y() - r.bottom() : 0;
    if (dx + dy < nearestDistance) {
      nearestDistance = dx + dy;
      nearest = id;
    }
  }
  return nearest;
}

QColor OrvTactoraPopup::GetRegionColor(int32_t id) const {
  const auto use = usage_.find(id);
  const int32_t users = use == usage_.end() ? 0 : use->second;
  QColor color = id == hoveredId_ ? QColor(Qt::cyan) : users >= 2 ? QColor(Qt::yellow) : QColor(Qt::green);
  if (IsDarkColorSchemeEnabled() != 0) color = color.darker(140);
  color.setAlpha(id == hoveredId_ || users > 0 ? 128 : 32);
  return color;
}

void OrvTactoraPopup::RepaintRegion(int32_t id) {
  for (const auto& [regionId, r] : regions_) {
    if (regionId == id) update(r.adjusted(-1, -1, 1, 1));
  }
}

void OrvTactoraPopup::SetExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  update(kFaderExpandRepaint);
}

void OrvTactoraPopup::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (kind_ == TactoraModuleKind::kFader) SetExpanded((expanded_ ? kFaderExpandedZone : kFaderExpandZone).contains(p));
  const int32_t hit = HitTest(p);
  if (hit == hoveredId_) return;
  const int32_t old = hoveredId_;
  hoveredId_ = hit;
  RepaintRegion(old);
  RepaintRegion(hit);
}

void OrvTactoraPopup::mousePressEvent(QMouseEvent* event) {
  (void)event;
  Q_EMIT ControlSelected(hoveredId_);
  hide();
}

void OrvTactoraPopup::leaveEvent(QEvent* event) {
  QDialog::leaveEvent(event);
  hoveredId_ = -1;
  update();
}

void OrvTactoraPopup::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  hoveredId_ = -1;
  SetExpanded(false);
}

void OrvTactoraPopup::focusOutEvent(QFocusEvent* event) {
  QDialog::focusOutEvent(event);
  Q_EMIT ControlSelected(-1);
}

void OrvTactoraPopup::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
  if (expanded_) {
    for (int copy = 1; copy <= 3; ++copy) painter.drawPixmap(371, 19 + 30 * copy, picture_, 371, 19, 126, 30);
  }
  painter.setPen(Qt::NoPen);
  for (const auto& [id, r] : regions_) {
    if (IsRegionActive(id)) painter.fillRect(r, GetRegionColor(id));
  }
  for (const auto& [id, r] : regions_) {
    if (id != selectedId_ || !IsRegionActive(id)) continue;
    QColor outline = GetRegionColor(id);
    outline.setAlpha(255);
    painter.setPen(outline);
    painter.setBrush(Qt::black);
    painter.drawRect(QRect(r.center().x() - 3, r.center().y() - 3, 6, 6));
  }
}

}  // namespace msgkit
