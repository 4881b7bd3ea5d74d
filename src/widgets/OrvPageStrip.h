// OrvPageStrip.h — one strip of a paged view, and the strip whose cells are paged by a second index.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "msgkit/util/Queue.h"
#include "qtsupport/IndexedPageController.h"
#include "widgets/IPageStripArchive.h"
#include "widgets/OrvSelectWatcher.h"
#endif

#include <QSize>
#include <QWidget>

#include <cstdint>
#include <vector>

class QBoxLayout;

namespace msgkit {

class OrvPageView;
class IControlPointValueUpdateGateway;

/// A column or row of a paged view showing one primary index. It follows the selection
/// of its channel, makes the page-label button, links Tab order to the neighbouring strip
/// and declares the hooks through which the view creates, configures and pages strips.
/// Created, paged and deleted by its view; GUI thread only.
class OrvPageStrip : public QWidget, public IControlPointValueSubscriber {
  Q_OBJECT

 public:
  /// `selectAddress` without its index, e.g. (Input, Select), paged along `selectAxis`;
  /// null gateways mean the default gateway; `pageSource` is the view.
  OrvPageStrip(const ControlPointAddress& selectAddress, int32_t selectAxis,
               IControlPointValueUpdateGateway* watcherGateway, IControlPointValueUpdateGateway* stripGateway,
               IPageController* pageSource, QWidget* parent);
  ~OrvPageStrip() override;

  virtual void InitializeStrip() {}
  /// True when the view stacks its strips as rows (paged by its vertical pager).
  [[nodiscard]] virtual bool IsVertical() const = 0;
  [[nodiscard]] virtual QSize GetCellMinimumSize() const { return QSize(0, 0); }
  /// The system configuration (may be empty) when placed and whenever it changes.
  virtual void ConfigurationChanged(const ConfigRef& configuration) { (void)configuration; }
  /// Whether the view's arrow-key focus movement may go between these two widgets here.
  [[nodiscard]] virtual bool AllowsFocusMove(QWidget* from, QWidget* to, bool wrapped) const;
  /// Tab in a control of `previous` moves to the same control in `next`.
  virtual void LinkTabOrder(QWidget* previous, QWidget* next);
  /// One cell's widget inside `pageWidget`; null when the strip has no cells.
  virtual QWidget* CreateCell(QWidget* pageWidget) {
    (void)pageWidget;
    return nullptr;
  }
  [[nodiscard]] virtual bool IsInPagedArea(const QWidget* widget, bool forward) const;
  /// The secondary paging state; true when what the strip shows changed. `cellsChanged`
  /// is set when the number of cells changed.
  virtual bool SetPagePosition(const Queue<int32_t>* secondaryList, int32_t secondaryFirst, uint32_t secondaryCount,
                               bool& cellsChanged);

  /// The head button bound to the strip's select; `signalPathKind` -1 offers no signal path.
  QWidget* CreatePageLabelButton(QWidget* parent, bool patchable, int16_t signalPathKind);
  /// The pixel width of the widest index label of the view's list along the strip.
  [[nodiscard]] int GetIndexLabelWidth(const OrvPageView* view) const;
  void LinkTabOrderIfNeeded(QWidget* previous);

  [[nodiscard]] UpdateWidgetSelectWatcher& GetSelectWatcher() { return selectWatcher_; }
  [[nodiscard]] IPageController* GetStripPageSource() const { return pageSource_; }

 Q_SIGNALS:
  void PageLabelContextMenuRequested(uint32_t index, bool patchable, int16_t signalPathKind);

 protected:
  IControlPointValueUpdateGateway* watcherGateway_;
  IControlPointValueUpdateGateway* stripGateway_;
  IPageController* pageSource_;
  UpdateWidgetSelectWatcher selectWatcher_;
  bool tabOrderDirty_ = true;
};

/// A strip holding one cell per visible secondary index (an aux or bus of a column). It
/// owns the cells and is the page controller of every widget in them: its own page source
/// is the view, whose page reaches every cell as the base. A failed CreateCell adds no
/// cell until the next SetPagePosition. GUI thread only.
class OrvIndexedPageStrip : public OrvPageStrip, public IndexedPageController, public IPageStripArchive {
  Q_OBJECT

 public:
  OrvIndexedPageStrip(const ControlPointAddress& selectAddress, int32_t selectAxis,
                      IControlPointValueUpdateGateway* watcherGateway, IControlPointValueUpdateGateway* stripGateway,
                      IPageController* pageSource, QWidget* parent);
  ~OrvIndexedPageStrip() override;

  [[nodiscard]] QSize GetCellMinimumSize() const override;
  QWidget* CreateCell(QWidget* pageWidget) override = 0;
  [[nodiscard]] bool IsInPagedArea(const QWidget* widget, bool forward) const override;
  bool SetPagePosition(const Queue<int32_t>* secondaryList, int32_t secondaryFirst, uint32_t secondaryCount,
                       bool& cellsChanged) override;
  /// With `selectedOnly` and a view as page source, the view's selected secondary indices.
  [[nodiscard]] const Queue<int32_t>* GetIndexList(bool selectedOnly) const override;

  /// The area that holds the cells; `pageLayout` (may be null) receives new cells.
  void SetPageWidget(QWidget* pageWidget, QBoxLayout* pageLayout);
  void SetCellsHidden(bool hidden);
  [[nodiscard]] bool AreCellsHidden() const { return cellsHidden_; }
  [[nodiscard]] uint32_t GetNumCells() const { return uint32_t(cells_.size()); }
  [[nodiscard]] QWidget* GetCell(uint32_t i) const { return i < cells_.size() ? cells_[i] : nullptr; }

  /// `view` is an OrvPageView or null.
  [[nodiscard]] int32_t SaveAllCells(Message& message, IPageController* view, int32_t position) override;
  int32_t RestoreAllCells(const Message& message, IPageController* view, int32_t position) override;

 private:
  int32_t CopyAllCells(Message* save, const Message* restore, IPageController* view, int32_t position);
  void UpdatePageWidgetVisibility();

  QWidget* pageWidget_ = nullptr;
  QBoxLayout* pageLayout_ = nullptr;
  std::vector<QWidget*> cells_;
  bool cellsHidden_ = false;
};

}  // namespace msgkit
