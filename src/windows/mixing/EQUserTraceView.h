// EQUserTraceView.h — one row of the EQ user-traces dialog: folder, file, gain offset, enable and colour of a trace.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#endif
#include "widgets/OrvTextWidget.h"

#include <QColor>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QGridLayout;
class QPushButton;

namespace msgkit {

class EQUserTraceView;
class OrvLineEdit;

/// The gain-offset cell of a trace row: a text cell bound to no control point, whose raw
/// value is the offset in dB.
class DummyEQGainWidget : public OrvTextWidget {
  Q_OBJECT

 public:
  explicit DummyEQGainWidget(QWidget* parent) : OrvTextWidget(nullptr, nullptr, parent) {}
};

/// A label (right-aligned) at (row, column) and a line edit at (row, column + 1) whose
/// finished edits reach the receiver's StateChangedAux() slot; returns the line edit.
OrvLineEdit* AddLabelledLineEdit(EQUserTraceView* receiver, const QString& labelText, QWidget* parent, QGridLayout* grid,
                                 int row, int column);

/// Edits one user trace and describes it as a message with "tv_en", "tv_color",
/// "tv_dir", "tv_file" and "tv_gain", in that order. Its choosers are the dialog's; it
/// asks for them with signals. GUI thread only.
class EQUserTraceView : public QWidget {
  Q_OBJECT

 public:
  explicit EQUserTraceView(QWidget* parent = nullptr);

  /// Appends the five fields; -1 at the first that cannot be added.
  [[nodiscard]] int32_t SaveState(Message& message) const;
  /// Takes the fields present in `message`.
  void RestoreState(const Message& message);
  /// The cell's raw value when it is a float, else 0.
  [[nodiscard]] float GetGainOffset() const;
  void SetGainOffset(float decibels);
  [[nodiscard]] const QColor& GetColor() const { return color_; }
  void SetColor(const QColor& color);
  void SetDirectory(const QString& folder);
  void SetFile(const QString& file);
  [[nodiscard]] QString GetDirectory() const;
  [[nodiscard]] QString GetFile() const;
  [[nodiscard]] bool IsTraceEnabled() const;
  void SetTraceEnabled(bool enabled);

 Q_SIGNALS:
  void StateChanged();
  void DeleteRequested();
  void ShowBrowseDirectoriesRequester();
  void ShowBrowseFilesRequester();
  void ShowColorRequested();

 public Q_SLOTS:
  void StateChangedAux();

 private:
  OrvLineEdit* directory_;
  OrvLineEdit* file_;
  DummyEQGainWidget* gain_;
  QCheckBox* enabled_;
  QPushButton* colorButton_;
  QColor color_ = Qt::red;
};

}  // namespace msgkit
