// OrvMessageBox.h — the program's message box: shown with Go, answered later through OptionChosen.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/qtsupport/MessageMetaTypes.h"
#endif

#include <QMessageBox>

#include <cstdint>

namespace msgkit {

/// A message box that never blocks: Go shows it and returns; the button that ends it
/// (clicked, Escape, or closing the window for the escape button) arrives once as
/// OptionChosen(result, context, value1, value2), the result being the toolkit's code of
/// that button (QMessageBox::Ok 0x400, ...). With delete-when-done the box deletes
/// itself (deferred) after answering. Created hidden; GUI thread only.
class OrvMessageBox : public QMessageBox {
  Q_OBJECT
 public:
  explicit OrvMessageBox(bool deleteWhenDone, QWidget* parent = nullptr);
  /// Up to three buttons as toolkit codes; 0x100 marks the default, 0x200 the escape
  /// button; 0 for no button.
  OrvMessageBox(bool deleteWhenDone, const QString& title, const QString& text, QMessageBox::Icon icon, int button0,
                int button1, int button2, QWidget* parent = nullptr,
                Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  ~OrvMessageBox() override;

  /// Keeps the values and the context for the answer and shows and raises the box.
  void Go(int32_t value1, int32_t value2, const MessageRef& context);

 Q_SIGNALS:
  void OptionChosen(int result, const msgkit::MessageRef& context, int value1, int value2);

 protected:
  void paintEvent(QPaintEvent* event) override;
  /// Closing the window answers like the escape button; without one it is refused.
  void closeEvent(QCloseEvent* event) override;

 private:
  void AddCodedButton(int code);
  void Answer(int result);
  [[nodiscard]] QAbstractButton* FindEscapeButton() const;

  bool deleteWhenDone_;
  bool answered_ = false;
  int32_t value1_ = 0;
  int32_t value2_ = 0;
  MessageRef context_;
};

/// Shows a self-deleting box with one default OK button and forgets it.
void ShowMessageBoxNonModal(const QString& title, const QString& text, QMessageBox::Icon icon, QWidget* parent);

}  // namespace msgkit
