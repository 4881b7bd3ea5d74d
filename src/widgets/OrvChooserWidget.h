// OrvChooserWidget.h — a combo box of the database objects of one project folder, optionally bound to a control point holding the chosen id.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvSASToolTip.h"
#include "util/SimpleClipboardTarget.h"
#include "util/SingleAddressSubscriber.h"
#include "widgets/DBObjectNodeCache.h"
#endif
#include <QString>
#include <cstdint>
#include <memory>

#include "widgets/ControlWidgetEvents.h"
#include "widgets/OrvComboBox.h"

namespace msgkit {

/// Lists the objects of a folder ("default/cuelists/*") as "#<id>. <name>" items in id
/// order, after an optional none item and fixed items, and keeps the list in step with
/// the folder through a node subscription made on first show. The choice is an object
/// id (-1 for none); when bound, the control point's int32 value selects it and the
/// user's choice sets the control point. The list empties when the cue server goes.
/// GUI thread only.
class OrvChooserWidget : public ControlWidgetEvents<OrvComboBox, OrvChooserWidget>,
                         public SingleAddressSubscriber,
                         public OrvSASToolTip,
                         public IAutomationSubscriber,
                         public SimpleClipboardTarget {
  Q_OBJECT

 public:
  /// `noneText` non-null adds the none item; null gateways mean the default ones.
  OrvChooserWidget(const String& path, IAutomationUpdateGateway* automationGateway,
                   IControlPointValueUpdateGateway* valueGateway, IPageController* pageSource,
                   const QString* noneText, QWidget* parent);
  ~OrvChooserWidget() override;

  /// Owners of an editable box keep the typed text when the chosen id is not listed.
  void SetKeepUnmatchedText(bool keep) { keepUnmatchedText_ = keep; }
  /// Adds a choice after the none item and the fixed items added before; the owner acts
  /// on it through the box's own signals.
  void AddFixedItem(const QString& text);

  [[nodiscard]] int32_t GetSelectedObjectId() const { return selectedId_; }
  [[nodiscard]] const DBObjectNodeCache& GetObjects() const { return objects_; }

  /// A fresh object to restore node data into (an OrvStub here); null when memory runs out.
  [[nodiscard]] virtual std::unique_ptr<OrvDBObject> CreateObject();
  [[nodiscard]] virtual int32_t ParseObjectIdFromPath(const char* path);
  [[nodiscard]] virtual int32_t ParseObjectId(const char* name);
  /// The folder part of the path, "/", and the id's name ("default/cuelists/12").
  [[nodiscard]] virtual String BuildObjectPath(int32_t id);
  /// The id in decimal, or empty for a negative id.
  [[nodiscard]] virtual String ObjectIdToName(int32_t id);
  /// Chooses `id`: by the user the control point is sent the id, otherwise it is only
  /// stored. Signals when the id changed.
  virtual void SetSelectedObject(int32_t id, bool byUser);

  void RefreshDisplay() override;
  [[nodiscard]] int32_t GetArchiveKeyNumber() const override { return 1; }

  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void NodeUpdatesDone() override;
  void GatewayConnectionChanged() override;

 Q_SIGNALS:
  void SelectedObjectChanged(int32_t id);
  void UserSelectedObject(int32_t id);

 public Q_SLOTS:
  void SetSelectedObject(int id) { SetSelectedObject(int32_t(id), false); }
  void SetSelectedObject32(int32_t id) { SetSelectedObject(id, false); }
  void UserSetSelectedObject(int itemIndex);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  /// Items before the first object item.
  [[nodiscard]] int32_t LeadingItemCount() const { return (hasNoneItem_ ? 1 : 0) + fixedItemCount_; }
  [[nodiscard]] QString ItemText(int32_t id, const OrvDBObject& object) const;
  void RefreshSelection();

  DBObjectNodeCache objects_;
  bool hasNoneItem_;
  bool keepUnmatchedText_ = false;
  String path_;
  int32_t selectedId_ = -1;
  bool subscribed_ = false;
  int32_t fixedItemCount_ = 0;
};

}  // namespace msgkit
