// AccessPolicyWindow.h — window type 'ovwP': the access policy table beside the privilege editor of the selected policy.
#pragma once

#include "windows/standard/OrvStandardWindow.h"

#include <QSize>

#include <cstdint>

class QMenu;

namespace msgkit {

class AccessPolicyEditorWidget;
class AccessPolicyTableWidget;
class OrvSplitter;

/// The policies of the connected cue server in a table, the privileges of the single
/// selected one in the editor beside it, and an "&Access Policies" menu that works only
/// while the cue server is connected. Owned by the application; GUI thread only.
class AccessPolicyWindow : public OrvStandardWindow {
  Q_OBJECT
 public:
  AccessPolicyWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  ~AccessPolicyWindow() override;

  /// The standard window's keys, then "tablelayout", "editorstate" and the splitter's
  /// "splittersizes" keys; -1 on any failure.
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  /// Missing keys leave their part as it is; -1 only when the standard window's part fails.
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  [[nodiscard]] uint32_t GetWindowType() const override;
  void GetDefaultSize(QSize& out) const override { out = QSize(800, 500); }
  bool HandleApplicationEvent(QObject* watched, QEvent* event) override;

  [[nodiscard]] AccessPolicyTableWidget* GetPolicyTable() const { return table_; }
  [[nodiscard]] AccessPolicyEditorWidget* GetPolicyEditor() const { return editor_; }
  [[nodiscard]] QMenu* GetPoliciesMenu() const { return policiesMenu_; }
  [[nodiscard]] OrvSplitter* GetSplitter() const { return splitter_; }

 public Q_SLOTS:
  void UpdateWindowStatus() override;
  void RescanAccessPoliciesFile() override;
  /// Hands the cue server's login answers ('CuLr') to the table; the rest as usual.
  void MessageReceivedFromAutomation(const msgkit::MessageRef& message) override;

 private:
  OrvSplitter* splitter_ = nullptr;
  AccessPolicyTableWidget* table_ = nullptr;
  AccessPolicyEditorWidget* editor_ = nullptr;
  QMenu* policiesMenu_ = nullptr;
};

}  // namespace msgkit
