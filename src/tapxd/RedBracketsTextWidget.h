// RedBracketsTextWidget.h — a deck label tinted when it names a subcue in brackets, opening that subcue on a double-click.
#pragma once

#include "widgets/OrvTextWidget.h"

#include <QPointer>

#include <cstdint>

namespace msgkit {

class OrvStandardWindow;

/// Asks `window` to show the subcue library window (creating one when none is open) and
/// hands it a "Scl0" Message with the int32 "subcueID"; nothing when no Message can be had.
void ShowSubcueInLibrary(OrvStandardWindow& window, int16_t subcueId);

/// A deck's label cell. A text such as "[#12 Intro]" gets the background (255, 200, 200);
/// a double-click on a text starting "#12" (brackets or not) opens subcue 12 in the
/// subcue library through the window given at construction (may be null: then nothing
/// opens). Only a text is shown: any other value (the daemon answers an unset deck's
/// label with a bool) leaves the cell empty. The cell shows no control-point tool tip.
/// GUI thread only.
class RedBracketsTextWidget : public OrvTextWidget {
  Q_OBJECT

 public:
  RedBracketsTextWidget(OrvStandardWindow* window, IControlPointValueUpdateGateway* gateway,
                        IPageController* pageSource, QWidget* parent);

  /// The window double-clicks open subcues in (null: none).
  void SetWindow(OrvStandardWindow* window);

  void RefreshDisplay() override;
  [[nodiscard]] QString FormatValue(const ControlPointValue& value) const override;

 protected:
  bool event(QEvent* event) override;

 private:
  OrvStandardWindow* window_;
  QPointer<QObject> windowAlive_;  // the window may close before its decks' cells
};

}  // namespace msgkit
