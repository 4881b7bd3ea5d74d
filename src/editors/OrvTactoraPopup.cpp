// OrvTactoraPopup.cpp — the picture of a console module from which a selector button's control is picked.
#include "editors/OrvTactoraPopup.h"

#include "msgkit/util/Log.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <iterator>

namespace msgkit {

namespace {

// Exclusive limit: a control 19 pixels away can still be picked, one 20 away cannot.
constexpr int32_t kNearestRegionLimitPixels = 20;
// The strip opens when the pointer enters these 30 rows (y 19 to 48) and stays open within the 120
// rows of the next zone (y 19 to 138). Using the small zone for both would close it as soon as the
// pointer moved down to the added keys.
const QRect kFaderExpandZone(371, 19, 126, 30);
const QRect kFaderExpandedZone(371, 19, 126, 120);
const QRect kFaderExpandRepaint(341, 19, 401, 120);

const char* KindWord(TactoraModuleKind kind) {
  switch (kind) {
    case TactoraModuleKind::kFader: return "fader";
    case TactoraModuleKind::kMeter: return "meter";
    case TactoraModuleKind::kTransporter: return "transporter";
    case TactoraModuleKind::kEditor: return "editor";
  }
  return "fader";
}

// Pixel size of both the picture and the window. The run tables use the same coordinates, so a
// change here has to be matched there.
QSize PictureSize(TactoraModuleKind kind) {
  switch (kind) {
    case TactoraModuleKind::kFader: return {529, 342};
    case TactoraModuleKind::kMeter: return {529, 271};
    case TactoraModuleKind::kTransporter: return {529, 217};
    case TactoraModuleKind::kEditor: return {682, 515};
  }
  return {529, 342};
}

// A run of consecutive control IDs laid out left to right in rows of `perRow`.
struct RegionRun {
  // The run covers firstId up to firstId + count - 1. x, y, w and h place the first control, dx
  // and dy are the steps between columns and rows, and perRow must not be 0 because RunRegion
  // divides by it.
  uint16_t firstId;
  uint16_t count;
  int16_t x, y, w, h, dx, dy;
  uint16_t perRow;
};

// Every kind has the two IDs from 2 at the top, where the module's name strip is.
constexpr RegionRun kFaderRuns[] = {
    {2, 2, 167, 32, 23, 9, 56, 0, 2},         {256, 16, 29, 59, 8, 8, 31, 0, 16},
    {272, 1, 45, 34, 8, 8, 31, 0, 1},          {273, 1, 322, 30, 8, 8, 31, 0, 1},
    {512, 16, 21, 83, 24, 20, 31, 0, 16},      {528, 16, 375, 24, 24, 19, 31, 30, 4},
    // Keys 9-16 start beside key 8, in line with the 1288 row below: drawn from 242 they
    // would lie under key 8, which the hit test prefers, so key 9 could never be picked.
    {768, 8, 26, 166, 14, 34, 31, 0, 8},       {1024, 8, 273, 166, 14, 34, 31, 0, 8},
    {1280, 8, 26, 316, 13, 12, 31, 0, 8},      {1288, 8, 273, 316, 13, 12, 31, 0, 8},
};
// Meter module: select row, four rows of channel keys (1-8 left, 9-16 right), a second
// select row and three more key rows; the meter bars below are picture only.
constexpr RegionRun kMeterRuns[] = {
    {2, 2, 167, 8, 23, 9, 56, 0, 2},           {1536, 16, 21, 24, 24, 14, 31, 0, 16},
    {1792, 8, 21, 46, 24, 10, 31, 0, 8},       {2048, 8, 269, 46, 24, 10, 31, 0, 8},
    {1800, 8, 21, 60, 24, 10, 31, 0, 8},       {2056, 8, 269, 60, 24, 10, 31, 0, 8},
    {1808, 8, 21, 74, 24, 10, 31, 0, 8},       {2064, 8, 269, 74, 24, 10, 31, 0, 8},
    {1816, 8, 21, 88, 24, 10, 31, 0, 8},       {2072, 8, 269, 88, 24, 10, 31, 0, 8},
    {2304, 16, 21, 112, 24, 14, 31, 0, 16},    {2560, 8, 21, 134, 24, 10, 31, 0, 8},
    {2816, 8, 269, 134, 24, 10, 31, 0, 8},     {2568, 8, 21, 148, 24, 10, 31, 0, 8},
    {2824, 8, 269, 148, 24, 10, 31, 0, 8},     {2576, 8, 21, 162, 24, 10, 31, 0, 8},
    {2832, 8, 269, 162, 24, 10, 31, 0, 8},
};
// Transporter module: locate keys, channel keys, the two shuttle keys, transport keys and the jog wheel.
constexpr RegionRun kTransporterRuns[] = {
    {2, 2, 167, 8, 23, 9, 56, 0, 2},         {3072, 20, 14, 26, 20, 16, 25, 0, 20},
    {3092, 16, 21, 52, 24, 14, 31, 0, 16},   {3328, 1, 40, 80, 40, 20, 0, 0, 1},
    {3329, 1, 100, 80, 40, 20, 0, 0, 1},     {3584, 19, 14, 120, 20, 16, 25, 0, 19},
    {3840, 1, 400, 150, 60, 50, 0, 0, 1},
};
// Editor module: function and page keys, soft keys, knob rows, channel rows and the wheel.
constexpr RegionRun kEditorRuns[] = {
    {2, 2, 167, 8, 23, 9, 56, 0, 2},          {4096, 4, 20, 30, 30, 20, 40, 0, 4},
    {4100, 6, 200, 30, 30, 20, 40, 0, 6},     {4106, 1, 460, 30, 30, 20, 0, 0, 1},
    {4107, 8, 20, 60, 30, 20, 40, 0, 8},      {4115, 4, 360, 60, 30, 20, 40, 0, 4},
    {4119, 6, 20, 90, 30, 20, 40, 0, 6},      {4125, 29, 20, 120, 30, 16, 40, 22, 15},
    {4352, 30, 20, 170, 30, 16, 40, 22, 12},  {4382, 2, 520, 170, 30, 16, 40, 0, 2},
    {4608, 16, 20, 240, 24, 14, 31, 0, 16},   {4624, 16, 20, 260, 24, 14, 31, 0, 16},
    {4640, 8, 520, 240, 18, 14, 20, 20, 4},   {4864, 10, 20, 285, 30, 14, 40, 0, 10},
    {4880, 16, 20, 305, 24, 14, 31, 0, 16},   {4896, 16, 20, 325, 24, 14, 31, 0, 16},
    {4912, 11, 20, 345, 30, 14, 40, 0, 11},   {4928, 5, 470, 345, 30, 14, 40, 0, 5},
    {4933, 16, 20, 365, 24, 14, 31, 0, 16},   {4949, 4, 520, 365, 30, 14, 40, 0, 4},
    {4960, 8, 20, 385, 30, 14, 40, 0, 8},     {4984, 8, 360, 385, 30, 14, 40, 0, 8},
    {4968, 16, 20, 405, 24, 14, 31, 0, 16},   {4992, 16, 20, 425, 24, 14, 31, 0, 16},
    {5008, 2, 520, 425, 30, 14, 40, 0, 2},    {5120, 15, 20, 450, 30, 14, 40, 0, 15},
    {5136, 2, 20, 470, 30, 14, 40, 0, 2},     {5152, 2, 120, 470, 30, 14, 40, 0, 2},
    {5376, 1, 220, 470, 60, 30, 0, 0, 1},
};

// Carries the length along with the pointer, since the four tables differ in size.
struct RunTable {
  const RegionRun* runs;
  size_t count;
};

RunTable RunsOf(TactoraModuleKind kind) {
  switch (kind) {
    case TactoraModuleKind::kFader: return {kFaderRuns, std::size(kFaderRuns)};
    case TactoraModuleKind::kMeter: return {kMeterRuns, std::size(kMeterRuns)};
    case TactoraModuleKind::kTransporter: return {kTransporterRuns, std::size(kTransporterRuns)};
    case TactoraModuleKind::kEditor: return {kEditorRuns, std::size(kEditorRuns)};
  }
  return {kFaderRuns, std::size(kFaderRuns)};
}

// The caller must have checked that `id` is in the run. For ID 533 in the fader run {528, 16, 375,
// 24, 24, 19, 31, 30, 4}, k is 5, so column 1 and row 1, giving x = 375 + 31 = 406 and y = 24 + 30
// = 54.
QRect RunRegion(const RegionRun& run, int32_t id) {
  const int32_t k = id - run.firstId;
  return QRect(run.x + run.dx * (k % run.perRow), run.y + run.dy * (k / run.perRow), run.w, run.h);
}

// The region of control `id` on the picture of `kind`; false for an ID the picture lacks.
bool ControlRegion(TactoraModuleKind kind, int32_t id, QRect& out) {
  const RunTable table = RunsOf(kind);
  for (size_t i = 0; i < table.count; ++i) {
    const RegionRun& run = table.runs[i];
    // The upper end is exclusive: a run {256, 16, ...} holds 256 to 271. `out` is written only on
    // a match.
    if (id < run.firstId || id >= int32_t(run.firstId) + run.count) continue;
    out = RunRegion(run, id);
    return true;
  }
  return false;
}

}  // namespace

QPixmap DrawTactoraModulePicture(TactoraModuleKind kind, bool dark) {
  QPixmap picture(PictureSize(kind));
  picture.fill(dark ? QColor(40, 40, 44) : QColor(200, 200, 204));
  QPainter painter(&picture);
  const QColor line = dark ? QColor(150, 150, 150) : QColor(60, 60, 60);
  const QColor key = dark ? QColor(70, 70, 76) : QColor(235, 235, 238);
  const QColor slot = dark ? QColor(20, 20, 22) : QColor(120, 120, 126);
  painter.setPen(line);
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel past the right and bottom of its rectangle, so -3 there
  // leaves the same margin of 2 as on the left and top.
  painter.drawRect(picture.rect().adjusted(2, 2, -3, -3));
  // Controls without an ID of their own: fader tracks, meter bars, the jog wheel's rim.
  painter.setBrush(slot);
  if (kind == TactoraModuleKind::kFader) {
    for (int32_t i = 0; i < 16; ++i) painter.drawRect(31 + 31 * i, 215, 4, 90);
  } else if (kind == TactoraModuleKind::kMeter) {
    for (int32_t i = 0; i < 16; ++i) painter.drawRect(27 + 31 * i, 184, 12, 76);
  } else if (kind == TactoraModuleKind::kTransporter) {
    // Drawn before the keys so that the wheel, control 3840, lands on top with a rim of 10 pixels
    // around it.
    painter.drawEllipse(QRect(390, 140, 80, 70));
  }
  painter.setBrush(key);
  const RunTable table = RunsOf(kind);
  for (size_t i = 0; i < table.count; ++i) {
    const RegionRun& run = table.runs[i];
    for (int32_t id = run.firstId; id < int32_t(run.firstId) + run.count; ++id) {
      const QRect r = RunRegion(run, id);
      if (kind == TactoraModuleKind::kTransporter && id == 3840) {
        // Only the drawing is round; the hit test still uses the full rectangle. Shrinking by one
        // keeps the outline inside the region.
        painter.drawEllipse(r.adjusted(0, 0, -1, -1));
      } else {
        painter.drawRect(r.adjusted(0, 0, -1, -1));
      }
    }
  }
  return picture;
}

// Appends to `out` without clearing it, which lets the constructor gather several groups in one
// list. Only an unknown first ID is an error; later ones the picture lacks are skipped. A fader
// group of 4 from 272 adds 272 and 273 and still returns 0.
int32_t GetTactoraGroupRegions(TactoraModuleKind kind, const TactoraControlGroup& group,
                               std::vector<std::pair<int32_t, QRect>>& out) {
  QRect r;
  if (!ControlRegion(kind, group.firstId, r)) {
    (void)WriteLogLine(kLogError, "OrvConsolePopup::Unknown control ID 0x%x for %s module\n", unsigned(group.firstId),
                       KindWord(kind));
    return -1;
  }
  for (int32_t k = 0; k < group.idCount; ++k) {
    if (ControlRegion(kind, group.firstId + k, r)) out.emplace_back(group.firstId + k, r);
  }
  return 0;
}

OrvTactoraPopup::OrvTactoraPopup(TactoraModuleKind kind, OrvTactoraPopupButton* button)
    : QDialog(button, Qt::Dialog | Qt::FramelessWindowHint), kind_(kind) {
  // Without tracking, Qt reports moves only while a button is held, and hovering would not work.
  setMouseTracking(true);
  picture_ = DrawTactoraModulePicture(kind, IsDarkColorSchemeEnabled() != 0);
  for (const auto& item : button->GetItems()) {
    const uint32_t key = item.first;
    // The key packs three fields: the low 16 bits, the next 8 and the top 8. For example
    // 0x01100200 splits into 512, 16 and 1.
    const TactoraControlGroup group{uint16_t(key & 0xFFFF), uint8_t((key >> 16) & 0xFF), uint8_t(key >> 24)};
    (void)GetTactoraGroupRegions(kind, group, regions_);  // logged; the group gets no region
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const QSize size = PictureSize(kind);
  // The fixed size keeps window and picture coordinates equal; hit testing and painting use the
  // regions without scaling.
  setFixedSize(size);
  const QPoint cursor = QCursor::pos();
  // Centres the window on the pointer but keeps its left and top edges from going below 0: with
  // the pointer at x = 100 and a width of 529, 100 - 264 is negative, so x becomes 0.
  move(std::max(0, cursor.x() - size.width() / 2), std::max(0, cursor.y() - size.height() / 2));
}

bool OrvTactoraPopup::IsRegionActive(int32_t id) const {
  if (kind_ != TactoraModuleKind::kFader) return true;
  // IDs 532 to 543 are rows two to four of the run that starts at 528. They lie below the closed
  // strip, so they can be neither picked nor tinted until it opens.
  if (!expanded_) return id < 532 || id > 543;
  // The open strip covers these controls. ID 267, for instance, sits at x 370 and y 59, where the
  // added rows are now drawn.
  return !((id >= 267 && id <= 271) || (id >= 523 && id <= 527));
}

// A region that contains the point wins at once, even over a near one found earlier in the loop.
// Otherwise the smallest distance counts, and -1 means nothing was close enough.
int32_t OrvTactoraPopup::HitTest(const QPoint& point) const {
  int32_t nearest = -1;
  int32_t nearestDistance = kNearestRegionLimitPixels;
  for (const auto& [id, r] : regions_) {
    if (!IsRegionActive(id)) continue;
    if (r.contains(point)) return id;
    // Distance is the horizontal gap plus the vertical gap to the region's edges, 0 on an axis
    // where the point is within its span. For a region of x 21 to 44 and y 83 to 102, the point
    // (50, 105) gives 6 + 3 = 9.
    const int32_t dx = point.x() < r.left() ? r.left() - point.x() : point.x() > r.right() ? point.x() - r.right() : 0;
    const int32_t dy = point.y() < r.top() ? r.top() - point.y() : point.y() > r.bottom() ? point.y() - r.bottom() : 0;
    // Strictly less, so on a tie the region listed first is kept.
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
  // Hovering outranks the use count. Otherwise yellow marks a control with two or more users and
  // green one with fewer; the alpha below then tells one user (128) from none (32).
  QColor color = id == hoveredId_ ? QColor(Qt::cyan) : users >= 2 ? QColor(Qt::yellow) : QColor(Qt::green);
  if (IsDarkColorSchemeEnabled() != 0) color = color.darker(140);
  color.setAlpha(id == hoveredId_ || users > 0 ? 128 : 32);
  return color;
}

// An ID of -1 matches no region, so callers may pass "nothing hovered" as it is. The loop runs on
// after a match because overlapping groups can list an ID twice.
void OrvTactoraPopup::RepaintRegion(int32_t id) {
  for (const auto& [regionId, r] : regions_) {
    if (regionId == id) update(r.adjusted(-1, -1, 1, 1));
  }
}

void OrvTactoraPopup::SetExpanded(bool expanded) {
  // Called on each mouse move over a fader module, so an unchanged state must not cause a repaint.
  if (expanded == expanded_) return;
  expanded_ = expanded;
  update(kFaderExpandRepaint);
}

void OrvTactoraPopup::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // Must come before HitTest, which reads expanded_ through IsRegionActive. With the pointer at
  // (400, 100) an open strip stays open, but a closed one does not open.
  if (kind_ == TactoraModuleKind::kFader) SetExpanded((expanded_ ? kFaderExpandedZone : kFaderExpandZone).contains(p));
  const int32_t hit = HitTest(p);
  if (hit == hoveredId_) return;
  const int32_t old = hoveredId_;
  hoveredId_ = hit;
  // hoveredId_ is already updated, so both the region left and the one entered are repainted in
  // their new colours.
  RepaintRegion(old);
  RepaintRegion(hit);
}

void OrvTactoraPopup::mousePressEvent(QMouseEvent* event) {
  (void)event;
  // Takes the control last hovered, whichever button is pressed; -1 goes out when none is.
  // Emitting before hide() puts the choice ahead of any -1 that focusOutEvent sends as the window
  // closes.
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
  // The popup is hidden rather than destroyed after a pick, so hover and strip state from the last
  // showing are cleared here.
  hoveredId_ = -1;
  SetExpanded(false);
}

void OrvTactoraPopup::focusOutEvent(QFocusEvent* event) {
  QDialog::focusOutEvent(event);
  // Losing the focus counts as choosing nothing, reported with the same -1 as a press away from
  // the controls.
  Q_EMIT ControlSelected(-1);
}

void OrvTactoraPopup::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
  if (expanded_) {
    // Repeats the strip's background at y 49, 79 and 109, the same 30-pixel step as the rows of
    // the run from 528, so the keys at y 54, 84 and 114 fall on drawn ones. It has to precede the
    // tints, which it would otherwise paint over.
    for (int copy = 1; copy <= 3; ++copy) painter.drawPixmap(371, 19 + 30 * copy, picture_, 371, 19, 126, 30);
  }
  painter.setPen(Qt::NoPen);
  for (const auto& [id, r] : regions_) {
    if (IsRegionActive(id)) painter.fillRect(r, GetRegionColor(id));
  }
  // A second pass, so that no neighbour's tint is laid over the marker of the selected control.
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
