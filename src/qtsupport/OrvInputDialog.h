// OrvInputDialog.h — asks for one line of text without blocking; the answer comes back as OptionChosen.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/qtsupport/MessageMetaTypes.h"
#include "msgkit/util/Hashtable.h"
#endif

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace msgkit {

/// A one-line text dialog. Go shows it and returns; whatever ends it answers once with
/// OptionChosen(option, text, context, value1, value2): OK 1, Cancel/Escape/close 0, a
/// custom button its own number (a negative number answers like OK). The text is passed
/// as typed. With delete-when-done the dialog deletes itself (deferred) after answering.
/// Created hidden; GUI thread only.
class OrvInputDialog : public QDialog {
  Q_OBJECT
 public:
  OrvInputDialog(bool deleteWhenDone, const QString& title, const QString& prompt, const QString& initialText,
                 QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::MSWindowsFixedSizeDialogHint);
  ~OrvInputDialog() override;

  /// Keeps the values and the context, forgets an earlier custom choice, shows and raises.
  void Go(int32_t value1, int32_t value2, const MessageRef& context);
  /// A button between OK and Cancel that ends the dialog with `option`; -1 (button
  /// removed) when the option cannot be recorded.
  [[nodiscard]] int32_t AddCustomButton(const QString& caption, int32_t option);
  void SetPasswordMode(bool password);
  [[nodiscard]] bool IsPasswordMode() const;
  void SetPromptColor(const QColor& color);
  void SetOkButtonText(const QString& text);
  void SetCancelButtonText(const QString& text);
  [[nodiscard]] QLineEdit* TextField() const { return text_; }

  void done(int result) override;

 Q_SIGNALS:
  void OptionChosen(int option, const QString& text, const msgkit::MessageRef& context, int value1, int value2);

 public Q_SLOTS:
  void CustomButtonClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool deleteWhenDone_;
  QLabel* prompt_;
  QLineEdit* text_;
  QWidget* buttonRow_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
  Hashtable<const QPushButton*, int32_t> customButtons_;
  int32_t chosenOption_ = -1;
  int32_t value1_ = 0;
  int32_t value2_ = 0;
  MessageRef context_;
};

}  // namespace msgkit
