// EQUserTraceView.cpp — one row of the EQ user-traces dialog: folder, file, gain offset, enable and colour of a trace.
#include "windows/mixing/EQUserTraceView.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvLineEdit.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace msgkit {

// Builds one editable trace row and converts it to and from its message fields. The widgets
// themselves hold the folder, file, gain and enabled state, while the colour is kept in a member
// and mirrored on its button. Finished text edits and the check box go through StateChangedAux()
// to StateChanged, which tells the owner to save the row again. Browsing, colour choice and
// removal are only requested by signal, and the owner answers through the setters.
OrvLineEdit* AddLabelledLineEdit(EQUserTraceView* receiver, const QString& labelText, QWidget* parent, QGridLayout* grid,
                                 int row, int column) {
  auto* label = new QLabel(labelText, parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(label, row, column);
  auto* edit = new OrvLineEdit(parent);
  grid->addWidget(edit, row, column + 1);
  QObject::connect(edit, &OrvLineEdit::TextUpdated, receiver, &EQUserTraceView::StateChangedAux);
  return edit;
}

EQUserTraceView::EQUserTraceView(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  directory_ = AddLabelledLineEdit(this, tr("Directory"), this, grid, 0, 0);
  file_ = AddLabelledLineEdit(this, tr("File(s)"), this, grid, 1, 0);
  auto* chooseDirectory = new QPushButton(tr("Choose Directory"), this);
  auto* chooseFile = new QPushButton(tr("Choose File"), this);
  auto* remove = new QPushButton(tr("Remove"), this);
  grid->addWidget(chooseDirectory, 0, 2);
  grid->addWidget(chooseFile, 1, 2);
  grid->addWidget(remove, 0, 3);
  auto* gainLabel = new QLabel(tr("Gain Offset"), this);
  gainLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(gainLabel, 2, 0);
  gain_ = new DummyEQGainWidget(this);
  grid->addWidget(gain_, 2, 1);
  enabled_ = new QCheckBox(tr("Enabled"), this);
  // Set before toggled is connected below, so building a row reports no change.
  enabled_->setChecked(true);  // a new trace is drawn
  grid->addWidget(enabled_, 2, 2);
  colorButton_ = new QPushButton(tr("Color"), this);
  grid->addWidget(colorButton_, 2, 3);
  SetGainOffset(0.0f);
  SetColor(color_);

  connect(chooseDirectory, &QPushButton::clicked, this, &EQUserTraceView::ShowBrowseDirectoriesRequester);
  connect(chooseFile, &QPushButton::clicked, this, &EQUserTraceView::ShowBrowseFilesRequester);
  connect(remove, &QPushButton::clicked, this, &EQUserTraceView::DeleteRequested);
  connect(colorButton_, &QPushButton::clicked, this, &EQUserTraceView::ShowColorRequested);
  connect(enabled_, &QCheckBox::toggled, this, &EQUserTraceView::StateChangedAux);
}

// Gathers the edits' and the check box's signals, whose arguments it drops, into the one
// StateChanged.
void EQUserTraceView::StateChangedAux() { Q_EMIT StateChanged(); }

int32_t EQUserTraceView::SaveState(Message& message) const {
  if (message.AppendBool("tv_en", enabled_->isChecked()) != 0) return -1;
  // The colour travels as the signed form of its 32-bit ARGB value: opaque red, 0xffff0000, is
  // stored as -65536, and RestoreState casts it back to unsigned.
  if (message.AppendInt32("tv_color", int32_t(color_.rgba())) != 0) return -1;
  // Paths are stored in the file system's encoding, as bytes that can be passed to open();
  // RestoreState decodes them for display.
  if (message.AppendString("tv_dir", String(QFile::encodeName(directory_->text()).constData())) != 0) return -1;
  if (message.AppendString("tv_file", String(QFile::encodeName(file_->text()).constData())) != 0) return -1;
  return message.AppendFloat("tv_gain", GetGainOffset()) != 0 ? -1 : 0;
}

// A field that is absent leaves its widget as it was. Restoring a changed check state emits
// StateChanged through toggled, so an owner that wants a silent restore must connect afterwards.
void EQUserTraceView::RestoreState(const Message& message) {
  bool enabled = false;
  if (message.ReadBool("tv_en", enabled) == 0) enabled_->setChecked(enabled);
  int32_t rgba = 0;
  if (message.ReadInt32("tv_color", rgba) == 0) SetColor(QColor::fromRgba(QRgb(uint32_t(rgba))));
  String text;
  if (message.ReadString("tv_dir", text) == 0) directory_->setText(QFile::decodeName(text.Cstr()));
  if (message.ReadString("tv_file", text) == 0) file_->setText(QFile::decodeName(text.Cstr()));
  float gain = 0.0f;
  if (message.ReadFloat("tv_gain", gain) == 0) SetGainOffset(gain);
}

float EQUserTraceView::GetGainOffset() const {
  const ControlPointValue& raw = gain_->GetRawValue();
  return raw.GetType() == kValueTypeFloat ? raw.GetFloat() : 0.0f;
}

void EQUserTraceView::SetGainOffset(float decibels) { gain_->SetRawValue(ControlPointValue(decibels), 0); }

// Emits no StateChanged, unlike SetDirectory and SetFile: a caller that changes the colour must
// have the traces message rebuilt itself.
void EQUserTraceView::SetColor(const QColor& color) {
  color_ = color;
  SetButtonColors(colorButton_, color);
}

void EQUserTraceView::SetDirectory(const QString& folder) {
  directory_->setText(folder);
  Q_EMIT StateChanged();
}

void EQUserTraceView::SetFile(const QString& file) {
  file_->setText(file);
  Q_EMIT StateChanged();
}

QString EQUserTraceView::GetDirectory() const { return directory_->text(); }
QString EQUserTraceView::GetFile() const { return file_->text(); }
bool EQUserTraceView::IsTraceEnabled() const { return enabled_->isChecked(); }
// Reports a change only when the state differs, since toggled is not emitted otherwise.
void EQUserTraceView::SetTraceEnabled(bool enabled) { enabled_->setChecked(enabled); }

}  // namespace msgkit
