// MatrixStrip.cpp — one strip of a matrix view: the channel's page-label button, its name label and a container of cells.
#include "windows/mixing/MatrixStrip.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/ChannelLabelTextWidget.h"
#include "widgets/OrvWidgetGroups.h"
#include "windows/mixing/MatrixView.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFontMetrics>

namespace msgkit {
namespace {

// Assembles one strip of a matrix view in two stages. The constructor only derives the select
// address and keeps the view and flags; InitializeStrip then builds the widgets, where the virtual
// IsFramed and IsVertical reach a subclass's version, as they would not from this constructor. The
// page-label flag decides whether the strip gets a head of button and name label; without it both
// pointers stay null, which the later methods have to allow for. A placeholder strip has an empty
// select address and a disabled head.
ControlPointAddress SelectAddressOf(const MatrixView* view, uint32_t flags) {
  if ((flags & kMatrixStripFlagPlaceholder) != 0) return ControlPointAddress();
  return ControlPointAddress(view->GetBaseAddress()[0], component::kSelect);
}

}  // namespace

MatrixStrip::MatrixStrip(MatrixView* view, uint32_t flags, QWidget* parent)
    : OrvIndexedPageStrip(SelectAddressOf(view, flags), 0, view->GetHostGateway(), view->GetMixerGateway(), view,
                          parent),
      view_(view),
      flags_(flags) {}

void MatrixStrip::InitializeStrip() {
  const bool framed = IsFramed();
  if (framed) {
    container_ = new OrvWidgetFrame(QCoreApplication::translate("MatrixStrip", "Mixer Control Points"), this);
  } else {
    container_ = new OrvWidgetGroup(this);
  }
  auto* cells = new QWidget(container_);
  cells->setObjectName(QStringLiteral("cells"));
  const bool vertical = IsVertical();
  // A vertical strip runs left to right, any other top to bottom. All three layouts share the
  // direction, so the cells continue the line that the button and label begin.
  const QBoxLayout::Direction direction = vertical ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  auto* stripLayout = new QBoxLayout(direction, this);
  stripLayout->setContentsMargins(0, 0, 0, 0);
  stripLayout->setSpacing(0);
  auto* containerLayout = new QBoxLayout(direction, container_);
  cellLayout_ = new QBoxLayout(direction, cells);
  // The margin is applied twice, on the container and on the cells inside it, so framed cells
  // start 2 + 2 = 4 pixels in and unframed ones at 0.
  const int margin = framed ? 2 : 0;
  containerLayout->setContentsMargins(margin, margin, margin, margin);
  cellLayout_->setContentsMargins(margin, margin, margin, margin);
  cellLayout_->setSpacing(0);

  if ((flags_ & kMatrixStripFlagPageLabel) != 0) {
    const ControlPointAddress base = view_->GetBaseAddress();
    // Flags 0x1 give -1 (no kind reported), 0x5 give the primary kind base[0], and 0x15, a
    // placeholder, gives the secondary kind base[1].
    const int16_t reportedKind = (flags_ & kMatrixStripFlagReportsKind) == 0 ? int16_t(-1)
                                 : (flags_ & kMatrixStripFlagPlaceholder) != 0 ? base[1]
                                                                               : base[0];
    pageLabelButton_ = CreatePageLabelButton(this, (flags_ & kMatrixStripFlagPatchable) != 0, reportedKind);
    channelLabel_ = new ChannelLabelTextWidget((flags_ & 0x200) != 0, view_->GetMixerGateway(), GetStripPageSource(), this);
    channelLabel_->setMinimumSize(GetChannelLabelWidth(), channelLabel_->font().pixelSize() + 6);
    channelLabel_->SetFixedSizingText(QStringLiteral("123456789"));
    if ((flags_ & kMatrixStripFlagPlaceholder) != 0) {
      pageLabelButton_->setEnabled(false);
      channelLabel_->setEnabled(false);
    } else {
      channelLabel_->SetBaseAddress(ControlPointAddress(base[0], component::kLabel));
      // The step is in the third component alone, so page index n shows (kind, Label, n).
      channelLabel_->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
    }
    if (vertical) {
      pageLabelButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
      // Held at its width: a label that grew would push this row's cells out from under
      // the column headers.
      channelLabel_->setFixedWidth(GetChannelLabelWidth());
      channelLabel_->SetTextAlignment(int32_t(Qt::AlignRight | Qt::AlignVCenter));
    } else {
      channelLabel_->SetTextAlignment(int32_t(Qt::AlignCenter));
    }
    stripLayout->addWidget(pageLabelButton_);
    stripLayout->addWidget(channelLabel_);
  }
  stripLayout->addWidget(container_, 1);
  containerLayout->addWidget(cells, 1);
  SetPageWidget(cells, cellLayout_);
}

void MatrixStrip::ConfigurationChanged(const ConfigRef& configuration) {
  OrvIndexedPageStrip::ConfigurationChanged(configuration);
  // The cache must be dropped first, or the call below would hand the button its old width again.
  indexLabelWidth_ = -1;
  if (pageLabelButton_ != nullptr && IsVertical()) (void)GetIndexLabelWidth(pageLabelButton_);
}

int MatrixStrip::GetChannelLabelWidth() const {
  return GetCachedTextWidth(QFontMetrics(font()), QStringLiteral("123456789")) + 6;
}

int MatrixStrip::GetIndexLabelWidth(QWidget* widget) {
  // A negative value means not measured yet. A widest label of 30 pixels is stored as 38, and
  // later calls reuse that.
  if (indexLabelWidth_ < 0) indexLabelWidth_ = OrvPageStrip::GetIndexLabelWidth(view_) + 8;
  if (widget != nullptr) widget->setFixedWidth(indexLabelWidth_);
  return indexLabelWidth_;
}

// Only the refusal is decided here; the rest goes to the base class. The null test on the target
// matters for a strip without a head, whose null button and label would otherwise match a null
// target.
bool MatrixStrip::AllowsFocusMove(QWidget* from, QWidget* to, bool wrapped) const {
  // The head of the strip is for the mouse: arrow keys never land on it.
  if (to != nullptr && to != from && (to == pageLabelButton_ || to == channelLabel_)) return false;
  return OrvIndexedPageStrip::AllowsFocusMove(from, to, wrapped);
}

}  // namespace msgkit
