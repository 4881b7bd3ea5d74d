// ZebChannelView.h — the editing cell of one channel (title, sub-type, ripple button, index)
// and the spin box that offers the operator's sub-types.
#pragma once

#include <QSpinBox>
#include <QWidget>

#include <cstdint>

class QToolButton;

namespace msgkit {

class OrvLineEdit;
class ZebChannel;

/// Spin values 0-18 stand for the sub-types the operator may choose: v below 13 is code v,
/// the rest code v + 2, so "Loopback" and "Ambra" are never offered. Typed text matches a
/// label ignoring case (Acceptable) or the start of one (Intermediate).
class SubTypeSpinBox : public QSpinBox {
  Q_OBJECT

 public:
  explicit SubTypeSpinBox(QWidget* parent = nullptr);

  /// The sub-type code of the current value.
  [[nodiscard]] int32_t GetSubType() const;
  /// Shows `subType`; codes 13 and 14 (and any without a spin value) leave the box alone.
  void SetSubType(int32_t subType);
  /// The spin value of the sub-type the text names, -1 when none.
  [[nodiscard]] static int32_t ValueOfText(const QString& text, bool* exact);

 protected:
  [[nodiscard]] QString textFromValue(int value) const override;
  [[nodiscard]] int valueFromText(const QString& text) const override;
  [[nodiscard]] QValidator::State validate(QString& text, int& pos) const override;
};

/// The cell widget of a channel while the card shows its channels. Owned by the row's channel
/// strip; it borrows the channel it is attached to. GUI thread only.
class ZebChannelView : public QWidget {
  Q_OBJECT

 public:
  explicit ZebChannelView(QWidget* parent = nullptr);
  ~ZebChannelView() override;

  /// Attaches `channel` (null detaches), reparenting to `parent` when it is given.
  void AttachChannel(ZebChannel* channel, QWidget* parent);
  void UpdateFromChannel();
  /// Tab walks along one field across the row: from `previous`'s fields to this view's.
  void ChainTabOrder(ZebChannelView* previous);

  [[nodiscard]] ZebChannel* GetChannel() const { return channel_; }
  [[nodiscard]] OrvLineEdit* GetTitleField() const { return titleField_; }
  [[nodiscard]] OrvLineEdit* GetIndexField() const { return indexField_; }
  [[nodiscard]] SubTypeSpinBox* GetSubTypeBox() const { return subTypeBox_; }
  [[nodiscard]] QToolButton* GetRippleButton() const { return rippleButton_; }

 public Q_SLOTS:
  void SubTypeChangedAux();
  void CASLIndexChanged(const QString& text);

 private:
  void Detach();

  ZebChannel* channel_ = nullptr;
  OrvLineEdit* titleField_;
  SubTypeSpinBox* subTypeBox_;
  QToolButton* rippleButton_;
  OrvLineEdit* indexField_;
  bool userEdit_ = true;
};

/// A view attached to `channel` and refreshed from it.
[[nodiscard]] ZebChannelView* CreateChannelView(ZebChannel* channel, QWidget* parent);

}  // namespace msgkit
