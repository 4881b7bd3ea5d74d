// PanoscapeGridSpacingDialog.cpp — the dialog that edits one of a Panoscape window's two grid spacings.
#include "space/PanoscapeGridSpacingDialog.h"

#include "qtsupport/OrvGUIFunctions.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace msgkit {
namespace {

// Four sliders edit one spacing and report each change at once through StateChanged, so accepting
// only hides the window while cancelling has to send the earlier values again. Slider moves and
// button actions all lead to SendChangeUpdate(), which emits unless suppressCount_ is raised and
// then rewrites the labels. Code that moves several sliders raises the count around SetSliders(),
// so that no half-changed spacing goes out. The check box decides whether the Y rows show. While
// the dialog is visible it also filters the application's key presses for Return and Escape.
constexpr const char* kCartesianRowNames[PanoscapeGridSpacingDialog::kNumRows] = {
    QT_TRANSLATE_NOOP("PanoscapeGridSpacingDialog", "X Divisions"),
    QT_TRANSLATE_NOOP("PanoscapeGridSpacingDialog", "X Subdivisions"),
    QT_TRANSLATE_NOOP("PanoscapeGridSpacingDialog", "Y Divisions"),
    QT_TRANSLATE_NOOP("PanoscapeGridSpacingDialog", "Y Subdivisions")};
constexpr const char* kPolarRowNames[PanoscapeGridSpacingDialog::kNumRows] = {
    QT_TRANSLATE_NOOP("PanoscapeGridSpacingDialog", "Radial Divisions"),
    QT_TRANSLATE_NOOP("PanoscapeGridSpacingDialog", "Radial Subdivisions"),
    QT_TRANSLATE_NOOP("PanoscapeGridSpacingDialog", "Concentric Divisions"),
    QT_TRANSLATE_NOOP("PanoscapeGridSpacingDialog", "Concentric Subdivisions")};

// Rows 0 and 2 count divisions, 1 and 3 subdivisions.
bool IsSubdivisionRow(uint32_t row) { return (row % 2) == 1; }

// With at most 25 divisions and 10 subdivisions, every slider value fits the byte it is stored in,
// and an axis set here gets no more than 250 minor lines.
int RowMaximum(uint32_t row) {
  return IsSubdivisionRow(row) ? PanoscapeGridSpacingDialog::kMaxSubdivisions
                               : PanoscapeGridSpacingDialog::kMaxDivisions;
}

}  // namespace

PanoscapeGridSpacingDialog::PanoscapeGridSpacingDialog(bool dual, uint32_t which, QWidget* parent,
                                                       Qt::WindowFlags flags)
    : QWidget(parent, flags), which_(which), revertDual_(dual) {
  setWindowTitle(which_ == 0 ? tr("Set Cartesian Grid Spacing") : tr("Set Polar Grid Spacing"));
  QGridLayout* grid = NewGridLayout(this, 5, -1);
  const char* const* names = which_ == 0 ? kCartesianRowNames : kPolarRowNames;
  for (uint32_t row = 0; row < kNumRows; ++row) {
    rowNames_[row] = tr(names[row]);
    auto* slider = new QSlider(Qt::Horizontal, this);
    // Setting the range lifts the slider from 0 to 1. Were it connected already, this would run
    // SendChangeUpdate(), which reads the check box and all four sliders before they exist, so the
    // connection has to come later.
    slider->setRange(1, RowMaximum(row));
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    sliders_[row] = slider;
    connect(slider, &QSlider::valueChanged, this, &PanoscapeGridSpacingDialog::SendChangeUpdate);
    auto* label = new QLabel(this);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(rowNames_[row] + QStringLiteral(": 8888")));
    valueLabels_[row] = label;
    grid->addWidget(slider, int(row), 0);
    grid->addWidget(label, int(row), 1);
  }

  dualCheckBox_ = new QCheckBox(tr("&Specify both axes independently from each other"), this);
  // Set before the connection below, so the initial state does not run the toggle slot while the
  // dialog is half built.
  dualCheckBox_->setChecked(dual);
  const int checkRow = int(kNumRows);
  grid->addWidget(dualCheckBox_, checkRow, 0, 1, grid->columnCount(), Qt::AlignCenter);
  grid->setRowStretch(checkRow, 1);
  connect(dualCheckBox_, &QCheckBox::toggled, this, &PanoscapeGridSpacingDialog::DualControlsCheckboxToggled);

  auto* buttons = new QWidget(this);
  QHBoxLayout* buttonRow = NewHBoxLayout(buttons, 5, -1);
  auto* accept = new QPushButton(tr("&Accept"), buttons);
  accept->setDefault(true);
  auto* revert = new QPushButton(tr("&Revert"), buttons);
  auto* defaults = new QPushButton(tr("&Factory Defaults"), buttons);
  auto* cancel = new QPushButton(tr("&Cancel"), buttons);
  for (QPushButton* button : {accept, revert, defaults, cancel}) buttonRow->addWidget(button);
  // Accepting has nothing left to send, as the changes went out when they were made.
  connect(accept, &QPushButton::clicked, this, &QWidget::hide);
  connect(revert, &QPushButton::clicked, this, &PanoscapeGridSpacingDialog::Revert);
  connect(defaults, &QPushButton::clicked, this, &PanoscapeGridSpacingDialog::FactoryDefaults);
  connect(cancel, &QPushButton::clicked, this, &PanoscapeGridSpacingDialog::Cancel);
  grid->addWidget(buttons, checkRow + 1, 0, 1, grid->columnCount());

  // The labels show the values from the start, without anything being sent.
  ++suppressCount_;
  SendChangeUpdate();
  --suppressCount_;
  UpdateDualControlState();
}

PanoscapeGridSpacing PanoscapeGridSpacingDialog::GetSliderSpacing() const {
  PanoscapeGridSpacing spacing;
  // The slider ranges keep values within 1 to 25, so the cast loses nothing. Hidden Y rows are
  // read too and still contribute their values.
  for (uint32_t row = 0; row < kNumRows; ++row) spacing.Set(row, uint8_t(sliders_[row]->value()));
  return spacing;
}

// The explicit SendChangeUpdate() refreshes the labels even when no slider moved. Suppression is a
// count, not a flag, so a nested pair does not end the outer one early.
void PanoscapeGridSpacingDialog::SetSlidersQuietly(const PanoscapeGridSpacing& spacing) {
  ++suppressCount_;
  SetSliders(spacing);
  SendChangeUpdate();
  --suppressCount_;
}

void PanoscapeGridSpacingDialog::SetRevertState(const PanoscapeGridSpacing& spacing, bool dual) {
  revertSpacing_ = spacing;
  revertDual_ = dual;
}

bool PanoscapeGridSpacingDialog::IsDualChecked() const { return dualCheckBox_->isChecked(); }

void PanoscapeGridSpacingDialog::SetDualCheckedQuietly(bool dual) {
  const QSignalBlocker blocker(dualCheckBox_);
  dualCheckBox_->setChecked(dual);
}

// setValue() pulls a value into range: 0 becomes 1, and 40 divisions become 25. Each slider that
// really changes runs SendChangeUpdate(), so callers raise suppressCount_ first; otherwise going
// from 10, 2, 10, 2 to 20, 5, 20, 5 would emit 20, 2, 10, 2 on the way.
void PanoscapeGridSpacingDialog::SetSliders(const PanoscapeGridSpacing& spacing) {
  for (uint32_t row = 0; row < kNumRows; ++row) sliders_[row]->setValue(spacing[row]);
}

void PanoscapeGridSpacingDialog::SendChangeUpdate() {
  // The signal carries no dual flag; a receiver that depends on it has to ask IsDualChecked().
  if (suppressCount_ == 0) Q_EMIT StateChanged(which_, GetSliderSpacing());
  const bool dual = dualCheckBox_->isChecked();
  for (uint32_t row = 0; row < kNumRows; ++row) {
    const QString name = dual ? rowNames_[row] : IsSubdivisionRow(row) ? tr("Subdivisions") : tr("Divisions");
    valueLabels_[row]->setText(tr("%1: %2").arg(name).arg(sliders_[row]->value()));
  }
}

// The check box goes back first, so the mode is already right when the spacing goes out. If it
// differed, two signals result: the first still holds the old slider values, the second the revert
// spacing.
void PanoscapeGridSpacingDialog::Revert() {
  if (dualCheckBox_->isChecked() != revertDual_) {
    SetDualCheckedQuietly(revertDual_);
    UpdateDualControlState();
    SendChangeUpdate();
  }
  ++suppressCount_;
  SetSliders(revertSpacing_);
  --suppressCount_;
  SendChangeUpdate();
}

// Goes to 20, 5, 20, 5 with the box unchecked, whatever SetRevertState() was given. The revert
// values stay untouched, so Revert still works afterwards.
void PanoscapeGridSpacingDialog::FactoryDefaults() {
  if (dualCheckBox_->isChecked()) {
    SetDualCheckedQuietly(false);
    UpdateDualControlState();
    SendChangeUpdate();
  }
  ++suppressCount_;
  SetSliders(PanoscapeGridSpacing());
  --suppressCount_;
  SendChangeUpdate();
}

void PanoscapeGridSpacingDialog::Cancel() {
  Revert();
  hide();
}

void PanoscapeGridSpacingDialog::UpdateDualControlState() {
  const bool dual = dualCheckBox_->isChecked();
  // Rows 2 and 3 are the Y axis. Hiding them does not alter their sliders.
  for (uint32_t row = 2; row < kNumRows; ++row) {
    sliders_[row]->setVisible(dual);
    valueLabels_[row]->setVisible(dual);
  }
  // The layout learns of the hidden rows only on the next pass.
  QTimer::singleShot(0, this, &PanoscapeGridSpacingDialog::UpdateSize);
}

void PanoscapeGridSpacingDialog::DualControlsCheckboxToggled() {
  UpdateDualControlState();
  SendChangeUpdate();
}

// Fixing the size to the hint shrinks the window when the Y rows go and also keeps the user from
// resizing it.
void PanoscapeGridSpacingDialog::UpdateSize() { setFixedSize(minimumSizeHint()); }

void PanoscapeGridSpacingDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The flag pairs each installation with one removal, even if a further show event comes while
  // the filter is in place.
  if (!filterInstalled_ && qApp != nullptr) {
    qApp->installEventFilter(this);
    filterInstalled_ = true;
  }
}

void PanoscapeGridSpacingDialog::hideEvent(QHideEvent* event) {
  if (filterInstalled_ && qApp != nullptr) {
    qApp->removeEventFilter(this);
    filterInstalled_ = false;
  }
  QWidget::hideEvent(event);
}

bool PanoscapeGridSpacingDialog::eventFilter(QObject* watched, QEvent* event) {
  // Key presses reach the focus widget first; watching the application catches them
  // before a slider or button consumes Return or Escape itself.
  if (event->type() != QEvent::KeyPress || QApplication::activeWindow() != this) {
    // An application filter also sees the keys of other windows; these pass on untouched.
    return QWidget::eventFilter(watched, event);
  }
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key == Qt::Key_Escape) {
    Cancel();
    return true;
  }
  // Return accepts whichever control has the focus, even the Revert or Cancel button; returning
  // true keeps the press from that control.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    hide();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace msgkit
