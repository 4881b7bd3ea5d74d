// ReferencesMenu.h — a popup menu of the cue lists that use a cue, or the cues that use a subcue.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"
#endif
#include "qtsupport/OrvPopupMenu.h"

#include <cstdint>

namespace msgkit {

/// Pops up with a placeholder line, asks the cue server which containers reference the
/// object (cue lists for a cue, cues for a subcue), then their names, and refills itself
/// with one line per container, sorted by name; a choice answers with the container id.
/// Without an answer the disabled placeholder stays. Owned by its Qt parent (or deletes
/// itself after a choice); GUI thread only.
class ReferencesMenu : public OrvPopupMenu, public IAutomationSubscriber {
  Q_OBJECT

 public:
  /// `searchCueLists` true looks for the cue lists naming cue `objectId`, false for the
  /// cues naming subcue `objectId`. A null gateway means the process-wide default one.
  ReferencesMenu(IAutomationUpdateGateway* gateway, bool searchCueLists, int32_t objectId, bool deleteAfterResult,
                 QObject* receiver, const char* slot, QWidget* parent);
  ~ReferencesMenu() override;

  void NodeTreeReceived(const String& treeId, const MessageRef& tree) override;

  /// The entry of `containerId` that references the object (the first one the server
  /// listed), or -1 when the container is not among the references.
  [[nodiscard]] int32_t GetEntryIndex(int32_t containerId) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void EntriesReceived(const MessageRef& tree);
  void ContainersReceived(const MessageRef& tree);

  int32_t objectId_;
  String containerFolder_;
  Hashtable<int32_t, int32_t> containers_;  // container id -> entry index, in reply order
};

}  // namespace msgkit
