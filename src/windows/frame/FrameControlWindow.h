// FrameControlWindow.h — window type 'ovwL': one externals editor whose data the window keeps in its own state.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/ProxyAutomationUpdateGateway.h"
#include "msgkit/message/Message.h"
#endif
#include "windows/standard/OrvStandardWindow.h"

#include <QSize>

#include <cstdint>

namespace msgkit {

class FrameControlWindow;
class SubcueEditorWidget;

/// The node the window serves to its editor host; no other path is answered.
inline constexpr const char* kFrameControlDataPath = "default/subcues/0/scd";

/// The editor host's database gateway: a proxy without a target (every request it does
/// not answer returns -1 or does nothing) that serves the one data node from its window.
/// Owned by the window; GUI thread only.
class FrameControlDataGateway final : public ProxyAutomationUpdateGateway {
 public:
  explicit FrameControlDataGateway(FrameControlWindow& window);

  /// True while the window is alive.
  [[nodiscard]] bool IsConnected() const override;
  /// 0 (counted; the stored data is delivered unless `quiet`) for the editor host and the
  /// data path; -1 for anything else.
  [[nodiscard]] int32_t SubscribeToNodes(const String& path, const ConstQueryFilterRef& filter,
                                         IAutomationSubscriber* subscriber, bool quiet) override;
  /// Counts down an open subscription of the editor host; always -1.
  [[nodiscard]] int32_t UnsubscribeFromNodes(const String& path, const ConstQueryFilterRef& filter,
                                             IAutomationSubscriber* subscriber) override;
  /// Stores `data` for the data path (0) and asks for a window-state upload; -1 for any other path.
  [[nodiscard]] int32_t SetNodeData(const String& path, const MessageRef& data, uint32_t flags,
                                    const char* position, const char* ownerKey) override;

 private:
  FrameControlWindow& window_;
};

/// A standard window whose whole content is the externals editor: the operator builds
/// and fires frame and device messages with it, but the data is no subcue of the project.
/// The window keeps the data, stores it in its window state ("fcw_scd", beside the
/// editor's "editorstate") and hands it to the editor whenever the editor subscribes.
/// Owned by the application; GUI thread only.
class FrameControlWindow : public OrvStandardWindow {
  Q_OBJECT
 public:
  FrameControlWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  ~FrameControlWindow() override;

  [[nodiscard]] uint32_t GetWindowType() const override;
  void GetDefaultSize(QSize& out) const override { out = QSize(650, 650); }
  /// The standard keys, "editorstate" and, when there is data, "fcw_scd"; -1 on failure.
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  /// A missing "fcw_scd" starts an empty externals subcue; the data reaches the editor at once.
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;

  [[nodiscard]] SubcueEditorWidget* GetEditorHost() const { return editorHost_; }
  [[nodiscard]] FrameControlDataGateway& GetDataGateway() { return dataGateway_; }
  [[nodiscard]] const MessageRef& GetStoredData() const { return storedData_; }
  [[nodiscard]] uint32_t GetSubscriptionCount() const { return subscriptions_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  friend class FrameControlDataGateway;

  // A window opened at the default size widens until the entry list's last column shows.
  void WidenToShowEveryColumn();

  [[nodiscard]] bool IsEditorHost(const IAutomationSubscriber* subscriber) const;
  void DeliverStoredData();

  FrameControlDataGateway dataGateway_{*this};
  SubcueEditorWidget* editorHost_ = nullptr;
  MessageRef storedData_;
  uint32_t subscriptions_ = 0;
  bool alive_ = false;
  bool sizedByState_ = false;  // the first state gave the window its size
  bool shownOnce_ = false;
};

}  // namespace msgkit
