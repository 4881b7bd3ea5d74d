// MastersHeaderStrip.cpp — the side strip of a masters view: labels at the height of the cells they name, master buttons, flip summary.
#include "windows/mixing/MastersHeaderStrip.h"

#include "controlpoints/ComponentCodes.h"
#include "widgets/MasterSectionToggleButtons.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvLabelWidgets.h"
#include "widgets/OrvSetValueButtonWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "windows/mixing/MastersColumn.h"
#include "windows/mixing/MastersView.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace msgkit {
namespace {

QString HeaderTr(const char* text) { return QCoreApplication::translate("MastersHeaderStrip", text); }

}  // namespace

MastersHeaderStrip::MastersHeaderStrip(MastersView* view, uint32_t flags, QWidget* parent)
    : MatrixHeaderStrip(view, flags, parent) {}

MastersView* MastersHeaderStrip::GetMastersView() const { return static_cast<MastersView*>(view_); }

MastersColumn* MastersHeaderStrip::GetExampleColumn() const { return GetMastersView()->GetColumn(0); }

QWidget* MastersHeaderStrip::GetHeaderCell(const QString& name) const {
  auto it = cells_.find(name);
  return it != cells_.end() ? it->second.data() : nullptr;
}

void MastersHeaderStrip::InitializeStrip() {
  MatrixHeaderStrip::InitializeStrip();
  QWidget* area = GetCellContainer();
  auto* layout = static_cast<QBoxLayout*>(area->layout());
  spacer_ = new QWidget(area);
  auto* spacerLayout = new QVBoxLayout(spacer_);
  spacerLayout->setContentsMargins(0, 0, 0, 0);
  spacerLayout->setSpacing(0);
  if ((flags_ & 0x100) != 0) {
    spacerLayout->addWidget(CreateSelectButton(GetMastersView()->GetKind(), true, spacer_));
  }
  spacerLayout->addStretch();
  // The row labels follow the spacer, level with the strips' rows of cells. The captions
  // lie in an area of their own from the spacer down, below the row labels, each at the
  // height of the cell it names: in the layout after the rows, the captions would be
  // pushed down by rows taller than the strips' ones; before them, the rows would be
  // pushed to the foot, over the last captions.
  layout->insertWidget(0, spacer_);
  layout->addStretch(100);
  labelArea_ = new QWidget(area);
  labelArea_->lower();
  area->installEventFilter(this);
}

void MastersHeaderStrip::RequestDelayedLabelUpdates() {
  if (updateQueued_) return;
  updateQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    updateQueued_ = false;
    DoLabelUpdates();
  });
}

void MastersHeaderStrip::resizeEvent(QResizeEvent* event) {
  MatrixHeaderStrip::resizeEvent(event);
  RequestDelayedLabelUpdates();
}

void MastersHeaderStrip::DoLabelUpdates() {
  const uint32_t f = GetMastersView()->GetViewFlags();
  if ((f & 0x20) != 0) PlaceHeaderCell(QString(), QStringLiteral("eq"));
  if ((f & 0x8000) != 0) PlaceHeaderCell(HeaderTr("Scale (dBu)"), QStringLiteral("anascale"));
  if ((f & 0x100000) != 0) PlaceHeaderCell(HeaderTr("Unlock +48v"), QStringLiteral("phantom"));
  if ((f & 0x1) != 0) PlaceHeaderCell(HeaderTr("Trim (dB)"), QStringLiteral("trimarea"));
  if ((f & 0x200) != 0) PlaceHeaderCell(HeaderTr("VGroup A"), QStringLiteral("vgroupA"));
  if ((f & 0x400) != 0) PlaceHeaderCell(HeaderTr("VGroup B"), QStringLiteral("vgroupB"));
  if ((f & 0x2) != 0) {
    PlaceHeaderCell(HeaderTr("Level (dB)"), QStringLiteral("level"));
    PlaceHeaderCell(HeaderTr("Wait (sec)"), QStringLiteral("level_wait"));
    PlaceHeaderCell(HeaderTr("Fade (sec)"), QStringLiteral("level_fade"));
  }
  if ((f & 0x2000) != 0) PlaceHeaderCell(HeaderTr("Buttons"), QStringLiteral("buttons"));
  PlaceHeaderCell(HeaderTr("Loopback"), QStringLiteral("loop"));
  PlaceHeaderCell(HeaderTr("CLEAR"), QStringLiteral("pfl1"));
  FlipModeUpdated();
}

void MastersHeaderStrip::AddLabelRow(const QString& caption, const QString& key) { PlaceHeaderCell(caption, key, true); }

void MastersHeaderStrip::PlaceHeaderCell(const QString& text, const QString& name, bool row) {
  MastersColumn* example = GetExampleColumn();
  if (example == nullptr || labelArea_ == nullptr) return;
  AlignLabelAreaWithExample(example);
  PlaceLabelArea();
  QWidget* target = example->findChild<QWidget*>(name);
  QPointer<QWidget>& cell = cells_[name];
  if (target == nullptr || target->isHidden()) {
    if (!cell.isNull()) cell->hide();
    FitLabelAreaToCells();
    return;
  }
  if (cell.isNull()) {
    cell = row ? CreateRowWidget(text, name, labelArea_) : CreateHeaderCell(text, name, labelArea_);
    if (cell.isNull()) return;
  }
  cell->setVisible(true);
  FitLabelAreaToCells();
  // The header and the example start at the same height in the view's row of strips.
  const int top = target->mapTo(example, QPoint(0, 0)).y() - labelArea_->mapTo(this, QPoint(0, 0)).y();
  const int width = std::max(1, labelArea_->width());
  // A cell that ignores its own width (the console's flip rows and pan caption) spans the
  // label area; the others take the wider of their own and their strip cell's width.
  const bool spans = cell->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored;
  const int cellWidth = spans ? width : std::min(width, std::max(cell->sizeHint().width(), target->width()));
  cell->setGeometry((width - cellWidth) / 2, top, cellWidth, std::max(1, target->height()));
}

void MastersHeaderStrip::AlignLabelAreaWithExample(MastersColumn* example) {
  // The label area starts where the example's cells start, whatever the two strips hold
  // above them; else a caption taller than the row above it is cut at its top.
  QWidget* container = example->GetCellContainer();
  QWidget* cells = container != nullptr ? container->findChild<QWidget*>(QStringLiteral("cells"), Qt::FindDirectChildrenOnly)
                                        : nullptr;
  if (cells == nullptr || spacer_ == nullptr) return;
  const int cellsTop = cells->mapTo(example, QPoint(0, 0)).y() +
                       (cells->layout() != nullptr ? cells->layout()->contentsMargins().top() : 0);
  const int height = cellsTop - spacer_->mapTo(this, QPoint(0, 0)).y();
  if (height <= 0 || (spacer_->minimumHeight() == height && spacer_->maximumHeight() == height)) return;
  spacer_->setFixedHeight(height);
  if (layout() != nullptr) layout()->activate();  // the cells placed next read the new label area
  PlaceLabelArea();
}

void MastersHeaderStrip::PlaceLabelArea() {
  QWidget* area = labelArea_ != nullptr ? labelArea_->parentWidget() : nullptr;
  if (area == nullptr || spacer_ == nullptr) return;
  const int top = spacer_->geometry().bottom() + 1;
  labelArea_->setGeometry(0, top, area->width(), std::max(0, area->height() - top));
}

bool MastersHeaderStrip::eventFilter(QObject* watched, QEvent* event) {
  if (labelArea_ != nullptr && watched == labelArea_->parentWidget() &&
      (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    PlaceLabelArea();
  }
  return MatrixHeaderStrip::eventFilter(watched, event);
}

void MastersHeaderStrip::FitLabelAreaToCells() {
  // The cells are placed by geometry, so no layout asks for their widths: without this
  // floor the header takes the width of a narrow strip and clips its captions and
  // master buttons.
  int widest = 0;
  for (const auto& entry : cells_) {
    if (!entry.second.isNull() && !entry.second->isHidden()) {
      widest = std::max(widest, entry.second->sizeHint().width());
    }
  }
  labelArea_->setMinimumWidth(widest);
  if (spacer_ != nullptr) spacer_->setMinimumWidth(widest);  // the label area lies outside the layout
}

QWidget* MastersHeaderStrip::CreateRowWidget(const QString& text, const QString& key, QWidget* parent) {
  return CreateHeaderCell(text, key, parent);
}

QWidget* MastersHeaderStrip::CreateHeaderCell(const QString& text, const QString& name, QWidget* parent) {
  MastersView* view = GetMastersView();
  if (name == QLatin1String("buttons")) {
    QWidget* frame = view->CreateButtonsFrame(parent, nullptr, view->GetViewFlags(), &flip_, true);
    if (flip_ != nullptr) connect(flip_, &QAbstractButton::clicked, this, &MastersHeaderStrip::FlipButtonClickedAux);
    FlipModeUpdated();
    return frame;
  }
  if (name == QLatin1String("phantom")) {
    auto* lock = new QToolButton(parent);
    lock->setObjectName(name);
    lock->setText(text);
    lock->setCheckable(true);
    lock->setToolTip(HeaderTr("When this button is active, clicking on the +48v buttons in the\nInput Channel Columns "
                              "will toggle Phantom Power to the associated input jack."));
    connect(lock, &QToolButton::clicked, this, &MastersHeaderStrip::UserClickedLockPhantomPowerButton);
    lockButton_ = lock;
    SetPhantomPowerLock(phantomLock_);
    return lock;
  }
  if (name == QLatin1String("pfl1")) {
    // Clears every listen of the kind at once.
    auto* clear = new OrvSetValueButtonWidget(false, text, ControlPointValue(false), view->GetMixerGateway(), nullptr,
                                              parent);
    clear->setObjectName(name);
    clear->SetBaseAddress(ControlPointAddress(component::kMaster, view->GetBindingKind(), component::kListen,
                                              component::kEnable));
    SetButtonColors(clear, QColor(Qt::green));
    return clear;
  }
  if ((name == QLatin1String("level") || name == QLatin1String("trimarea")) && (view->GetViewFlags() & 0x20) != 0) {
    auto* label = new OrvClickLabel(0, text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    if (name == QLatin1String("level")) {
      connect(label, &OrvClickLabel::DoubleClicked, view, &MastersView::UnflipAll);
    } else {
      connect(label, &OrvClickLabel::DoubleClicked, view, &MastersView::FlipAllToTrims);
    }
    return label;
  }
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  if (name == QLatin1String("loop")) {
    // Blue like the strips' loopback sources it names; a light blue on the dark scheme's
    // background, where a dark one cannot be read.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, IsDarkColorSchemeEnabled() != 0 ? QColor(120, 170, 255) : QColor(Qt::blue));
    label->setPalette(palette);
  }
  return label;
}

QString MastersHeaderStrip::GetTrimLabelText() const {
  if (!GetMastersView()->AnyStripFlipped(true)) return HeaderTr("Trim (dB)");
  if (!GetMastersView()->AnyStripFlipped(false)) return HeaderTr("Trim/Level");
  return HeaderTr("Level (dB)");
}

QString MastersHeaderStrip::GetLevelLabelText() const {
  if (!GetMastersView()->AnyStripFlipped(true)) return HeaderTr("Level (dB)");
  if (!GetMastersView()->AnyStripFlipped(false)) return HeaderTr("Level/Trim");
  return HeaderTr("Trim (dB)");
}

void MastersHeaderStrip::FlipModeUpdated() {
  if (flip_ != nullptr) flip_->setChecked(GetMastersView()->AnyStripFlipped(true));
  if (auto* trim = qobject_cast<QLabel*>(GetHeaderCell(QStringLiteral("trimarea"))); trim != nullptr) {
    trim->setText(GetTrimLabelText());
  }
  if (auto* level = qobject_cast<QLabel*>(GetHeaderCell(QStringLiteral("level"))); level != nullptr) {
    level->setText(GetLevelLabelText());
  }
}

void MastersHeaderStrip::SetPhantomPowerLock(bool lock) {
  phantomLock_ = lock;
  if (lockButton_.isNull()) return;
  lockButton_->setChecked(!lock);
  if (lock) {
    ClearWidgetColors(lockButton_);
  } else {
    SetButtonColors(lockButton_, QColor(Qt::yellow));
  }
}

void MastersHeaderStrip::UserClickedLockPhantomPowerButton() {
  SetPhantomPowerLock(!phantomLock_);
  Q_EMIT PhantomPowerLockToggled(phantomLock_);
}

void MastersHeaderStrip::ClickFlipButton() {
  if (flip_ != nullptr) flip_->animateClick();
}

void MastersHeaderStrip::FlipButtonClickedAux() {
  if (flip_ != nullptr) Q_EMIT FlipButtonClicked(flip_->isChecked() ? 1 : 0);
}

}  // namespace msgkit
