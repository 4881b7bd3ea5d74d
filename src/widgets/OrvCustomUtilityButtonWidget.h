// OrvCustomUtilityButtonWidget.h — an operator-configured utility button: recall, update or step a control point on press and release.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "msgkit/util/Queue.h"
#endif
#include "widgets/OrvButtonWidget.h"

#include <QColor>
#include <QString>

#include <cstdint>

namespace msgkit {

/// A utility-bar button with a press action and a release action (0 nothing, 1 recall,
/// 2 update a cue or subcue on a cue-list player, 3 step its control point through a
/// value list), two labels and two colours, and a rule for when it shows active. Its
/// settings travel as "cub_…" fields (window state, remote updates); missing or mistyped
/// fields take their defaults. Every action checks its own permission and sends nothing
/// without it. GUI thread only.
class OrvCustomUtilityButtonEditor;

class OrvCustomUtilityButtonWidget : public OrvButtonWidget {
  Q_OBJECT

 public:
  enum Action : uint8_t { kDoNothing = 0, kRecall = 1, kUpdate = 2, kSetValue = 3 };

  OrvCustomUtilityButtonWidget(IControlPointValueUpdateGateway* valueGateway,
                               IAutomationUpdateGateway* automationGateway, QWidget* parent);

  /// Appends the settings fields in order: 0, or -1 at the first that cannot be added.
  [[nodiscard]] int32_t SaveSettings(Message& settings) const;
  /// Reads every field (defaults for missing ones) and applies them; always 0.
  int32_t RestoreSettings(const Message& settings);
  /// Rebuilds the value lists and the match value, refreshes, resizes; `notify` emits
  /// ButtonStateChanged.
  void ApplySettings(bool notify);

  /// The window's list of its utility buttons (not owned), for the move entries.
  void SetButtonList(const Queue<OrvCustomUtilityButtonWidget*>* list) { buttonList_ = list; }
  [[nodiscard]] bool IsActionAllowed(int32_t index) const;
  /// Runs the action of `index` (0 press, 1 release); true when the display must refresh.
  bool PerformAction(int32_t index);
  [[nodiscard]] const Queue<ControlPointValue>& GetValueList(int32_t index) const { return valueLists_[index & 1]; }

  // The settings, index 0 for the press (or the normal state), 1 for the release (or active).
  QString labels[2];
  uint8_t actions[2] = {kDoNothing, kDoNothing};
  uint8_t itemTypes[2] = {0, 0};
  int16_t itemIds[2] = {0, 0};
  uint8_t playerIds[2] = {0, 0};
  QColor colors[2];
  uint8_t activeWhen = 4;
  uint8_t comparison = 0;
  String valuesTexts[2];
  String matchText;
  String key;

  void RefreshDisplay() override;
  [[nodiscard]] bool ComputeEnabledState() const override;
  /// The open properties editor, or null.
  [[nodiscard]] OrvCustomUtilityButtonEditor* GetEditor() const { return editor_; }
  /// Called by a closing editor: forgets it when it is the open one.
  void EditorClosed(const OrvCustomUtilityButtonEditor* editor) {
    if (editor == editor_) editor_ = nullptr;
  }

 Q_SIGNALS:
  void ButtonStateChanged();
  void MoveButtonLeft();
  void MoveButtonRight();
  void RemoveButton();
  void RemoveAllButtons();

 public Q_SLOTS:
  void PopupMenuItemSelected(int value1, int value2, int id);
  /// Replaces an open editor with a new one, shown and raised.
  void ShowEditDialog();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  class AutomationPart : public IAutomationSubscriber {
   public:
    using IAutomationSubscriber::IAutomationSubscriber;
  };

  [[nodiscard]] ControlPointValue ParseValueText(const String& text) const;
  [[nodiscard]] int32_t ButtonListPosition() const;
  [[nodiscard]] IAutomationUpdateGateway* AutomationGateway() const;

  AutomationPart automation_;
  Queue<ControlPointValue> valueLists_[2];
  ControlPointValue matchValue_;
  const Queue<OrvCustomUtilityButtonWidget*>* buttonList_ = nullptr;
  bool mouseDown_ = false;
  OrvCustomUtilityButtonEditor* editor_ = nullptr;
};

}  // namespace msgkit
