// MatrixHeaderStrip.cpp — the side strip of a matrix view: one select button and one name label per row.
#include "windows/MatrixHeaderStrip.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/ChannelLabelTextWidget.h"
#include "widgets/MasterSectionToggleButtons.h"
#include "widgets/OrvPageLabelToggleButtonWidget.h"
#include "windows/MatrixView.h"

#include <QBoxLayout>
#include <QCoreApplication>

namespace msgkit {

MatrixHeaderStrip::MatrixHeaderStrip(MatrixView* view, uint32_t flags, QWidget* parent)
    : MatrixStrip(view, flags, parent) {}

// Builds one row: the select button, then the label if there is one. Both are children of the row
// widget, so Qt deletes them with it. The row kind is read once, so an existing cell keeps the
// kind it was made with.
QWidget* MatrixHeaderStrip::CreateCell(QWidget* pageWidget) {
  const int16_t rowKind = view_->GetBaseAddress()[1];
  const bool vertical = IsVertical();
  auto* row = new QWidget(pageWidget);
  auto* layout = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Without the flag the button is given -1 in place of the row kind.
  const int16_t reported = (flags_ & kMatrixStripFlagReportsKind) != 0 ? rowKind : int16_t(-1);
  auto* select = new OrvPageLabelToggleButtonWidget(reported, 2, view_->GetHostGateway(), this, row);
  // ConfigurationChanged finds the buttons by this name, so the two strings must stay the same.
  select->setObjectName(QStringLiteral("sel"));
  select->SetBaseAddress(ControlPointAddress(rowKind, component::kSelect));
  select->SetOffsetAddress(1, ControlPointAddress(0, 0, 1));
  select->SetStateColors(QColor(Qt::green), GetDefaultButtonColor());
  connect(select, &OrvPageLabelToggleButtonWidget::PageLabelContextMenuRequested, this,
          &OrvPageStrip::PageLabelContextMenuRequested);
  if (!vertical) {
    (void)GetIndexLabelWidth(select);
    // Ignored makes the layout disregard the button's preferred height, so it does not keep the
    // row from getting lower.
    select->setSizePolicy(select->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
  }
  layout->addWidget(select);
  if (QWidget* label = CreateRowLabel(row); label != nullptr) layout->addWidget(label);
  return row;
}

// An override may return null; CreateCell then makes a row with the button alone. The offset
// equals the select button's, which keeps both on the same row.
QWidget* MatrixHeaderStrip::CreateRowLabel(QWidget* parent) {
  auto* label = new ChannelLabelTextWidget(true, view_->GetMixerGateway(), this, parent);
  label->SetBaseAddress(ControlPointAddress(view_->GetBaseAddress()[1], component::kLabel));
  label->SetOffsetAddress(1, ControlPointAddress(0, 0, 1));
  if (IsVertical()) label->SetTextAlignment(int32_t(Qt::AlignCenter));
  return label;
}

void MatrixHeaderStrip::ConfigurationChanged(const ConfigRef& configuration) {
  MatrixStrip::ConfigurationChanged(configuration);
  if (IsVertical()) return;
  // Repeats for existing buttons the call CreateCell made for new ones; vertical strips never make
  // it, hence the return above. The search is recursive, so it reaches buttons nested inside the
  // row widgets.
  for (QWidget* select : findChildren<QWidget*>(QStringLiteral("sel"))) (void)GetIndexLabelWidth(select);
}

// Unlike the row buttons, this one gets no offset address, so it stays on a single fixed address
// for its kind. The arrow is appended after translation, leaving just the word "Select" to
// translate.
MasterSelectToggleButtonWidget* MatrixHeaderStrip::CreateSelectButton(int16_t kind, bool arrowRight,
                                                                      QWidget* parent) {
  const QString text = QCoreApplication::translate("MatrixHeaderStrip", "Select") +
                       (arrowRight ? QStringLiteral(">") : QStringLiteral("V"));
  auto* button = new MasterSelectToggleButtonWidget(view_->GetMixerGateway(), text, view_->GetHostGateway(), nullptr,
                                                    parent);
  button->SetBaseAddress(ControlPointAddress(component::kMaster, kind, component::kSelect));
  button->SetStateColors(QColor(Qt::green), GetDefaultButtonColor());
  return button;
}

}  // namespace msgkit
