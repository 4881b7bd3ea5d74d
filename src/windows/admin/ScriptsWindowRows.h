// ScriptsWindowRows.h — the rows of the script execution window: status, command, start and stop, comment; and the header above them.
#pragma once

#include "widgets/OrvLabelWidgets.h"
#include "widgets/OrvPageStrip.h"
#include "widgets/OrvTextWidget.h"

#include <QPointer>

#include <cstdint>

class QLabel;

namespace msgkit {

class OrvPageView;
class OrvSetValueButtonWidget;
class ScriptsRow;

/// The flag bit that takes a row's status and transport controls off their control points.
constexpr uint32_t kScriptControlsInactiveBit = 0;
/// The value Script Status n takes: running, restarting; a text says why the script
/// failed; anything else is idle.
constexpr int32_t kScriptStatusRunning = 1;
constexpr int32_t kScriptStatusRestart = 2;
constexpr int32_t kScriptStatusIdle = 0;

/// A script's state on its background colour: "Running" green, "Restart" yellow, "Idle"
/// red, "Failed" a deeper red with the reason in its tool tip; empty on the disabled Base
/// colour while it has no control point.
class ScriptStatusLabelWidget : public OrvLabelWidget {
 public:
  ScriptStatusLabelWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);
  void RefreshDisplay() override;
  [[nodiscard]] QColor GetBackgroundColor() const { return background_; }
  /// The point's address, then, while the script has failed, "Failed: " and why.
  [[nodiscard]] QString GetToolTipText(const QPoint& position) const override;
  /// Why the script is not running, as the mixer daemon said; empty unless it failed.
  [[nodiscard]] const QString& GetFailure() const { return failure_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor background_;
  QString failure_;
};

/// The script to run (usually a support file's name). Tells its row whether the command
/// is non-empty; typed commands lose surrounding blanks; a dragged support file sets it.
class ScriptCommandTextWidget : public OrvTextWidget {
  Q_OBJECT
 public:
  ScriptCommandTextWidget(ScriptsRow* row, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                          QWidget* parent);

  [[nodiscard]] ControlPointValue ParseText(const QString& text) const override;
  /// Any value becomes a string without blanks, tabs, CR or LF at either end.
  [[nodiscard]] int32_t ClampToRange(ControlPointValue& value) const override;
  void RefreshDisplay() override;
  [[nodiscard]] int32_t SendValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) override;
  /// A drag of database objects sets the command to the first one's name when it is a
  /// support file and is refused (-1) otherwise; anything else restores as usual.
  [[nodiscard]] int32_t RestoreFromMessage(const Message& archive, uint32_t archiveFlags) override;
  /// Also "default/sfiles/", so support files may be dropped here.
  [[nodiscard]] bool HasAddressText(const String& text) const override;
  [[nodiscard]] bool HasCommand() const { return hasCommand_; }

 private:
  void CheckCommand();

  ScriptsRow* row_;
  bool hasCommand_ = false;
};

/// One script slot: index button, status, command, start and stop, comment. Row n shows
/// Script Select/Status/Command/Label n; start sets status 1, stop 0, and both and the
/// status work only while the command is non-empty. Made by its view; GUI thread only.
class ScriptsRow : public OrvPageStrip {
  Q_OBJECT
 public:
  ScriptsRow(IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
             OrvPageView* view, QWidget* parent);

  [[nodiscard]] bool IsVertical() const override { return true; }
  /// Active clears, inactive sets the inactive bit of start, stop and status.
  void SetScriptControlsActive(bool active);

  [[nodiscard]] ScriptStatusLabelWidget* GetStatusLabel() const { return status_; }
  [[nodiscard]] ScriptCommandTextWidget* GetCommandField() const { return command_; }
  [[nodiscard]] OrvSetValueButtonWidget* GetStartButton() const { return start_; }
  [[nodiscard]] OrvSetValueButtonWidget* GetStopButton() const { return stop_; }
  [[nodiscard]] OrvTextWidget* GetCommentField() const { return comment_; }

 Q_SIGNALS:
  void Resized();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ScriptStatusLabelWidget* status_ = nullptr;
  ScriptCommandTextWidget* command_ = nullptr;
  OrvSetValueButtonWidget* start_ = nullptr;
  OrvSetValueButtonWidget* stop_ = nullptr;
  OrvTextWidget* comment_ = nullptr;
};

/// "Status", "Command", "Transport" and "Comment" above the rows, each kept over its
/// widget in the example row (the view's first). GUI thread only.
class ScriptsViewHeaderStrip : public OrvPageStrip {
  Q_OBJECT
 public:
  ScriptsViewHeaderStrip(IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
                         OrvPageView* view, QWidget* parent);

  [[nodiscard]] bool IsVertical() const override { return true; }
  void SetExample(ScriptsRow* row);
  [[nodiscard]] ScriptsRow* GetExample() const { return example_; }
  /// 0 Status, 1 Command, 2 Transport, 3 Comment.
  [[nodiscard]] QLabel* GetLabel(int32_t i) const { return i >= 0 && i < 4 ? labels_[i] : nullptr; }

 public Q_SLOTS:
  void ExampleDestroyed();
  void ExampleResized();

 private:
  QLabel* labels_[4] = {};
  QPointer<ScriptsRow> example_;
};

}  // namespace msgkit
