// ZebChannelView.cpp — the channel cell's fields, their colours and the sub-type spin box.
#include "windows/frame/ZebChannelView.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvLineEdit.h"
#include "windows/frame/ZebChannel.h"

#include <QGridLayout>
#include <QToolButton>

namespace msgkit {

namespace {

// Shows and edits one channel in a small grid cell, while the channel object keeps the data.
// AttachChannel wires the fields to a channel, UpdateFromChannel copies the channel's state into
// them, and Detach undoes the wiring. View and channel point at each other, so both ends have to
// be cleared together. The sub-type box maps a spin range without gaps onto codes that have one.
constexpr int32_t kFirstHiddenSubType = 13;  // spin values from here skip codes 13 and 14
constexpr int32_t kMaxSubTypeSpinValue = 18;
constexpr QColor kChannelDuplicateColor(255, 230, 230);

// Value 12 gives code 12, 13 gives 15 and 18 gives 20.
int32_t SubTypeOfSpinValue(int32_t value) { return value < kFirstHiddenSubType ? value : value + 2; }

// The text follows the ground: the tinted grounds are light in one scheme and dark in the
// other, and the inherited text colour reads on only one of them.
void SetFieldBase(QWidget* field, const QColor& color) {
  QPalette palette = field->palette();
  const QColor text = GetContrastingTextColor(color);
  // Setting a palette makes Qt send change events and repaint, so a field that already has both
  // colours is left alone.
  if (palette.color(QPalette::Base) == color && palette.color(QPalette::Text) == text) return;
  palette.setColor(QPalette::Base, color);
  palette.setColor(QPalette::Text, text);
  field->setPalette(palette);
}

}  // namespace

SubTypeSpinBox::SubTypeSpinBox(QWidget* parent) : QSpinBox(parent) { setRange(0, kMaxSubTypeSpinValue); }

int32_t SubTypeSpinBox::GetSubType() const { return SubTypeOfSpinValue(value()); }

void SubTypeSpinBox::SetSubType(int32_t subType) {
  // The hidden codes must be turned away before the subtraction: code 13 would become spin value
  // 11 and show another sub-type.
  if (subType < 0 || subType > kMaxSubType || subType == kSubTypeLoopback || subType == kSubTypeAmbra) return;
  const int32_t spinValue = subType < kFirstHiddenSubType ? subType : subType - 2;
  if (value() != spinValue) setValue(spinValue);
}

// Full matches are tried over the whole list before prefixes, so a label that is also the start of
// a longer one still finds its own code.
int32_t SubTypeSpinBox::ValueOfText(const QString& text, bool* exact) {
  if (exact != nullptr) *exact = false;
  for (int32_t code = 0; code <= kMaxSubType; ++code) {
    if (code == kSubTypeLoopback || code == kSubTypeAmbra) continue;
    if (GetChannelSubTypeText(code).compare(text, Qt::CaseInsensitive) == 0) {
      if (exact != nullptr) *exact = true;
      return code < kFirstHiddenSubType ? code : code - 2;
    }
  }
  // Among labels sharing the typed start, the lowest code wins.
  const QString upper = text.toUpper();
  for (int32_t code = 0; code <= kMaxSubType; ++code) {
    if (code == kSubTypeLoopback || code == kSubTypeAmbra) continue;
    if (GetChannelSubTypeText(code).toUpper().startsWith(upper)) return code < kFirstHiddenSubType ? code : code - 2;
  }
  return -1;
}

QString SubTypeSpinBox::textFromValue(int value) const { return GetChannelSubTypeText(SubTypeOfSpinValue(value)); }

int SubTypeSpinBox::valueFromText(const QString& text) const { return ValueOfText(text, nullptr); }

QValidator::State SubTypeSpinBox::validate(QString& text, int& pos) const {
  (void)pos;
  bool exact = false;
  // Qt takes a value from typed text once it is Acceptable, so a mere prefix lets typing go on
  // without changing the sub-type.
  if (ValueOfText(text, &exact) < 0) return QValidator::Invalid;
  return exact ? QValidator::Acceptable : QValidator::Intermediate;
}

ZebChannelView::ZebChannelView(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(1, 1, 1, 1);
  grid->setSpacing(1);
  titleField_ = new OrvLineEdit(GetDigitsSizingText(), this);
  subTypeBox_ = new SubTypeSpinBox(this);
  rippleButton_ = new QToolButton(this);
  rippleButton_->setArrowType(Qt::RightArrow);
  indexField_ = new OrvLineEdit(QStringLiteral("888"), this);
  titleField_->SetSelectAllOnFocus(true);
  indexField_->SetSelectAllOnFocus(true);
  grid->addWidget(titleField_, 0, 0, 1, 3);
  grid->addWidget(subTypeBox_, 1, 0, 1, 3);
  grid->addWidget(rippleButton_, 2, 0);
  grid->addWidget(indexField_, 2, 1, 1, 2);
  // Column 1 takes the spare width, so the index field grows and the ripple button stays narrow.
  grid->setColumnStretch(1, 10);
  subTypeBox_->hide();
}

ZebChannelView::~ZebChannelView() {
  // The channel may have been given another view since, and that link must survive this one's end.
  // The pointer is borrowed, so an attached channel must outlive the view.
  if (channel_ != nullptr && channel_->GetView() == this) channel_->SetView(nullptr);
}

void ZebChannelView::Detach() {
  if (channel_ == nullptr) return;
  // Two of these connections end at the channel, so they must be cut while channel_ is still set.
  // One left behind would report edits to the old channel.
  disconnect(subTypeBox_, nullptr, this, nullptr);
  disconnect(rippleButton_, nullptr, channel_, nullptr);
  disconnect(indexField_, nullptr, this, nullptr);
  disconnect(titleField_, nullptr, channel_, nullptr);
  if (channel_->GetView() == this) channel_->SetView(nullptr);
  channel_ = nullptr;
}

void ZebChannelView::AttachChannel(ZebChannel* channel, QWidget* parent) {
  Detach();
  // Qt hides a widget when its parent changes, so after a move the caller has to show it again.
  if (parent != nullptr && parentWidget() != parent) setParent(parent);
  channel_ = channel;
  if (channel_ == nullptr) return;
  channel_->SetView(this);
  if (channel_->HasSubType()) {
    // Set before the signal is connected, so showing the channel's own sub-type is not reported
    // back as an edit.
    subTypeBox_->SetSubType(channel_->GetSubType());
    subTypeBox_->show();
    connect(subTypeBox_, &QSpinBox::valueChanged, this, &ZebChannelView::SubTypeChangedAux);
  } else {
    subTypeBox_->hide();
  }
  connect(rippleButton_, &QToolButton::clicked, channel_, qOverload<>(&ZebChannel::Ripple));
  connect(indexField_, &QLineEdit::textChanged, this, &ZebChannelView::CASLIndexChanged);
  connect(titleField_, &OrvLineEdit::TextUpdated, channel_, &ZebChannel::ChannelLabelChanged);
  // Comes after the show or hide above, because a hidden sub-type box takes no room in the layout.
  setMinimumSize(sizeHint());
}

void ZebChannelView::UpdateFromChannel() {
  if (channel_ == nullptr) return;
  QColor indexColor = palette().color(QPalette::Base);
  // The claim count outranks the sub-type: a channel with two claims gets the duplicate tint even
  // if it would otherwise be yellow. A count of 0 is tinted too.
  if (channel_->GetClaimCount() != 1) {
    indexColor = kChannelDuplicateColor;
  } else if (channel_->GetSubType() != kSubTypeOutput) {
    indexColor = QColor(Qt::yellow);
  }
  SetFieldBase(indexField_, AdjustColorForScheme(indexColor));

  const int32_t index = channel_->GetIndex();
  // Indexes count from 0 but show from 1, so 7 reads "8"; a negative index leaves the field empty.
  const QString indexText = index < 0 ? QString() : QString::number(index + 1);
  if (indexField_->text() != indexText) {
    // textChanged also fires for setText, and the slot runs before setText returns. The flag
    // therefore marks exactly this change as not typed by the user.
    userEdit_ = false;
    indexField_->setText(indexText);
    userEdit_ = true;
  }

  const QString title = channel_->GetTitle(false);
  if (titleField_->text() != title) titleField_->setText(title);
  const QPalette& around = parentWidget() != nullptr ? parentWidget()->palette() : palette();
  SetFieldBase(titleField_, title == channel_->GetTitle(true) ? around.color(QPalette::Window).lighter(110)
                                                              : around.color(QPalette::Base));

  if (channel_->HasSubType()) {
    // Without the blocker the refresh would come back through SubTypeChangedAux as if the user had
    // picked a sub-type.
    const QSignalBlocker quiet(subTypeBox_);
    subTypeBox_->SetSubType(channel_->GetSubType());
  }
}

void ZebChannelView::ChainTabOrder(ZebChannelView* previous) {
  if (previous == nullptr) return;
  setTabOrder(previous->rippleButton_, rippleButton_);
  setTabOrder(previous->indexField_, indexField_);
  setTabOrder(previous->titleField_, titleField_);
}

void ZebChannelView::SubTypeChangedAux() {
  if (channel_ != nullptr) channel_->SubTypeChanged(subTypeBox_->GetSubType());
}

void ZebChannelView::CASLIndexChanged(const QString& text) {
  if (channel_ != nullptr) channel_->CASLIndexChanged(text, userEdit_);
}

ZebChannelView* CreateChannelView(ZebChannel* channel, QWidget* parent) {
  auto* view = new ZebChannelView(parent);
  view->AttachChannel(channel, parent);
  // Needed after attaching, which fills in the sub-type but not the title, index or colours.
  view->UpdateFromChannel();
  return view;
}

}  // namespace msgkit
