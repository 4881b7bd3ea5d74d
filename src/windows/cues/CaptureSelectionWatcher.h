// CaptureSelectionWatcher.h — the capture window's select lights: which channels of each watched select group are switched on at the console.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/IndexRangeSet.h"
#include "msgkit/util/RefCount.h"
#endif

#include <QCheckBox>
#include <QWidget>

#include <cstdint>
#include <map>
#include <set>

namespace msgkit {

class CaptureWindow;
class FlowLayout;
class IControlPointValueUpdateGateway;

/// One watched select group: a check box reading "<group>: <lit channels>" (one-based,
/// "*" for none). Its check mark is the operator's: unchecked, its channels take no part.
/// Owned by its watcher; GUI thread only.
class SelectSubscriptionRecord : public QCheckBox {
  Q_OBJECT
 public:
  SelectSubscriptionRecord(const IndexRangeSet& channels, QWidget* parent);

  [[nodiscard]] const IndexRangeSet& GetChannels() const { return channels_; }
  [[nodiscard]] const IndexRangeSet& GetLit() const { return lit_; }
  void UpdateText(const ControlPointAddress& key);

 private:
  friend class CaptureSelectionWatcher;
  IndexRangeSet channels_;            // the group's subscribed channels
  IndexRangeSet lit_;                 // those whose select is on
  std::map<int16_t, bool> pending_;   // select values of the current burst, last one wins
};

/// Subscribes to the select control points of the watched groups (keys such as the
/// inputs), keeps each group's lit channels, and shows a record per group while "Use
/// Channel Selects" is on. Any select change turns that toggle on. Owned by its window
/// (a child widget); GUI thread only. A group the configuration does not map is not watched.
class CaptureSelectionWatcher : public QWidget, public IControlPointValueSubscriber {
  Q_OBJECT
 public:
  CaptureSelectionWatcher(CaptureWindow* window, IControlPointValueUpdateGateway* gateway, QWidget* parent);
  ~CaptureSelectionWatcher() override;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void ControlPointValueUpdatesDone() override;

  /// The lit channels of `key` while channel selects are used and its record is on; else null.
  [[nodiscard]] Ref<IndexRangeSet> GetSelectedIndices(const ControlPointAddress& key) const;
  [[nodiscard]] SelectSubscriptionRecord* FindRecord(const ControlPointAddress& key) const;
  [[nodiscard]] std::set<ControlPointAddress> GetWatchedKeys() const;

  /// Watches exactly `keys` (one batch of subscription changes).
  void SetWatchedKeys(const std::set<ControlPointAddress>& keys);
  /// Subscribes again where the configuration now maps a group differently, and drops
  /// groups it no longer maps.
  void RewatchAll();
  /// Enables and shows the records by the toggle and their lit channels.
  void UpdateRecords();
  /// Leaves the gateway before it goes (the window's members die before its children).
  void DetachFromGateway() {
    SetGateway(nullptr);
    gateway_ = nullptr;
  }

 private:
  int32_t Watch(const ControlPointAddress& key);
  void Unwatch(const ControlPointAddress& key);
  void UpdateRecordVisibility(SelectSubscriptionRecord& record);

  CaptureWindow* window_;
  IControlPointValueUpdateGateway* gateway_;
  FlowLayout* layout_;
  std::map<ControlPointAddress, SelectSubscriptionRecord*> records_;  // children of this widget
  bool updatesPending_ = false;
};

}  // namespace msgkit
