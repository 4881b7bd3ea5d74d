// FilterProjectFileDialog.cpp — the project file dialog with the custom project filter.
#include "windows/standard/FilterProjectFileDialog.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "util/IControlChangeModifiersProvider.h"
#include "util/SettingsStore.h"
#include "widgets/OrvLineEdit.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace msgkit {

namespace {

// Adds a checkbox to a file dialog that opens a side panel with one row per kind of project item,
// and later cuts a project message down to the chosen items. The panel is built at the first tick
// and then only shown or hidden, so its rows keep their settings while the dialog lives. Every
// edit or click runs through UpdateFilterStatus, which brings the rows' texts and enabled states
// into line. ApplyProjectFilter finally reads the rows. The labels are indexed by row and must
// stay in the order of kProjectFilterKindKeys.
const char* const kKindLabels[kNumProjectFilterKinds] = {
    QT_TRANSLATE_NOOP("FilterProjectFileDialog", "Subcues"),
    QT_TRANSLATE_NOOP("FilterProjectFileDialog", "Cues"),
    QT_TRANSLATE_NOOP("FilterProjectFileDialog", "Cue Lists"),
    QT_TRANSLATE_NOOP("FilterProjectFileDialog", "Key Mappings"),
    QT_TRANSLATE_NOOP("FilterProjectFileDialog", "Support Files"),
    QT_TRANSLATE_NOOP("FilterProjectFileDialog", "Access Policies"),
    QT_TRANSLATE_NOOP("FilterProjectFileDialog", "Subcue Types"),
    QT_TRANSLATE_NOOP("FilterProjectFileDialog", "Control Point Sets"),
    QT_TRANSLATE_NOOP("FilterProjectFileDialog", "Index Sets"),
    QT_TRANSLATE_NOOP("FilterProjectFileDialog", "Panoscapes"),
    QT_TRANSLATE_NOOP("FilterProjectFileDialog", "Trajectories"),
};

String ToString(const QString& text) { return String(text.toUtf8().constData()); }

// Rows pair up 0-1, 2-3, ... for Shift-clicks; the last odd row stands alone.
int32_t PartnerRow(uint32_t row) {
  // Flipping the lowest bit swaps the rows of a pair: 4 gives 5 and 5 gives 4. Of eleven rows the
  // last is 10, whose partner 11 doesn't exist, so it gives -1.
  const uint32_t partner = row ^ 1u;
  return partner < kNumProjectFilterKinds ? static_cast<int32_t>(partner) : -1;
}

}  // namespace

FilterProjectFileDialog::FilterProjectFileDialog(const QString& verb, bool withVerifyBox, const char* settingsName,
                                                 const QStringList& filters, int fileMode, QWidget* parent)
    : OrvFileDialog(String(settingsName), filters, fileMode, parent), verb_(verb) {
  options_ = new QWidget(this);
  grid_ = NewGridLayout(options_, 0, 5);
  applyFilter_ = new QCheckBox(tr("Apply Custom Project Filter"), options_);
  grid_->addWidget(applyFilter_, 0, 2);
  connect(applyFilter_, &QCheckBox::toggled, this, &FilterProjectFileDialog::FilterAreaEnableToggled);
  if (withVerifyBox) {
    verify_ = new QCheckBox(tr("Verify Reelix Subcues"), options_);
    Message stored;
    // Starts true, so the box is ticked when no setting is stored.
    bool checked = true;
    if (LoadMessageFromRegistry("verify_reelix_subcues", stored) == 0) (void)stored.ReadBool("vws", checked);
    verify_->setChecked(checked);
    grid_->addWidget(verify_, 1, 2);
  }
  options_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  AddFileDialogExtraWidget(this, options_, Qt::AlignHCenter);
}

FilterProjectFileDialog::~FilterProjectFileDialog() = default;

QCheckBox* FilterProjectFileDialog::KindCheckBox(uint32_t row) const {
  return row < kNumProjectFilterKinds ? kindBoxes_[row] : nullptr;
}

OrvLineEdit* FilterProjectFileDialog::KindLineEdit(uint32_t row) const {
  return row < kNumProjectFilterKinds ? kindEdits_[row] : nullptr;
}

void FilterProjectFileDialog::showEvent(QShowEvent* event) {
  OrvFileDialog::showEvent(event);
  // Each showing starts unfiltered, whatever was chosen the last time; the rows themselves aren't
  // reset.
  applyFilter_->setChecked(false);
  if (panel_ != nullptr) panel_->hide();
}

void FilterProjectFileDialog::BuildFilterPanel() {
  panel_ = new QWidget(this);
  auto* column = new QVBoxLayout(panel_);
  QFrame* frame = NewSunkenPanelFrame(panel_);
  auto* frameColumn = new QVBoxLayout(frame);
  frameColumn->setContentsMargins(5, 5, 5, 5);
  frameColumn->setSpacing(5);
  column->addWidget(frame);
  // Takes up the spare height, so the frame stays at the top of a tall dialog.
  column->addStretch(50);
  auto* label = new QLabel(
      tr("Check the project items to %1.  Use (all) to include everything, or list ID numbers to select specific "
         "items.\n\nAdditional items will be automatically included if needed.  (e.g. if a Cue is specified, the "
         "subcues referenced by that Cue will be automatically included as well.)")
          .arg(verb_),
      frame);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  frameColumn->addWidget(label);
  auto* rows = new QWidget(frame);
  QGridLayout* rowGrid = NewGridLayout(rows, 3, 3);
  for (uint32_t row = 0; row < kNumProjectFilterKinds; row++) {
    // tr() gets a variable here, which is why the table marks its texts with QT_TRANSLATE_NOOP
    // under this class's name.
    kindBoxes_[row] = new QCheckBox(tr(kKindLabels[row]), rows);
    kindBoxes_[row]->setChecked(true);
    // clicked, unlike toggled, isn't emitted by setChecked, so UserClickedCheckbox can set other
    // boxes without calling itself.
    connect(kindBoxes_[row], &QCheckBox::clicked, this, &FilterProjectFileDialog::UserClickedCheckbox);
    kindEdits_[row] = new OrvLineEdit(rows);
    connect(kindEdits_[row], &OrvLineEdit::TextUpdated, this, &FilterProjectFileDialog::UpdateFilterStatus);
    // Lets eventFilter see Tab and Enter before the edit does.
    kindEdits_[row]->installEventFilter(this);
    rowGrid->addWidget(kindBoxes_[row], static_cast<int>(row), 0);
    rowGrid->addWidget(kindEdits_[row], static_cast<int>(row), 1);
  }
  frameColumn->addWidget(rows);
  rows->setMinimumWidth(rows->minimumSizeHint().width() + GetCachedTextWidth(fontMetrics(), "(all)"));
  // Ties the wrapped text to the width of the rows, so that the long explanation doesn't widen the
  // panel. The rows must be filled before this, as their size hint depends on them.
  label->setMaximumWidth(rows->sizeHint().width());
  AddFileDialogSideWidget(this, panel_, Qt::Alignment());
}

void FilterProjectFileDialog::FilterAreaEnableToggled() {
  if (applyFilter_->isChecked()) {
    if (panel_ == nullptr) BuildFilterPanel();
    panel_->show();
  } else if (panel_ != nullptr) {
    panel_->hide();
  }
  // Also gives the empty edits of a newly built panel their first text.
  UpdateFilterStatus();
  // Put off to the next turn of the event loop, so the layout has taken in the shown or hidden
  // panel before its size hint is read.
  QTimer::singleShot(0, this, &FilterProjectFileDialog::UpdateMinimumSize);
}

void FilterProjectFileDialog::UpdateFilterStatus() {
  if (panel_ == nullptr) return;
  for (uint32_t row = 0; row < kNumProjectFilterKinds; row++) {
    const bool checked = kindBoxes_[row]->isChecked();
    kindEdits_[row]->setEnabled(checked);
    const String ids = NormalizeProjectFilterText(ToString(kindEdits_[row]->text()));
    // An ID list stays visible in an unticked row, only disabled, so ticking the row again brings
    // it back into use. The placeholders appear only when there are no IDs.
    const QString shown = ids.Length() > 0 ? QString::fromUtf8(ids.Cstr()) : checked ? tr("(all)") : tr("(None)");
    // Setting the text only when it differs avoids needless change signals and cursor jumps.
    if (kindEdits_[row]->text() != shown) kindEdits_[row]->setText(shown);
  }
}

void FilterProjectFileDialog::UserClickedCheckbox() {
  auto* clicked = qobject_cast<QCheckBox*>(sender());
  uint32_t row = 0;
  while (row < kNumProjectFilterKinds && kindBoxes_[row] != clicked) row++;
  if (row == kNumProjectFilterKinds) return;
  // The click has already changed the box, so this is the new state, and it is copied to the other
  // boxes rather than each being inverted.
  const bool state = clicked->isChecked();
  const IControlChangeModifiersProvider* provider = GetControlChangeModifiersProvider();
  const uint32_t modifiers = provider != nullptr ? provider->GetControlChangeModifiers() : 0;
  // Ctrl sets all rows and wins over Shift. Shift sets the pair, so a click on row 3 also sets row
  // 2; on the last row it changes that row alone.
  if ((modifiers & kModifierCtrl) != 0) {
    for (QCheckBox* box : kindBoxes_) box->setChecked(state);
  } else if ((modifiers & kModifierShift) != 0 && PartnerRow(row) >= 0) {
    kindBoxes_[PartnerRow(row)]->setChecked(state);
  }
  UpdateFilterStatus();
}

void FilterProjectFileDialog::UpdateMinimumSize() {
  const QSize hint = minimumSizeHint();
  // Only ever grows: 600x400 with a hint of 750x380 becomes 750x400, and hiding the panel leaves
  // the size as it is.
  const QSize wanted(std::max(width(), hint.width()), std::max(height(), hint.height()));
  if (wanted != size()) resize(wanted);
}

bool FilterProjectFileDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && panel_ != nullptr && isActiveWindow()) {
    int32_t row = -1;
    for (uint32_t k = 0; k < kNumProjectFilterKinds; k++) {
      if (kindEdits_[k] == watched) row = static_cast<int32_t>(k);
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (row >= 0 && (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter)) {
      // Shift+Tab arrives as Key_Backtab, so it alone moves up.
      const int32_t step = key == Qt::Key_Backtab ? -1 : 1;
      // Skips disabled rows without wrapping round: from row 2 with row 3 unticked, Tab goes to
      // row 4.
      for (int32_t k = row + step; k >= 0 && k < static_cast<int32_t>(kNumProjectFilterKinds); k += step) {
        if (kindEdits_[k]->isEnabled()) {
          kindEdits_[k]->setFocus(Qt::OtherFocusReason);
          break;
        }
      }
      // Consumed even when no enabled row is left, so Enter in an edit doesn't press the dialog's
      // default button and Tab doesn't leave the rows.
      return true;
    }
  }
  return OrvFileDialog::eventFilter(watched, event);
}

void FilterProjectFileDialog::ApplyProjectFilter(Message& projectData) {
  if (!applyFilter_->isChecked() || panel_ == nullptr) return;
  ProjectFilter filter;
  for (uint32_t row = 0; row < kNumProjectFilterKinds; row++) {
    IndexRangeSet ids;
    if (kindBoxes_[row]->isChecked()) {
      ParseProjectFilterIds(ToString(kindEdits_[row]->text()), false, ids);
      // A ticked row without IDs must not reach Restrict, because an empty set is what an unticked
      // row passes to shut out its kind.
      if (ids.IsEmpty()) continue;  // taken whole
    }
    // The restrictions gather in the local filter first, so a failure here returns with
    // projectData unchanged.
    if (filter.Restrict(kProjectFilterKindKeys[row], ids) != 0) return;
  }
  filter.Apply(projectData);
}

}  // namespace msgkit
