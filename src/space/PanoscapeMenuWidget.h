// PanoscapeMenuWidget.h — the menu of a bus page's map slot: choose, create, rename, lock and delete maps, insert images.
#pragma once

#ifndef Q_MOC_RUN
#include "widgets/OrvMenuWidget.h"
#endif

#include <QPointer>
#include <QStringList>

#include <cstdint>

class QAction;

namespace msgkit {

class IPageController;
class OrvFileDialog;
class PanoscapeGraphicsScene;

/// Entry set of the map menu: New, Rename, Duplicate, Delete, Lock and Unlock.
constexpr uint32_t kPanoscapeMenuOptions = 241;
/// Access action that guards map editing ("Edit Panoscapes").
constexpr int32_t kEditPanoscapesAction = 30;

/// Bound to one map slot of a bus, (Bus, Panoscape, A or B, bus); the page's bus comes
/// from `pageSource`, which it registers with (and leaves) itself. "&Insert Image" puts
/// image files into the selected map through `scene`'s picture loader as one undo step;
/// it is enabled only for a known, unlocked map the access policy lets the user edit.
/// Files too large, of too many pixels or of another format are refused before they are
/// read in full. A child of the page's menu button; GUI thread only.
class PanoscapeMenuWidget : public OrvMenuWidget {
  Q_OBJECT

 public:
  /// Null gateways mean the default ones; `scene` and `pageSource` outlive the menu.
  /// `slot` is the component kA or kB.
  PanoscapeMenuWidget(int16_t slot, IControlPointValueUpdateGateway* valueGateway,
                      IAutomationUpdateGateway* automationGateway, PanoscapeGraphicsScene* scene,
                      IPageController* pageSource, QWidget* parent);
  ~PanoscapeMenuWidget() override;

  [[nodiscard]] std::unique_ptr<OrvDBObject> CreateObject() override;
  [[nodiscard]] int32_t GetEditPrivilege() const override { return kEditPanoscapesAction; }
  void UpdateActionStates() override;

  [[nodiscard]] QAction* GetInsertImageAction() const { return insertImage_; }
  /// Null until "&Insert Image" was first chosen.
  [[nodiscard]] OrvFileDialog* GetImageFileDialog() const { return imageDialog_; }

 public Q_SLOTS:
  void InsertImageRequested();
  /// Loads every file into the selected map in one batch; a box names the failure.
  void InsertImages(const QStringList& files);

 private:
  [[nodiscard]] bool IsImageInsertAllowed() const;

  QAction* insertImage_ = nullptr;
  OrvFileDialog* imageDialog_ = nullptr;
  PanoscapeGraphicsScene* scene_;
};

}  // namespace msgkit
