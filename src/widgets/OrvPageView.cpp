// OrvPageView.cpp — the base of every paged view: strips for a window of the configured indices, paged by pagers.
#include "widgets/OrvPageView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvPopupMenu.h"
#include "widgets/OrvPageStrip.h"
#include "widgets/OrvPagerWidget.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace msgkit {
namespace {

// Two seconds. UpdateStrips holds back further updates for at most this long while the answer to
// the previous one is outstanding, so a lost answer cannot block the view for good.
constexpr uint64_t kUpdateAnswerWaitMicros = 2000000;
// Menu ids share one number space. Ids 0 to 9999 are the channel index to swap with, the next few
// are fixed commands, and everything from kMenuPatchFirst up is a patch source: source 5 has id
// 10009. The patch ids have no upper end, so a new command must be placed below them.
constexpr int kMenuSwapLast = 9999;
constexpr int kMenuResetOrder = 10000;
constexpr int kMenuRemovePatch = 10001;
constexpr int kMenuRemoveAllPatches = 10002;
constexpr int kMenuSignalPath = 10003;
constexpr int kMenuPatchFirst = 10004;
constexpr int kMenuItemsPerLevel = 8;

// A function-local static is built on first use, so the opener can be set before any view exists.
// All views share it.
OrvPageView::SignalPathOpener& SignalPathOpenerSlot() {
  static OrvPageView::SignalPathOpener opener;
  return opener;
}

void SortAscending(Queue<int32_t>& list) {
  std::vector<int32_t> items;
  for (uint32_t i = 0; i < list.GetNumItems(); ++i) items.push_back(list.GetItemAt(i));
  // The comparison is unsigned, which puts negative entries last: -1 compares as 4294967295.
  // FillIndexList sorts the same way, and the positions in the user maps are only right while both
  // agree.
  std::sort(items.begin(), items.end(), [](int32_t a, int32_t b) { return uint32_t(a) < uint32_t(b); });
  list.RemoveAllItems();
  for (int32_t v : items) (void)list.AppendItem(v);
}

void AppendIndices(const IndexRangeSet& set, std::vector<int32_t>& out) {
  const Queue<IndexRange>& ranges = set.GetRanges();
  for (uint32_t r = 0; r < ranges.GetNumItems(); ++r) {
    const IndexRange& range = ranges.GetItemAt(r);
    if (range.IsNone()) continue;
    // The counter is 32 bits wide, so a range that ends at 32767 still lets the loop finish.
    for (int32_t i = range.GetFirst(); i <= range.GetLast(); ++i) out.push_back(i);
  }
}

// The strip (of any view) that holds `widget`, and that strip's view.
OrvPageStrip* StripOf(QWidget* widget, OrvPageView** viewOut) {
  // Climbs from the widget to the nearest strip and from there to the nearest view, so with nested
  // views the innermost pair is found. A strip outside any view is returned with a null view, and
  // a widget outside any strip gives null for both.
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (auto* strip = qobject_cast<OrvPageStrip*>(w)) {
      for (QWidget* v = strip->parentWidget(); v != nullptr; v = v->parentWidget()) {
        if (auto* view = qobject_cast<OrvPageView*>(v)) {
          *viewOut = view;
          return strip;
        }
      }
      *viewOut = nullptr;
      return strip;
    }
  }
  *viewOut = nullptr;
  return nullptr;
}

bool AcceptsFocus(const QWidget* widget) {
  // Click-only widgets are left out as well, since the arrow keys should stop only where the
  // keyboard can normally go.
  const Qt::FocusPolicy policy = widget->focusPolicy();
  return policy != Qt::NoFocus && policy != Qt::ClickFocus;
}

// Left unhandled, the arrow keys reach the view's filter instead of scrolling.
class NoArrowKeysScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Left:
      case Qt::Key_Up:
      case Qt::Key_Right:
      case Qt::Key_Down:
        event->ignore();
        return;
      default:
        QScrollArea::keyPressEvent(event);
    }
  }
};

// Keeps itself at its minimum size, so the scroll area shows exactly the strips.
class KeepSmallWidget : public QWidget {
 public:
  KeepSmallWidget(OrvPageView* view, QWidget* parent) : QWidget(parent), view_(view) {}

 protected:
  bool event(QEvent* event) override {
    // The base class handles the event first, so the size hint read below comes from the layout
    // after it has dealt with the request. The view's maximum size depends on the same hint and is
    // therefore worked out again right here.
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) {
      resize(minimumSizeHint());
      view_->UpdateMaximumSize();
    }
    return result;
  }

 private:
  OrvPageView* view_;
};

}  // namespace

// The view's side of a pager widget. The pager reads its list as unsigned values, so the
// axis list is mirrored whenever the cell count is set (right after the list is filled).
class OrvPageView::PagerAxis : public IPagerAxis {
 public:
  explicit PagerAxis(OrvPagerWidget* pager) : pager_(pager) {}
  int32_t GetFirstVisibleCellIndex() const override { return pager_->GetFirstVisibleCellIndex(); }
  uint32_t GetNumVisibleCells() const override { return pager_->GetNumVisibleCells(); }
  void SetIndexList(const Queue<int32_t>* list) override {
    // Only the pointer is kept, so the list must outlive this object; the view passes its own
    // member lists. Changes made to the list later reach the pager only through the next
    // SetIndexList or SetNumCells.
    list_ = list;
    Mirror();
    pager_->SetIndexList(&mirror_);
  }
  void SetNumCells(uint32_t n) override {
    Mirror();
    pager_->SetIndexList(&mirror_);
    pager_->SetNumCells(n);
  }
  void ApplyRestoredState() override {
    pager_->ApplyRestoredState();
    pager_->update();
  }
  void SetFirstVisibleCellIndex(int32_t first) override { pager_->SetFirstVisibleCellIndex(first, false, false); }
  void JumpToIndexValue(int32_t value, bool pending) override {
    if (pending) {
      pager_->SetRestoredFirstVisibleCellIndex(value, true);
      return;
    }
    pager_->SetFirstVisibleCellIndex(value, true, true);
  }
  bool Page(bool forward, Qt::KeyboardModifiers modifiers) override { return pager_->Page(forward, modifiers); }
  int32_t SaveState(Message& message) const override { return pager_->SaveState(message); }
  void RestoreState(const Message* message) override {
    // A null message stands for "nothing saved" and is passed on as an empty message, so the pager
    // still goes through its restore. If the pool has no message to give, the pager is left as it
    // is.
    MessageRef empty = message == nullptr ? GetMessageFromPool(0) : MessageRef();
    if (message != nullptr) {
      pager_->RestoreState(*message);
    } else if (empty) {
      pager_->RestoreState(*empty);
    }
  }
  [[nodiscard]] OrvPagerWidget* GetWidget() const { return pager_; }

 private:
  void Mirror() {
    mirror_.RemoveAllItems();
    for (uint32_t i = 0; list_ != nullptr && i < list_->GetNumItems(); ++i) {
      (void)mirror_.AppendItem(uint32_t(list_->GetItemAt(i)));
    }
  }

  OrvPagerWidget* pager_;
  const Queue<int32_t>* list_ = nullptr;
  Queue<uint32_t> mirror_;
};

// --- OrvSelectedIndicesWatcher ---

OrvSelectedIndicesWatcher::~OrvSelectedIndicesWatcher() {
  // The gateway holds a pointer to this watcher for as long as the subscription stands, so it has
  // to be withdrawn here. An empty set was never subscribed and needs no removal.
  if (set_.GetNumComponents() > 0) (void)GatewayInUse()->RemoveMixerSubscription(set_, this);
}

IControlPointValueUpdateGateway* OrvSelectedIndicesWatcher::GatewayInUse() const {
  return GetGateway() != nullptr ? GetGateway() : GetDefaultControlPointValueUpdateGateway();
}

void OrvSelectedIndicesWatcher::ControlPointValueUpdated(const ControlPointAddress& address,
                                                         const ControlPointValue& value) {
  // Named parts of an address have negative codes, so the first component that is zero or more is
  // the channel index. For (-3, -7, 12) that is 12; an address without such a component is
  // ignored.
  int16_t index = -1;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    if (address.GetComponent(i) >= 0) {
      index = address.GetComponent(i);
      break;
    }
  }
  if (index < 0) return;
  // Anything but a boolean true clears the entry, including false and a value of another type. The
  // map therefore holds selected indices only, and its size follows the selection.
  if (value.GetType() == kValueTypeBool && value.GetBool(false)) {
    selected_[index] = true;
  } else {
    selected_.erase(index);
  }
  dirty_ = true;
}

const Queue<int32_t>* OrvSelectedIndicesWatcher::GetSelectedIndices() {
  // The queue is rebuilt on request rather than on each update, so selecting 48 channels at once
  // costs one rebuild. The returned pointer stays the same, but its contents change with a later
  // call.
  if (dirty_) {
    sorted_.RemoveAllItems();
    for (const auto& entry : selected_) (void)sorted_.AppendItem(entry.first);  // the map keeps them ascending
    dirty_ = false;
  }
  return &sorted_;
}

void OrvSelectedIndicesWatcher::SetAddressSet(const IndexedBlockAddressSet& set) {
  // An unchanged set keeps its subscription and the selection collected so far. Otherwise the old
  // set is withdrawn while set_ still names it, and the collected state is cleared before the new
  // subscription, so that values arriving during the subscribe call are kept.
  if (set == set_) return;
  IControlPointValueUpdateGateway* gateway = GatewayInUse();
  if (set_.GetNumComponents() > 0) (void)gateway->RemoveMixerSubscription(set_, this);
  set_ = set;
  selected_.clear();
  sorted_.RemoveAllItems();
  dirty_ = false;
  if (set_.GetNumComponents() > 0) (void)gateway->AddMixerSubscription(set_, this);
}

// --- OrvPageView ---

void OrvPageView::SetSignalPathOpener(SignalPathOpener opener) { SignalPathOpenerSlot() = std::move(opener); }

OrvPageView::OrvPageView(IControlPointValueUpdateGateway* watcherGateway, IControlPointValueUpdateGateway* viewGateway,
                         bool scrolls, bool hasHorizontalPager, int32_t horizontalDefault, int32_t horizontalMaximum,
                         bool hasVerticalPager, int32_t verticalDefault, int32_t verticalMaximum, QWidget* parent)
    : QWidget(parent),
      IndexedPageController(PageIndexOffsets(1, 0, 0)),
      IControlPointValueSubscriber(viewGateway != nullptr ? viewGateway : GetDefaultControlPointValueUpdateGateway()),
      watcherGateway_(watcherGateway),
      primaryWatcher_(watcherGateway),
      secondaryWatcher_(watcherGateway) {
  QVBoxLayout* layout = NewVBoxLayout(this, -1, -1);
  placeholder_ = new QLabel(tr("(No Configuration for these controls)"), this);
  placeholder_->setAlignment(Qt::AlignCenter);
  layout->addWidget(placeholder_);
  outerContainer_ = new QWidget(this);
  layout->addWidget(outerContainer_);
  QGridLayout* grid = NewGridLayout(outerContainer_, 2, -1);
  if (scrolls) {
    scrollArea_ = new NoArrowKeysScrollArea(outerContainer_);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(scrollArea_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &OrvPageView::ScrollBarsChanged);
    connect(scrollArea_->verticalScrollBar(), &QScrollBar::valueChanged, this, &OrvPageView::ScrollBarsChanged);
    stripContainer_ = new KeepSmallWidget(this, scrollArea_);
    scrollArea_->setWidget(stripContainer_);
    grid->addWidget(scrollArea_, 0, 0);
  } else {
    stripContainer_ = new QWidget(outerContainer_);
    grid->addWidget(stripContainer_, 0, 0);
  }
  // Builds one pager with its four buttons in a frame of its own, which is handed back through
  // `frame` so it can be hidden and measured later. The vertical pager goes to the right of the
  // strips, the horizontal one below them.
  const auto makePager = [this, grid](bool vertical, int32_t defaultVisible, int32_t maximum, QWidget*& frame) {
    frame = new QWidget(outerContainer_);
    QBoxLayout* box = vertical ? static_cast<QBoxLayout*>(NewVBoxLayout(frame, -1, -1))
                               : static_cast<QBoxLayout*>(NewHBoxLayout(frame, -1, -1));
    // The maximum is raised to at least 1 before the cast, as a negative number would become a
    // huge unsigned one.
    auto* pager = new OrvPagerWidget(vertical, defaultVisible, uint32_t(std::max(maximum, 1)), frame);
    // "-" and "+" resize the window, the arrows page it; each greys out when it cannot act.
    const auto addButton = [pager, frame, box](const char* name, void (OrvPagerWidget::*act)(),
                                               void (OrvPagerWidget::*can)(bool)) {
      auto* button = new PagerWidgetButton(pager, frame);
      button->setObjectName(QString::fromLatin1(name));
      connect(button, &QToolButton::clicked, pager, act);
      connect(pager, can, button, &QWidget::setEnabled);
      box->addWidget(button);
      return button;
    };
    addButton("pagerRemove", &OrvPagerWidget::RemoveCell, &OrvPagerWidget::SetCanRemoveCells)->setText(tr("-"));
    addButton("pagerAdd", &OrvPagerWidget::AddCell, &OrvPagerWidget::SetCanAddCells)->setText(tr("+"));
    box->addWidget(pager, 1);
    addButton("pagerBack", &OrvPagerWidget::PageBackward, &OrvPagerWidget::SetCanPage)
        ->setArrowType(vertical ? Qt::UpArrow : Qt::LeftArrow);
    addButton("pagerForward", &OrvPagerWidget::PageForward, &OrvPagerWidget::SetCanPage)
        ->setArrowType(vertical ? Qt::DownArrow : Qt::RightArrow);
    grid->addWidget(frame, vertical ? 0 : 1, vertical ? 1 : 0);
    auto axis = std::make_unique<PagerAxis>(pager);
    IPagerAxis* result = axis.get();
    ownedPagers_.push_back(std::move(axis));
    // The callback is looked up when the signal fires, not when it is connected, because showEvent
    // fills it in only once the axes are known. Until then changes of the pager state are dropped
    // here.
    connect(pager, &OrvPagerWidget::StateChanged, this, [result] {
      if (result->stateChanged) result->stateChanged();
    });
    // Which pager is primary is not known during construction, so the comparison is made at the
    // time of the signal. Before the first show neither matches and nothing is emitted.
    connect(pager, &OrvPagerWidget::UserChangedFirstVisibleIndex, this, [this, result](int32_t first) {
      if (result == primaryPager_) Q_EMIT UserChangedFirstPrimaryVisibleIndex(first);
      if (result == secondaryPager_) Q_EMIT UserChangedFirstSecondaryVisibleIndex(first);
    });
    return result;
  };
  if (hasVerticalPager) verticalPager_ = makePager(true, verticalDefault, verticalMaximum, verticalFrame_);
  if (hasHorizontalPager) horizontalPager_ = makePager(false, horizontalDefault, horizontalMaximum, horizontalFrame_);
  outerContainer_->hide();
}

OrvPageView::~OrvPageView() {
  DestroyAllDialogs();
  // The strips are children; they leave before the controller they subscribe to.
  for (OrvPageStrip* strip : strips_) delete strip;
  strips_.clear();
}

void OrvPageView::SetPagers(IPagerAxis* vertical, IPagerAxis* horizontal) {
  // The first show copies these two into the primary and secondary roles, so outside pagers have
  // to be set before the view appears. The view's own pagers keep existing, only their frames are
  // hidden.
  verticalPager_ = vertical;
  horizontalPager_ = horizontal;
  for (auto& pager : ownedPagers_) pager->GetWidget()->parentWidget()->hide();
}

OrvPagerWidget* OrvPageView::GetPagerWidget(bool vertical) const {
  for (const auto& pager : ownedPagers_) {
    if (pager->GetWidget()->IsVertical() == vertical) return pager->GetWidget();
  }
  return nullptr;
}

QLayout* OrvPageView::CreateStripLayout(QWidget* container, bool vertical) {
  if (vertical) return NewVBoxLayout(container, -1, -1);
  return NewHBoxLayout(container, -1, -1);
}

IControlPointValueUpdateGateway* OrvPageView::ViewGateway() const {
  IControlPointValueUpdateGateway* gateway = IControlPointValueSubscriber::GetGateway();
  return gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway();
}

IControlPointValueUpdateGateway* OrvPageView::WatcherGateway() const {
  return watcherGateway_ != nullptr ? watcherGateway_ : GetDefaultControlPointValueUpdateGateway();
}

uint64_t OrvPageView::Now() const { return clock_ ? clock_() : CurrentRunTimeMicros(); }

bool OrvPageView::StripsAreVertical() const { return !strips_.empty() && strips_.front()->IsVertical(); }

void OrvPageView::SetPagingKeys(int primaryBack, int primaryForward, int secondaryBack, int secondaryForward) {
  keys_[0] = primaryBack;
  keys_[1] = primaryForward;
  keys_[2] = secondaryBack;
  keys_[3] = secondaryForward;
}

int32_t OrvPageView::GetPrimaryFirstVisibleIndex() const {
  return primaryPager_ != nullptr ? primaryPager_->GetFirstVisibleCellIndex() : -1;
}

int32_t OrvPageView::GetSecondaryFirstVisibleIndex() const {
  return secondaryPager_ != nullptr ? secondaryPager_->GetFirstVisibleCellIndex() : -1;
}

void OrvPageView::SetPrimaryFirstVisibleIndex(int32_t index) {
  if (primaryPager_ != nullptr) primaryPager_->SetFirstVisibleCellIndex(index);
}

void OrvPageView::SetSecondaryFirstVisibleIndex(int32_t index) {
  if (secondaryPager_ != nullptr) secondaryPager_->SetFirstVisibleCellIndex(index);
}

const Queue<int32_t>* OrvPageView::GetIndexList(bool selectedOnly) const {
  if (selectedOnly) return GetSelectedIndices(0);
  return &lists_[0];
}

const Queue<int32_t>* OrvPageView::GetSelectedIndices(int32_t axis) const {
  return Watcher(axis).GetSelectedIndices();
}

bool OrvPageView::IsPlaceholderShown() const { return !placeholder_->isHidden(); }

void OrvPageView::ShowContainerOrPlaceholder() {
  // Strips are not the only condition: a view that declines the placeholder shows its empty
  // container as soon as the configuration is valid. Without a valid configuration the placeholder
  // shows in either case.
  const bool content = config_.IsValid() && (!strips_.empty() || !ShowsPlaceholderWithoutStrips());
  outerContainer_->setVisible(content);
  placeholder_->setVisible(!content);
}

void OrvPageView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (notShownYet_) {
    notShownYet_ = false;
    // An example strip is made only to ask whether strips are rows or columns, which decides which
    // pager is primary. Columns make the horizontal pager primary, rows the vertical one. If it
    // cannot be made, both roles stay null and the strips are later counted from the lists alone.
    OrvPageStrip* example = CreateStrip(stripContainer_);
    if (example == nullptr) {
      WriteLogLine(kLogError, "OrvPageView:  Couldn't create example strip!\n");
    } else {
      example->InitializeStrip();
      StripCreated(example);
      const bool vertical = example->IsVertical();
      primaryPager_ = vertical ? verticalPager_ : horizontalPager_;
      secondaryPager_ = vertical ? horizontalPager_ : verticalPager_;
      for (int32_t axis = 0; axis < 2; ++axis) {
        IPagerAxis* pager = axis == 0 ? primaryPager_ : secondaryPager_;
        if (pager == nullptr) continue;
        pager->SetIndexList(&lists_[axis]);
        pager->stateChanged = [this] { ScheduleUpdateStrips(); };
      }
      delete example;
    }
    // Subscribing comes last, because the configuration's arrival runs ApplyConfiguration and
    // UpdateStrips, and both use the pager roles assigned above.
    SingleAddressSet config(ControlPointAddress(component::kSystem, component::kConfig));
    (void)ViewGateway()->AddMixerSubscription(config, this);
  }
  ShowContainerOrPlaceholder();
}

void OrvPageView::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address != ControlPointAddress(component::kSystem, component::kConfig)) return;
  IControlPointValueUpdateGateway* view = ViewGateway();
  IControlPointValueUpdateGateway* watcher = WatcherGateway();
  // Both gateways are batched around the whole rebuild, so the many subscription changes it causes
  // are sent together. Each BeginBatch needs its EndBatch; when both names resolve to the default
  // gateway the batches simply nest.
  view->BeginBatch(nullptr);
  watcher->BeginBatch(nullptr);
  ApplyConfiguration(value);
  UpdateStrips();
  ShowContainerOrPlaceholder();
  (void)watcher->EndBatch();
  (void)view->EndBatch();
}

void OrvPageView::ApplyConfiguration(const ControlPointValue& value) {
  // A value of another type leaves an empty reference. The lists and strips then stay as they are,
  // and the placeholder covers them until a valid configuration comes.
  config_ = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
  if (!config_.IsValid()) return;
  for (int32_t axis = 0; axis < 2; ++axis) {
    lists_[axis].RemoveAllItems();
    FillIndexList(axis, lists_[axis]);
    int32_t subIndex = -1;
    ControlPointAddress t = GetAxisAddress(axis, subIndex);
    IndexedBlockAddressSet set;
    // Builds the set of select addresses for this axis. The first component that is zero or more
    // is the open place: it takes kSelect, and the indices follow as one more component. For (-3,
    // 0) and the list 1, 2, 5 the set is (-3, Select, {1, 2, 5}).
    uint32_t open = ControlPointAddress::kNumComponents;
    for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
      if (t.GetComponent(i) >= 0) {
        open = i;
        break;
      }
    }
    if (open < ControlPointAddress::kNumComponents && t.GetComponent(0) != 0) {
      t.SetComponent(open, component::kSelect);
      Queue<IndexRangeSet>& components = set.GetComponents();
      for (uint32_t i = 0; i <= open; ++i) (void)components.AppendItem(IndexRangeSet(t.GetComponent(i)));
      // The list may be in the user's order, so a sorted copy is used and the ranges are appended
      // in ascending order. It also means that reordering strips gives an equal set, which
      // SetAddressSet ignores.
      Queue<int32_t> sorted(lists_[axis]);
      SortAscending(sorted);
      IndexRangeSet indices;
      for (uint32_t i = 0; i < sorted.GetNumItems(); ++i) {
        (void)indices.AppendRange(IndexRange(int16_t(sorted.GetItemAt(i)), int16_t(sorted.GetItemAt(i))));
      }
      (void)components.AppendItem(indices);
    }
    // Called with an empty set too when the axis has no address, which ends the earlier
    // subscription.
    Watcher(axis).SetAddressSet(set);
  }
  // A separate loop, so both lists are filled before either pager reacts. The count is set before
  // the restored state is applied, because a saved position can be placed only in a list whose
  // length is known.
  for (int32_t axis = 0; axis < 2; ++axis) {
    IPagerAxis* pager = axis == 0 ? primaryPager_ : secondaryPager_;
    if (pager == nullptr) continue;
    pager->SetNumCells(lists_[axis].GetNumItems());
    pager->ApplyRestoredState();
  }
  ConfigurationApplied();
  if (secondaryIndexStrip_ != nullptr) secondaryIndexStrip_->ConfigurationChanged(config_);
  if (cornerWidget_ != nullptr) cornerWidget_->ConfigurationChanged(config_);
  for (size_t p = strips_.size(); p-- > 0;) {
    // Each strip's own position is put back first, so that widgets it creates while handling the
    // configuration register for that strip and not for the one made last.
    nextPosition = int32_t(p);
    strips_[p]->ConfigurationChanged(config_);
  }
}

void OrvPageView::FillIndexList(int32_t axis, Queue<int32_t>& list) {
  int32_t subIndex = -1;
  const ControlPointAddress t = GetAxisAddress(axis, subIndex);
  if (!config_.IsValid() || t.GetComponent(0) == 0) return;
  std::vector<int32_t> indices;
  // A sub-index below zero means that the axis depends on its address alone. Otherwise the mapping
  // is searched for the first entry whose source holds the sub-index: with sources 0-3 and 4-7,
  // sub-index 5 takes the indices of the second entry.
  if (subIndex < 0) {
    if (const IndexRangeSet* set = config_->GetSingleMappingPointer(t)) AppendIndices(*set, indices);
  } else if (const DoubleMappingRef* mapping = config_->GetDoubleMappingPointer(t); mapping != nullptr && *mapping) {
    HashtableIterator<IndexRangeSet, IndexRangeSet> it(**mapping);
    const IndexRangeSet* source = nullptr;
    IndexRangeSet* target = nullptr;
    while (it.GetNextKeyAndValue(source, target) == 0) {
      if (source->ContainsIndex(int16_t(subIndex))) {
        AppendIndices(*target, indices);
        break;
      }
    }
  }
  std::vector<int32_t> sorted;
  for (int32_t index : indices) {
    if (IncludeIndex(axis, index)) sorted.push_back(index);
  }
  std::sort(sorted.begin(), sorted.end(), [](int32_t a, int32_t b) { return uint32_t(a) < uint32_t(b); });
  const Queue<int32_t>& map = userMaps_[axis & 1];
  // The user map names sorted positions; the cue server may hand us repeats and entries
  // past the end, which are skipped.
  std::vector<bool> taken(sorted.size(), false);
  // Mapped positions come first, then the rest in ascending order. With sorted indices 2, 4, 6, 8
  // and the map 2, 0, 2, 9 the result is 6, 2, 4, 8: the repeated 2 and the 9 are skipped.
  // Negative entries turn into large unsigned numbers and are skipped in the same way.
  for (uint32_t i = 0; i < map.GetNumItems(); ++i) {
    const uint32_t g = uint32_t(map.GetItemAt(i));
    if (g >= sorted.size() || taken[g]) continue;
    taken[g] = true;
    (void)list.AppendItem(sorted[g]);
  }
  for (size_t g = 0; g < sorted.size(); ++g) {
    if (!taken[g]) (void)list.AppendItem(sorted[g]);
  }
}

void OrvPageView::ScheduleUpdateStrips() {
  // Several pager changes in one turn of the event loop lead to a single update. The flag is
  // cleared before UpdateStrips runs, so a change caused by that update can schedule the next one.
  if (updateScheduled_) return;
  updateScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    updateScheduled_ = false;
    UpdateStrips();
  });
}

void OrvPageView::InsertStrip(OrvPageStrip* strip, bool stretch) {
  // New strips go behind the index strip and the existing strips. The corner widget is inserted
  // while strips_ is still empty, and as later strips are inserted in front of it, it stays last.
  const int at = int(strips_.size()) + (secondaryIndexStrip_ != nullptr ? 1 : 0);
  if (auto* box = qobject_cast<QBoxLayout*>(stripLayout_)) {
    box->insertWidget(at, strip, stretch ? 1 : 0);
  } else if (stripLayout_ != nullptr && stripLayoutKind_ == 1) {
    stripLayout_->addWidget(strip);
  }
  if (stripLayout_ != nullptr) stripLayout_->invalidate();
}

OrvPageStrip* OrvPageView::AddExtraStrip(OrvPageStrip* strip) {
  if (strip == nullptr) return nullptr;
  strip->InitializeStrip();
  StripCreated(strip);
  // Paged with a count of zero first, so that the strip receives its configuration before it makes
  // any cells. The real count follows in UpdateStrips.
  bool cellsChanged = false;
  (void)strip->SetPagePosition(&lists_[1], 0, 0, cellsChanged);
  strip->ConfigurationChanged(config_);
  InsertStrip(strip, false);
  strip->show();
  return strip;
}

void OrvPageView::UpdateStrips() {
  const uint64_t now = Now();
  // Only one update may be on its way at a time. If one starts at 0 s and another is asked for at
  // 0.5 s, the second is just noted and runs once the gateway has answered the first. After two
  // seconds without an answer, the next call goes ahead anyway.
  if (updateSerial_ >= 0 && now - updateStartMicros_ < kUpdateAnswerWaitMicros) {
    updateDeferred_ = true;
    return;
  }
  updateDeferred_ = false;
  updateSerial_ = ++updateCount_;
  updateStartMicros_ = now;

  IControlPointValueUpdateGateway* view = ViewGateway();
  IControlPointValueUpdateGateway* watcher = WatcherGateway();
  view->BeginBatch(nullptr);
  watcher->BeginBatch(nullptr);
  if (config_.IsValid()) {
    bool pagesChanged = false;
    int extentChange = 0;
    const size_t before = strips_.size();
    // The shorter of list and window decides: 48 indices in a window of 8 give 8 strips, and 5
    // indices give 5. Without a pager there is a strip for each index.
    uint32_t wanted = lists_[0].GetNumItems();
    if (primaryPager_ != nullptr) wanted = std::min(wanted, primaryPager_->GetNumVisibleCells());
    // The new page is set before strips are created or removed, but subscribers hear of it only
    // through NotifyAllPageSubscribers further down, when all strips and cells exist.
    if (SetIndexList(&lists_[0], primaryPager_ != nullptr ? primaryPager_->GetFirstVisibleCellIndex() : 0)) {
      pagesChanged = true;
    }
    while (strips_.size() > wanted) {
      OrvPageStrip* strip = strips_.back();
      strips_.pop_back();
      extentChange -= (strip->IsVertical() ? strip->height() : strip->width()) + 1;
      delete strip;
      pagesChanged = true;
    }
    std::vector<OrvPageStrip*> made;
    if (strips_.size() < wanted) pagesChanged = true;
    for (size_t p = strips_.size(); p < wanted; ++p) {
      // CreateStrip registers the strip for this position, so it has to be set before the call.
      nextPosition = int32_t(p);
      OrvPageStrip* strip = CreateStrip(stripContainer_);
      if (strip == nullptr) break;  // the next update tries again
      strip->InitializeStrip();
      StripCreated(strip);
      connect(strip, &OrvPageStrip::PageLabelContextMenuRequested, this, &OrvPageView::SwapPrimaryIndex);
      // New strips have no laid-out size yet, so the first one serves as the measure. Going from 8
      // to 10 strips of width 60 adds 2 * 61 = 122. When there were no strips before, there is
      // nothing to measure and no change is reported.
      if (before > 0) {
        OrvPageStrip* first = strips_.front();
        extentChange += (first->IsVertical() ? first->height() : first->width()) + 1;
      }
      bool ignored = false;
      (void)strip->SetPagePosition(&lists_[1], 0, 0, ignored);
      strip->ConfigurationChanged(config_);
      // The layout waits for the first strip, since only that tells the direction. Kind 0 is a box
      // layout, where strips are inserted at a position and stretched; kind 1 is a flow layout,
      // where they are appended; for kind 2, no layout included, strips are not inserted here.
      if (stripLayout_ == nullptr) {
        stripLayout_ = CreateStripLayout(stripContainer_, strip->IsVertical());
        stripLayoutKind_ = qobject_cast<QBoxLayout*>(stripLayout_) != nullptr ? 0
                           : (stripLayout_ != nullptr && stripLayout_->inherits("msgkit::FlowLayout")) ? 1
                                                                                                     : 2;
        if (secondaryIndexStrip_ == nullptr) {
          secondaryIndexStrip_ = AddExtraStrip(CreateSecondaryIndexStrip(stripContainer_));
          if (secondaryIndexStrip_ != nullptr) {
            connect(secondaryIndexStrip_, &OrvPageStrip::PageLabelContextMenuRequested, this,
                    &OrvPageView::SwapSecondaryIndex);
          }
        }
        if (cornerWidget_ == nullptr) cornerWidget_ = AddExtraStrip(CreateCornerWidget(stripContainer_));
      }
      if (stripLayoutKind_ != 2) InsertStrip(strip, stripLayoutKind_ == 0);
      strips_.push_back(strip);
      made.push_back(strip);
    }
    bool cellsChanged = false;
    const int32_t secondaryFirst = secondaryPager_ != nullptr ? secondaryPager_->GetFirstVisibleCellIndex() : 0;
    uint32_t secondaryCount = lists_[1].GetNumItems();
    if (secondaryPager_ != nullptr) secondaryCount = std::min(secondaryCount, secondaryPager_->GetNumVisibleCells());
    // Passes the same secondary window to the index strip, the strips and the corner, so their
    // cells stay aligned. Both flags gather the changes of all of them.
    auto page = [&](OrvPageStrip* strip) {
      if (strip != nullptr && strip->SetPagePosition(&lists_[1], secondaryFirst, secondaryCount, cellsChanged)) {
        pagesChanged = true;
      }
    };
    page(secondaryIndexStrip_);
    for (OrvPageStrip* strip : strips_) page(strip);
    page(cornerWidget_);
    // Announced while new strips are still hidden, so their widgets know their page before being
    // shown and subscribing. The Tab links come after that, and only for strips whose cells were
    // added or that are new.
    NotifyAllPageSubscribers();
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->show();
    for (size_t i = 1; i < strips_.size(); ++i) strips_[i]->LinkTabOrderIfNeeded(strips_[i - 1]);

    if (pagesChanged) Q_EMIT VisiblePagesChanged();
    // Both notices are posted to the event loop, so their receivers run after this update and its
    // batches have ended.
    if (strips_.size() != before) QTimer::singleShot(0, this, &OrvPageView::NumStripsChangedAux);
    if (cellsChanged) QTimer::singleShot(0, this, &OrvPageView::NumCellsPerStripChanged);
    // Reports the wished-for extent, not the difference: a view 800 wide that gained 122 reports
    // 922.
    if (extentChange != 0) Q_EMIT TotalStripAreaExtentChanged(extentChange + (StripsAreVertical() ? height() : width()));
  }
  (void)watcher->EndBatch();
  (void)view->EndBatch();

  char key[24];
  // The request works as a marker. Its answer carries the key back, for example "pg7", and shows
  // that the gateway has got through this update; the level value itself is not used. If the
  // request cannot be made, the serial returns to -1, so the next update does not wait for an
  // answer that will not come.
  std::snprintf(key, sizeof(key), "pg%d", updateSerial_);
  const ControlPointAddressSetRef level(
      NewObject<SingleAddressSet>(ControlPointAddress(component::kSystem, component::kLevel)));
  if (!level || view->RequestKeyedValues(String(key), level, 0, this) != 0) updateSerial_ = -1;
  if (!notShownYet_) ShowContainerOrPlaceholder();
}

void OrvPageView::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef&,
                                      const ControlPointValueSetRef&) {
  // Only the answer to the latest update counts. If "pg7" timed out and update 8 has begun, a late
  // "pg7" does not match and the view goes on waiting for "pg8".
  if (updateSerial_ < 0) return;
  char expected[24];
  std::snprintf(expected, sizeof(expected), "pg%d", updateSerial_);
  if (key != String(expected)) return;
  updateSerial_ = -1;
  if (updateDeferred_) {
    updateDeferred_ = false;
    ScheduleUpdateStrips();
  }
}

void OrvPageView::GatewayConnectionChanged() {
  // Answers still outstanding are lost with the connection, so the wait ends here instead of
  // holding back the first update after reconnecting.
  if (!ViewGateway()->IsConnected()) {
    updateSerial_ = -1;
    updateDeferred_ = false;
  }
}

void OrvPageView::NumStripsChangedAux() {
  Q_EMIT NumStripsChanged();
  // A scroll bar clamps its value to its current range, and the range grows only after the new
  // strips are laid out. Restoring at once would cut the saved offset short, so it waits 200 ms.
  QTimer::singleShot(200, this, &OrvPageView::RestoreScrollBarOffsets);
}

void OrvPageView::RestoreScrollBarOffsets() {
  if (scrollArea_ == nullptr) return;
  if (restoredScroll_[0] >= 0) scrollArea_->horizontalScrollBar()->setValue(restoredScroll_[0]);
  if (restoredScroll_[1] >= 0) scrollArea_->verticalScrollBar()->setValue(restoredScroll_[1]);
  // Saved offsets are used once; later changes in the number of strips leave the user's scrolling
  // alone.
  restoredScroll_[0] = restoredScroll_[1] = -1;
}

void OrvPageView::UpdateMaximumSize() {
  if (scrollArea_ == nullptr || !LimitsMaximumSize()) return;
  // Without indices there is nothing to fit, and QWIDGETSIZE_MAX lifts a limit set earlier.
  // Otherwise the limit is the size of the strips plus the scroll bars, which are always visible,
  // and the pagers in use.
  if (lists_[0].IsEmpty()) {
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    QSize size = stripContainer_->minimumSizeHint();
    size += QSize(scrollArea_->verticalScrollBar()->sizeHint().width(),
                  scrollArea_->horizontalScrollBar()->sizeHint().height());
    // The pagers sit beside and below the scroll area in the outer grid; a pager replaced
    // by an outside one is hidden and takes no room.
    if (verticalFrame_ != nullptr && !verticalFrame_->isHidden()) {
      size.rwidth() += verticalFrame_->sizeHint().width() + 2;
    }
    if (horizontalFrame_ != nullptr && !horizontalFrame_->isHidden()) {
      size.rheight() += horizontalFrame_->sizeHint().height() + 2;
    }
    size += QSize(14, 12);
    setMaximumSize(size);
  }
  Q_EMIT MaximumSizeChanged();
}

// --- Strip context menu ---

int32_t OrvPageView::PositionInList(int32_t axis, int32_t index) const {
  // Gives the place in the order shown, not in the sorted order. The menu code also uses it to
  // find out whether an index still belongs to the view, with -1 for no.
  const Queue<int32_t>& list = lists_[axis & 1];
  for (uint32_t i = 0; i < list.GetNumItems(); ++i) {
    if (list.GetItemAt(i) == index) return int32_t(i);
  }
  return -1;
}

void OrvPageView::SwapPrimaryIndex(uint32_t index, bool patchable, int16_t kind) {
  OpenStripMenu(0, index, patchable, kind);
}

void OrvPageView::SwapSecondaryIndex(uint32_t index, bool patchable, int16_t kind) {
  OpenStripMenu(1, index, patchable, kind);
}

void OrvPageView::OpenStripMenu(int32_t axis, uint32_t index, bool patchable, int16_t kind) {
  if (PositionInList(axis, int32_t(index)) < 0) return;
  auto* menu = new OrvPopupMenu(true, this);
  connect(menu, &OrvPopupMenu::PopupMenuResult, this,
          [this](int context, int value, int id, QAction*) { PopupMenuResultChosen(context, value, id); });
  auto connectMenu = [this](OrvPopupMenu* sub) {
    connect(sub, &OrvPopupMenu::PopupMenuResult, this,
            [this](int context, int value, int id, QAction*) { PopupMenuResultChosen(context, value, id); });
  };
  int32_t subIndex = -1;
  const int16_t k = GetAxisAddress(axis, subIndex).GetComponent(0);
  const ControlPointValue* cachedConfig =
      ViewGateway()->GetCachedValue(ControlPointAddress(component::kSystem, component::kConfig));
  if (patchable && cachedConfig != nullptr && cachedConfig->GetType() == kValueTypeConfig &&
      cachedConfig->GetConfig().IsValid()) {
    const Config& config = *cachedConfig->GetConfig();
    Queue<int32_t> sources;
    // Patch sets are numbered from 0 without gaps, so the first missing one ends the search. The
    // set that contains the channel supplies the choices: with sets 0-15 and 16-31, channel 20 is
    // offered 16 to 31.
    for (int16_t j = 0;; ++j) {
      const IndexRangeSet* set = config.GetSingleMappingPointer(ControlPointAddress(k, component::kPatch, j));
      if (set == nullptr) break;
      if (set->ContainsIndex(int16_t(index))) {
        std::vector<int32_t> found;
        AppendIndices(*set, found);
        for (int32_t s : found) (void)sources.AppendItem(s);
        break;
      }
    }
    if (!sources.IsEmpty()) {
      // Stays -1 when no patch value is cached or the channel is unpatched, which greys out
      // "Remove Patch".
      int32_t current = -1;
      const ControlPointValue* patch = ViewGateway()->GetCachedValue(ControlPointAddress(k, component::kPatch, int16_t(index)));
      if (patch != nullptr) current = patch->GetInt32(-1);
      OrvPopupMenu* sub = NewNumberRangeMenu(menu, 0, int32_t(sources.GetNumItems()), kMenuPatchFirst + current,
                                             kMenuPatchFirst, 1, kMenuItemsPerLevel, &sources, connectMenu);
      menu->InsertSubmenu(tr("Patch in Audio From"), sub);
      menu->AddItem(tr("Remove Patch"), kMenuRemovePatch, current >= 0);
      menu->AddItem(tr("Remove All Patches"), kMenuRemoveAllPatches);
      menu->addSeparator();
    }
  }
  // The choices are listed in ascending order even when the strips are not, which makes a channel
  // easy to find.
  Queue<int32_t> sorted(lists_[axis & 1]);
  SortAscending(sorted);
  OrvPopupMenu* swap = NewNumberRangeMenu(menu, 0, int32_t(sorted.GetNumItems()), -1, 0, 1, kMenuItemsPerLevel,
                                          &sorted, connectMenu);
  // Long lists are split into nested menus, so the channel's own entry may sit in any of them or
  // in the top one. It is disabled, since swapping a channel with itself does nothing.
  for (OrvPopupMenu* m : swap->findChildren<OrvPopupMenu*>()) {
    if (QAction* own = m->GetActionForId(int(index))) own->setEnabled(false);
  }
  if (QAction* own = swap->GetActionForId(int(index))) own->setEnabled(false);
  menu->InsertSubmenu(tr("GUI Swap With"), swap);
  menu->AddItem(tr("Reset GUI Ordering"), kMenuResetOrder);
  if (kind != -1) {
    menu->addSeparator();
    menu->AddItem(tr("Show Signal Path"), kMenuSignalPath);
  }
  Q_EMIT StripMenuShown(menu);
  // Kind and axis travel in one number. Kind -1 on axis 1 gives (127 << 8) | 1 = 32513;
  // PopupMenuResultChosen gets axis 1 from the low byte and 127 - 128 = -1 from the rest. Adding
  // 128 keeps kinds down to -128 from going negative.
  menu->Go(((int32_t(kind) + 128) << 8) | axis, int(index));
}

void OrvPageView::SwapIndices(int32_t axis, int32_t p, int32_t q) {
  Queue<int32_t>& list = lists_[axis & 1];
  Queue<int32_t>& map = userMaps_[axis & 1];
  const uint32_t needed = uint32_t(std::max(p, q)) + 1;
  Queue<int32_t> sorted(list);
  SortAscending(sorted);
  const auto sortedPosition = [&sorted](int32_t index) {
    for (uint32_t s = 0; s < sorted.GetNumItems(); ++s) {
      if (sorted.GetItemAt(s) == index) return int32_t(s);
    }
    return int32_t(0);
  };
  // Swapping map entries p and q swaps the strips only while entry k names the index
  // shown at position k. A map holding repeats or entries past the end (a restored one,
  // or one the cue server sent) skips entries, so it is first rewritten to describe the
  // whole order shown now; a clean map too short for both positions is extended as far
  // as needed, the rest staying ascending. Either way nothing moves yet.
  uint32_t clean = 0;
  // Counts how many leading map entries already name the index shown at their position. This is
  // what tells a usable map from one that has to be rewritten.
  while (clean < map.GetNumItems() && clean < list.GetNumItems() &&
         map.GetItemAt(clean) == sortedPosition(list.GetItemAt(clean))) {
    ++clean;
  }
  if (clean < needed) {
    // With the list 1, 2, 3, 4, an empty map and positions 0 and 2, the map becomes 0, 1, 2 and
    // after the swap 2, 1, 0. The list then reads 3, 2, 1, 4, which is also what FillIndexList
    // would make of that map.
    const uint32_t count = clean == map.GetNumItems() ? needed : list.GetNumItems();
    map.RemoveAllItems();
    for (uint32_t k = 0; k < count && k < list.GetNumItems(); ++k) {
      if (map.AppendItem(sortedPosition(list.GetItemAt(k))) != 0) break;
    }
  }
  if (map.GetNumItems() < needed) return;  // out of memory (logged by the queue): the order stays
  // Map and list are swapped together, so the order survives the next configuration, when the list
  // is built anew from the map.
  std::swap(map[uint32_t(p)], map[uint32_t(q)]);
  std::swap(list[uint32_t(p)], list[uint32_t(q)]);
}

void OrvPageView::PopupMenuResultChosen(int context, int index, int id) {
  if (id == -1) return;
  const int32_t axis = context & 0xFF;
  const auto kind = int16_t((context >> 8) - 128);
  // Looked up again because the configuration may have changed while the menu was open; an index
  // that has left the list is dropped.
  const int32_t p = PositionInList(axis, index);
  if (p < 0 || axis > 1) return;
  if (id >= 0 && id <= kMenuSwapLast) {
    const int32_t q = PositionInList(axis, id);
    if (q < 0 || id == index) return;
    SwapIndices(axis, p, q);
    // The pagers work on copies of the lists, so they need the new order before the strips are
    // paged by it.
    RefreshPagerLists();
    UpdateStrips();
    Q_EMIT VisiblePagesChanged();
  } else if (id == kMenuResetOrder) {
    if (userMaps_[axis].IsEmpty()) return;
    // An empty map means ascending order, so the shown list is sorted at once to match it, without
    // waiting for a configuration.
    userMaps_[axis].RemoveAllItems();
    SortAscending(lists_[axis]);
    RefreshPagerLists();
    UpdateStrips();
    Q_EMIT VisiblePagesChanged();
  } else if (id == kMenuRemovePatch) {
    SetPatch(axis, index, -1);
  } else if (id == kMenuRemoveAllPatches) {
    IControlPointValueUpdateGateway* view = ViewGateway();
    // One batch for the removals of all channels on the axis, so they are sent together.
    view->BeginBatch(nullptr);
    for (uint32_t i = lists_[axis].GetNumItems(); i-- > 0;) SetPatch(axis, lists_[axis].GetItemAt(i), -1);
    (void)view->EndBatch();
  } else if (id == kMenuSignalPath) {
    // A dialog that was closed and destroyed leaves a null entry behind. These are dropped first,
    // so the lookup below finds only living dialogs and a second request raises the open one
    // instead of making another.
    for (auto it = signalPathDialogs_.begin(); it != signalPathDialogs_.end();) {
      it = it->second.isNull() ? signalPathDialogs_.erase(it) : std::next(it);
    }
    auto found = signalPathDialogs_.find(int16_t(index));
    if (found != signalPathDialogs_.end()) {
      ShowAndRaiseWindow(found->second.data());
    } else if (SignalPathOpenerSlot()) {
      QWidget* dialog = SignalPathOpenerSlot()(
          this, ControlPointAddress(kind, component::kActive, component::kChannel, component::kSet, int16_t(index)));
      if (dialog != nullptr) {
        signalPathDialogs_[int16_t(index)] = dialog;
        dialog->show();
        dialog->raise();
        dialog->setFocus();
      }
    }
  } else if (id >= kMenuPatchFirst) {
    SetPatch(axis, index, id - kMenuPatchFirst);
  }
}

void OrvPageView::RefreshPagerLists() {
  for (int32_t axis = 0; axis < 2; ++axis) {
    IPagerAxis* pager = axis == 0 ? primaryPager_ : secondaryPager_;
    if (pager != nullptr) pager->SetIndexList(&lists_[axis]);
  }
}

void OrvPageView::SetPatch(int32_t axis, int32_t index, int32_t source) {
  int32_t subIndex = -1;
  const int16_t k = GetAxisAddress(axis, subIndex).GetComponent(0);
  SingleAddressSet address(ControlPointAddress(k, component::kPatch, int16_t(index)));
  // A channel patched to itself counts as unpatched and is sent as -1: source 7 on channel 7
  // writes -1, source 8 writes 8. The view keeps no patch state of its own; it reads the current
  // patch from the gateway's cache when the menu opens.
  ListValueSet values;
  (void)values.GetValues().AppendItem(ControlPointValue(source == index ? int32_t(-1) : source));
  (void)ViewGateway()->SetControlPointValues(address, values, nullptr, 0);
}

void OrvPageView::DestroyAllDialogs() {
  // Deleting through a null pointer does nothing, so dialogs that are already gone need no check.
  for (auto& entry : signalPathDialogs_) delete entry.second.data();
  signalPathDialogs_.clear();
}

// --- State ---

int32_t OrvPageView::SaveState(Message& message) const {
  if (scrollArea_ != nullptr) {
    // The field holds two values whose order matters: horizontal first, then vertical.
    // RestoreState reads them by that position.
    if (message.AppendInt32("sbo", scrollArea_->horizontalScrollBar()->value()) != 0 ||
        message.AppendInt32("sbo", scrollArea_->verticalScrollBar()->value()) != 0) {
      return -1;
    }
  }
  for (int32_t axis = 0; axis < 2; ++axis) {
    // A map message is added for each axis even when it is empty. Leaving out an empty one would
    // make the second axis's map look like the first's on restoring.
    MessageRef map = GetMessageFromPool(0);
    if (!map) return -1;
    for (uint32_t i = 0; i < userMaps_[axis].GetNumItems(); ++i) {
      if (map->AppendInt32("map", userMaps_[axis].GetItemAt(i)) != 0) return -1;
    }
    if (message.AppendMessage("usermap", map) != 0) return -1;
  }
  // Saved under the pager's direction and not its role, because the roles are unknown before the
  // first show. Both tables of names must stay the same.
  const struct {
    const char* name;
    IPagerAxis* pager;
  } pagers[] = {{"vpager", verticalPager_}, {"hpager", horizontalPager_}};
  for (const auto& entry : pagers) {
    if (entry.pager == nullptr) continue;
    MessageRef state = GetMessageFromPool(0);
    if (!state || entry.pager->SaveState(*state) != 0 || message.AppendMessage(entry.name, state) != 0) return -1;
  }
  return 0;
}

void OrvPageView::RestoreState(const Message& message) {
  for (uint32_t i = 0; i < 2; ++i) {
    int32_t offset = -1;
    // Only remembered here; RestoreScrollBarOffsets applies the offsets once the strips have been
    // laid out. A missing value becomes -1, which leaves that scroll bar alone.
    restoredScroll_[i] = message.ReadInt32("sbo", i, offset) == 0 ? offset : -1;
  }
  const struct {
    const char* name;
    IPagerAxis* pager;
  } pagers[] = {{"vpager", verticalPager_}, {"hpager", horizontalPager_}};
  for (const auto& entry : pagers) {
    if (entry.pager == nullptr) continue;
    MessageRef state;
    entry.pager->RestoreState(message.ReadMessage(entry.name, state) == 0 ? state.GetItem() : nullptr);
  }
  for (uint32_t axis = 0; axis < 2; ++axis) {
    // Cleared before reading, so a message without a map returns the axis to ascending order. The
    // shown list does not change here; the map takes effect when the list is next filled.
    userMaps_[axis].RemoveAllItems();
    MessageRef map;
    if (message.ReadMessage("usermap", axis, map) != 0 || !map) continue;
    int32_t value = 0;
    for (uint32_t i = 0; map->ReadInt32("map", i, value) == 0; ++i) (void)userMaps_[axis].AppendItem(value);
  }
}

int32_t OrvPageView::CopySecondaryCells(Message* save, const Message* restore, int32_t cellPosition) {
  auto* first = strips_.empty() ? nullptr : dynamic_cast<OrvIndexedPageStrip*>(strips_.front());
  if (first == nullptr) return -1;
  // The cell position counts from the first visible cell: cell 2 with the window starting at 8 is
  // position 10 in the secondary list.
  const int32_t position = cellPosition + (secondaryPager_ != nullptr ? secondaryPager_->GetFirstVisibleCellIndex() : 0);
  const Queue<int32_t>* list = IndexedPageController::GetIndexList(false);
  const int32_t firstShown = GetFirst();
  const int32_t result =
      save != nullptr ? first->SaveAllCells(*save, this, position) : first->RestoreAllCells(*restore, this, position);
  (void)SetIndexList(list, firstShown);
  // The copy moved the view's page for this strip alone, so it alone has to be told that the old
  // page is back.
  NotifyPageSubscriber(first);
  return result;
}

int32_t OrvPageView::SaveSecondaryCells(Message& message, int32_t cellPosition) {
  return CopySecondaryCells(&message, nullptr, cellPosition);
}

int32_t OrvPageView::RestoreSecondaryCells(const Message& message, int32_t cellPosition) {
  return CopySecondaryCells(nullptr, &message, cellPosition);
}

// --- Keys and focus ---

bool OrvPageView::eventFilter(QObject* object, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(object, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const int code = key->key();
  // An unknown key code skips the paging keys, so it cannot match an entry that happens to hold
  // Qt::Key_unknown.
  if (code != Qt::Key_unknown) {
    const struct {
      IPagerAxis* pager;
      int back;
      int forward;
    } axes[] = {{primaryPager_, keys_[0], keys_[1]}, {secondaryPager_, keys_[2], keys_[3]}};
    // Paging keys are tested before the arrows, so an arrow key assigned to paging pages and does
    // not move the focus.
    for (const auto& axis : axes) {
      if (axis.pager == nullptr) continue;
      if (code == axis.back || code == axis.forward) {
        (void)axis.pager->Page(code == axis.forward, key->modifiers());
        return true;
      }
    }
  }
  switch (code) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      // The nearest view around the focused widget moves the focus, which with nested views need
      // not be the one filtering. The key is consumed even when no view is found, so an arrow does
      // nothing else.
      for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* view = qobject_cast<OrvPageView*>(w)) {
          view->MoveFocus(code);
          return true;
        }
      }
      return true;
    default:
      return QWidget::eventFilter(object, event);
  }
}

bool OrvPageView::AllowsFocusMove(QWidget* from, QWidget* to, bool wrapped) const {
  if (to == nullptr || !AcceptsFocus(to) || to->isHidden() || !to->isEnabled()) return false;
  OrvPageView* fromView = nullptr;
  OrvPageView* toView = nullptr;
  OrvPageStrip* fromStrip = StripOf(from, &fromView);
  OrvPageStrip* toStrip = StripOf(to, &toView);
  if (fromStrip == nullptr || toStrip == nullptr || fromView != this || toView != this) return false;
  // Within one strip the strip itself decides. Between strips, the index strip and the corner
  // cannot be entered, and they can be left only by a move that did not wrap around.
  if (fromStrip == toStrip) return fromStrip->AllowsFocusMove(from, to, wrapped);
  const auto isExtra = [this](const OrvPageStrip* strip) {
    return strip == secondaryIndexStrip_ || strip == cornerWidget_;
  };
  if (isExtra(toStrip)) return false;
  if (wrapped && isExtra(fromStrip)) return false;
  return true;
}

void OrvPageView::MoveFocus(int key) {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr || parentWidget() == nullptr) return;
  const bool vertical = StripsAreVertical();
  QWidget* frame = parentWidget();
  const QRect r = geometry();
  // Everything is measured in the parent's coordinates, since geometry() is given in those and the
  // search below asks the parent for the child at a point.
  const QRect f(focus->mapTo(frame, QPoint(0, 0)), focus->size());
  const int dx = key == Qt::Key_Left ? -5 : key == Qt::Key_Right ? 5 : 0;
  const int dy = key == Qt::Key_Up ? -5 : key == Qt::Key_Down ? 5 : 0;
  const bool horizontalMove = dx != 0;
  // About a quarter of the focused widget's size across the move. A height of 39 gives 10, so a
  // sideways move probes at the centre line and 10 pixels below and above it, which finds
  // neighbours that are slightly offset.
  const int spread = horizontalMove ? (f.height() + 1) / 4 : (f.width() + 1) / 4;
  QPoint point = horizontalMove ? QPoint(dx < 0 ? f.left() - 5 : f.right() + 5, f.center().y())
                                : QPoint(f.center().x(), dy < 0 ? f.top() - 5 : f.bottom() + 5);
  bool wrapped = false;
  QWidget* found = nullptr;
  // Steps 5 pixels at a time from the edge of the focused widget. Leaving the view once wraps to
  // the opposite side, leaving it again ends the search, and the counter bounds the loop in any
  // case.
  for (int guard = 0; guard < 100000 && found == nullptr; ++guard) {
    if (!r.contains(point)) {
      if (wrapped) return;
      wrapped = true;
      // The second remainder is needed because % keeps the sign in C++. With low 100 and size 400,
      // the value 97 gives -3, then 397, and ends at 497.
      auto wrap = [](int v, int low, int size) { return low + (((v - low) % size) + size) % size; };
      point = QPoint(wrap(point.x(), r.left(), std::max(1, r.width())), wrap(point.y(), r.top(), std::max(1, r.height())));
    }
    for (int probe : {0, 1, -1}) {
      const QPoint at = point + (horizontalMove ? QPoint(0, probe * spread) : QPoint(probe * spread, 0));
      // childAt returns the deepest widget, often a label or a frame inside a control, so the loop
      // below climbs to the first ancestor that takes focus and stops short of the parent.
      QWidget* w = frame->childAt(at);
      while (w != nullptr && !AcceptsFocus(w)) w = w->parentWidget() == frame ? nullptr : w->parentWidget();
      if (w != nullptr && w != focus && AllowsFocusMove(focus, w, wrapped)) {
        found = w;
        break;
      }
    }
    point += QPoint(dx, dy);
  }
  if (found == nullptr) return;
  if (wrapped) {
    // In a view of columns the strips lie side by side, so up and down run along the cells and
    // left and right along the channels; rows turn this around.
    const bool alongSecondary = vertical ? horizontalMove : !horizontalMove;
    IPagerAxis* pager = alongSecondary ? secondaryPager_ : primaryPager_;
    OrvPageView* ignored = nullptr;
    OrvPageStrip* fromStrip = StripOf(focus, &ignored);
    const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
    if (!alongSecondary && (fromStrip == secondaryIndexStrip_ || fromStrip == cornerWidget_)) return;
    // The focus was on a control outside the paged cells, so wrapping just moves to the widget
    // found and the page stays.
    if (alongSecondary && (fromStrip == nullptr || !fromStrip->IsInPagedArea(focus, forward))) {
      found->setFocus();
      return;
    }
    if (pager == nullptr) return;
    const int32_t before = pager->GetFirstVisibleCellIndex();
    (void)pager->Page(forward, Qt::NoModifier);
    // If the pager did not move, for example at the end of its list, the focus stays where it is.
    // Otherwise it goes to the widget on the opposite side, which now shows the new page.
    if (pager->GetFirstVisibleCellIndex() == before) return;
  }
  found->setFocus();
}

}  // namespace msgkit
