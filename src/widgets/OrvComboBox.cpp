// OrvComboBox.cpp — combo boxes, their popup list and the quick placeholder.
#include "widgets/OrvComboBox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyleOptionViewItem>

namespace msgkit {

// Draws and drives the combo boxes in cooperating layers. The box's constructor gives disabled
// text the active colour and installs its own list view, which asks back into the box for
// type-ahead matches and for whether a row may be chosen. Whether an item is enabled is kept as
// that item's foreground colour, so drawing and choosing read the same data. The quick box stores
// texts and settings until its first show, or an earlier request, then builds the real box, hands
// the state over and forwards its signals.
OrvComboBox::OrvComboBox(QWidget* parent) : QComboBox(parent) {
  QPalette colours = palette();
  colours.setBrush(QPalette::Disabled, QPalette::Text, QBrush(colours.color(QPalette::Active, QPalette::Text)));
  setPalette(colours);
  setView(new OrvComboBoxListView(this));
}

// setCurrentIndex does not emit activated, so the signal is sent here by hand and listeners take a
// paging step for a user's choice. The target is held between 0 and n - 1: with 5 items, index 3
// and delta 4 give 7, which is cut to 4. When the limit leaves the index as it was, nothing is
// emitted.
void OrvComboBox::StepCurrentIndex(int32_t delta) {
  const int32_t n = count();
  if (n <= 0) return;
  int32_t target = currentIndex() + delta;
  if (target < 0) target = 0;
  if (target > n - 1) target = n - 1;
  if (target == currentIndex()) return;
  setCurrentIndex(target);
  Q_EMIT activated(target);
}

void OrvComboBox::SetItemEnabled(int32_t index, bool enabled) {
  // The colour is the state: IsItemEnabled compares it with the application palette's disabled
  // text colour, so both methods must use the same palette and role.
  const QColor colour = QApplication::palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
  setItemData(index, colour, Qt::ForegroundRole);
}

bool OrvComboBox::IsItemEnabled(int32_t index) const {
  const QVariant colour = itemData(index, Qt::ForegroundRole);
  // An item whose colour was never set yields an invalid variant and counts as enabled.
  if (!colour.canConvert<QColor>() || !colour.isValid()) return true;
  return colour.value<QColor>() != QApplication::palette().color(QPalette::Disabled, QPalette::Text);
}

int32_t OrvComboBox::FindItemByPrefix(const QString& prefix) const {
  for (int32_t i = 0; i < count(); ++i) {
    QString t = itemText(i);
    t.remove(QLatin1Char(' '));
    t = t.toLower();
    if (!t.startsWith(QLatin1Char('#'))) {
      if (t.startsWith(prefix)) return i;
      continue;
    }
    // For "#12. Front Light" the text is now "#12.frontlight". The digits end at j = 3 on the dot,
    // and the rest from 4 on, "frontlight", is compared, so "fr" finds the item by name.
    if (t.size() > 1) {
      qsizetype j = 1;
      while (j < t.size() && t[j].isDigit()) ++j;
      if (j < t.size() && t[j] == QLatin1Char('.') && t.mid(j + 1).startsWith(prefix)) return i;
    }
    // Without a match by name the text after the "#" is tried, here "12.frontlight", so "12" finds
    // the same item by number.
    if (t.mid(1).startsWith(prefix)) return i;
  }
  return -1;
}

void OrvComboBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
      // An ignored key event goes on to the parent widget; the base class would use the arrow keys
      // to change the item.
      event->ignore();
      return;
    case Qt::Key_PageUp:
      StepCurrentIndex(-1);
      return;
    case Qt::Key_PageDown:
      StepCurrentIndex(1);
      return;
    default:
      QComboBox::keyPressEvent(event);
  }
}

void OrvComboBox::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  if (event->reason() == Qt::ShortcutFocusReason) showPopup();
}

OrvComboBoxListView::OrvComboBoxListView(OrvComboBox* box) : QListView(box), box_(box) {
  // The view shares the box's model, so a row number here is also an item index there;
  // keyboardSearch and eventFilter rely on that.
  setModel(box->model());
  setSelectionModel(new QItemSelectionModel(box->model(), this));
}

void OrvComboBoxListView::keyboardSearch(const QString& text) {
  const QString typed = text.toLower();
  searchText_ += typed;
  int32_t row = box_->FindItemByPrefix(searchText_);
  // When the longer text matches nothing, the newest key starts a new search. With items "Red" and
  // "Blue", typing r then b tries "rb", fails, and goes to "Blue" with "b".
  if (row < 0) {
    searchText_ = typed;
    row = box_->FindItemByPrefix(searchText_);
  }
  if (row < 0) {
    searchText_.clear();
    return;
  }
  setCurrentIndex(model()->index(row, 0, rootIndex()));
}

bool OrvComboBoxListView::eventFilter(QObject* watched, QEvent* event) {
  bool guarded = false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
      guarded = true;
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      guarded = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
      break;
    }
    default:
      break;
  }
  // Returning true consumes the event, so the popup neither chooses the item nor closes. The test
  // looks at the current row, not at the mouse position.
  if (guarded && currentIndex().isValid() && !box_->IsItemEnabled(currentIndex().row())) return true;
  return QListView::eventFilter(watched, event);
}

void OrvComboBoxListView::showEvent(QShowEvent* event) {
  // Key events arrive at the view itself and mouse events at its viewport, so both need the
  // filter. hideEvent takes both off again.
  installEventFilter(this);
  viewport()->installEventFilter(this);
  QListView::showEvent(event);
}

void OrvComboBoxListView::hideEvent(QHideEvent* event) {
  removeEventFilter(this);
  viewport()->removeEventFilter(this);
  QListView::hideEvent(event);
}

void OrvComboBoxListView::resizeEvent(QResizeEvent* event) {
  resizeContents(viewport()->width(), contentsSize().height());
  QListView::resizeEvent(event);
}

void OrvComboBoxListView::initViewItemOption(QStyleOptionViewItem* option) const {
  QListView::initViewItemOption(option);
  option->showDecorationSelected = true;
}

OrvQuickComboBox::OrvQuickComboBox(QWidget* parent) : QWidget(parent) {}

int OrvQuickComboBox::count() const { return box_ != nullptr ? box_->count() : int(items_.size()); }

int OrvQuickComboBox::currentIndex() const { return box_ != nullptr ? box_->currentIndex() : currentIndex_; }

QString OrvQuickComboBox::itemText(int index) const {
  if (box_ != nullptr) return box_->itemText(index);
  return index >= 0 && index < items_.size() ? items_[index] : QString();
}

void OrvQuickComboBox::addItem(const QString& text) {
  if (box_ != nullptr) {
    box_->addItem(text);
  } else {
    items_.append(text);
  }
}

void OrvQuickComboBox::addItems(const QStringList& texts) {
  if (box_ != nullptr) {
    box_->addItems(texts);
  } else {
    items_.append(texts);
  }
}

void OrvQuickComboBox::setItemEnabled(int index, bool enabled) {
  if (box_ != nullptr) {
    box_->SetItemEnabled(index, enabled);
  } else if (enabled) {
    disabledItems_.remove(index);
  } else {
    disabledItems_.insert(index);
  }
}

bool OrvQuickComboBox::isItemEnabled(int index) const {
  return box_ != nullptr ? box_->IsItemEnabled(index) : !disabledItems_.contains(index);
}

void OrvQuickComboBox::SetItemAvailable(int index, bool available) {
  // The set is kept up to date even when the real box exists, because IsItemAvailable reads
  // nothing else.
  if (available) {
    unavailableItems_.remove(index);
  } else {
    unavailableItems_.insert(index);
  }
  if (box_ == nullptr || index < 0 || index >= box_->count()) return;
  // The application's disabled text colour: a box on a coloured panel may carry one text
  // colour in every group, which would draw a ruled-out item like any other.
  box_->setItemData(index, available ? QVariant() : QVariant(QApplication::palette(box_).brush(QPalette::Disabled, QPalette::Text)),
                    Qt::ForegroundRole);
}

bool OrvQuickComboBox::IsItemAvailable(int index) const { return !unavailableItems_.contains(index); }

void OrvQuickComboBox::setEditable(bool editable) {
  if (box_ != nullptr) {
    box_->setEditable(editable);
  } else {
    editable_ = editable;
  }
}

bool OrvQuickComboBox::isEditable() const { return box_ != nullptr ? box_->isEditable() : editable_; }

void OrvQuickComboBox::setSizeAdjustPolicy(QComboBox::SizeAdjustPolicy policy) {
  if (box_ != nullptr) {
    box_->setSizeAdjustPolicy(policy);
  } else {
    sizeAdjustPolicy_ = int32_t(policy);
  }
}

QComboBox::SizeAdjustPolicy OrvQuickComboBox::sizeAdjustPolicy() const {
  return box_ != nullptr ? box_->sizeAdjustPolicy() : QComboBox::SizeAdjustPolicy(sizeAdjustPolicy_);
}

void OrvQuickComboBox::setMinimumContentsLength(int characters) {
  if (box_ != nullptr) {
    box_->setMinimumContentsLength(characters);
  } else {
    minimumContentsLength_ = characters;
  }
}

void OrvQuickComboBox::clear() {
  // This comes before the branch because the set is used in both states; marks left behind would
  // apply to new items with the same indexes.
  unavailableItems_.clear();
  if (box_ != nullptr) {
    box_->clear();
    return;
  }
  items_.clear();
  disabledItems_.clear();
  currentIndex_ = 0;
}

void OrvQuickComboBox::setCurrentIndex(int index) {
  if (box_ != nullptr) {
    box_->setCurrentIndex(index);
    return;
  }
  const int last = int(items_.size()) - 1;
  // Before the real box exists the index is held to the stored items: with 3 items, 7 becomes 2,
  // and -1 becomes 0. With no items it is 0, so add the items before choosing one.
  currentIndex_ = index < 0 ? 0 : (index > last ? (last < 0 ? 0 : last) : index);
}

bool OrvQuickComboBox::EnsureComboBoxAllocated() {
  if (box_ != nullptr) return false;
  box_ = new OrvComboBox(this);
  box_->setEditable(editable_);
  box_->setSizeAdjustPolicy(QComboBox::SizeAdjustPolicy(sizeAdjustPolicy_));
  box_->setMinimumContentsLength(minimumContentsLength_);
  // The rows must exist before the index and the colours are set, since both refer to rows by
  // number.
  box_->addItems(items_);
  box_->setCurrentIndex(currentIndex_);
  for (int32_t index : disabledItems_) box_->SetItemEnabled(index, false);
  // The disabled marks now live in the real box as item colours, so this set is no longer read.
  // The unavailable set stays, as it remains the source for IsItemAvailable.
  disabledItems_.clear();
  for (int32_t index : unavailableItems_) SetItemAvailable(index, false);
  items_.clear();
  // The signals are joined only after the box is filled, so handing over the stored state is not
  // reported to listeners as a change.
  connect(box_, &QComboBox::activated, this, qOverload<int>(&OrvQuickComboBox::activated));
  connect(box_, &QComboBox::textActivated, this, qOverload<const QString&>(&OrvQuickComboBox::activated));
  connect(box_, &QComboBox::currentIndexChanged, this, qOverload<int>(&OrvQuickComboBox::currentIndexChanged));
  connect(box_, &QComboBox::currentTextChanged, this,
          qOverload<const QString&>(&OrvQuickComboBox::currentIndexChanged));
  connect(box_, &QComboBox::editTextChanged, this, &OrvQuickComboBox::editTextChanged);
  connect(box_, &QComboBox::highlighted, this, qOverload<int>(&OrvQuickComboBox::highlighted));
  connect(box_, &QComboBox::textHighlighted, this, qOverload<const QString&>(&OrvQuickComboBox::highlighted));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(box_);
  // A child added to a parent that is already visible stays hidden until it is shown explicitly,
  // which is the case when showEvent makes the box.
  box_->show();
  return true;
}

void OrvQuickComboBox::showEvent(QShowEvent* event) {
  (void)EnsureComboBoxAllocated();
  QWidget::showEvent(event);
}

}  // namespace msgkit
