// MastersHeaderStrip.h — the side strip of a masters view: labels at the height of the cells they name, master buttons, flip summary.
#pragma once

#include "windows/mixing/MatrixHeaderStrip.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>

class QLabel;
class QToolButton;

namespace msgkit {

class MastersColumn;
class MastersView;
class OrvToggleButtonWidget;

/// Lines its label cells up with the cells of the view's first column (the example):
/// each label sits at the height of the example cell of the same object name and is
/// hidden while that cell is. Carries the master buttons frame, whose flip button flips
/// every strip, and shows the trim and level captions by the strips' flip modes. Made and
/// deleted by its view; GUI thread only.
class MastersHeaderStrip : public MatrixHeaderStrip {
  Q_OBJECT

 public:
  MastersHeaderStrip(MastersView* view, uint32_t flags, QWidget* parent);

  void InitializeStrip() override;
  [[nodiscard]] bool IsVertical() const override { return false; }
  QWidget* CreateCell(QWidget*) override { return nullptr; }

  [[nodiscard]] MastersView* GetMastersView() const;
  [[nodiscard]] MastersColumn* GetExampleColumn() const;
  /// The header cell of that name, or null while it was never placed.
  [[nodiscard]] QWidget* GetHeaderCell(const QString& name) const;
  [[nodiscard]] OrvToggleButtonWidget* GetFlipButton() const { return flip_; }
  /// Shows the lock on the "Unlock +48v" button (checked while unlocked).
  void SetPhantomPowerLock(bool lock);
  [[nodiscard]] bool IsPhantomPowerLocked() const { return phantomLock_; }

  [[nodiscard]] virtual QString GetLevelLabelText() const;
  [[nodiscard]] virtual QString GetTrimLabelText() const;
  virtual QWidget* CreateHeaderCell(const QString& text, const QString& name, QWidget* parent);
  /// A row added by a subclass; the plain header cell here.
  virtual QWidget* CreateRowWidget(const QString& text, const QString& key, QWidget* parent);

 Q_SIGNALS:
  void FlipButtonClicked(uint16_t checked);
  void PhantomPowerLockToggled(bool lock);

 public Q_SLOTS:
  virtual void FlipModeUpdated();
  void ClickFlipButton();
  virtual void DoLabelUpdates();
  void RequestDelayedLabelUpdates();
  void FlipButtonClickedAux();
  void UserClickedLockPhantomPowerButton();

 protected:
  /// Places a row a subclass adds, made by CreateRowWidget.
  void AddLabelRow(const QString& caption, const QString& key);
  /// Places (creating on first use) the header cell `name` beside the example's cell.
  void PlaceHeaderCell(const QString& text, const QString& name, bool row = false);
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// Gives the label area at least the width of its widest shown cell.
  void FitLabelAreaToCells();
  /// Sizes the spacer so that the label area starts level with the example's cells.
  void AlignLabelAreaWithExample(MastersColumn* example);
  void PlaceLabelArea();

  QWidget* labelArea_ = nullptr;
  QWidget* spacer_ = nullptr;
  std::map<QString, QPointer<QWidget>> cells_;
  OrvToggleButtonWidget* flip_ = nullptr;
  QPointer<QToolButton> lockButton_;
  bool phantomLock_ = true;
  bool updateQueued_ = false;
};

}  // namespace msgkit
