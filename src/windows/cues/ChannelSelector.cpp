// ChannelSelector.cpp — one select key in the capture window's channel selector list.
#include "windows/cues/ChannelSelector.h"

#include "controlpoints/DoubleMapping.h"
#include "controlpoints/IWildcardLookup.h"
#include "qtsupport/OrvPopupMenu.h"
#include "util/IControlChangeModifiersProvider.h"
#include "windows/cues/CaptureWindow.h"

#include <QColor>

#include <algorithm>

namespace msgkit {

namespace {

// Column numbers of the list. The constructor loops from the first to the last, so they must stay
// consecutive.
constexpr int kKeyColumn = 0;
constexpr int kSetColumn = 1;
constexpr int kIndicesColumn = 2;

// Without a provider Ctrl counts as released and a choice stays with this one selector.
bool IsCtrlHeldForSelectors() {
  const IControlChangeModifiersProvider* provider = GetControlChangeModifiersProvider();
  return provider != nullptr && (provider->GetControlChangeModifiers() & kModifierCtrl) != 0;
}

QString IndicesText(const IndexRangeSet& indices) { return QString::fromUtf8(indices.ToString(true, true).Cstr()); }

}  // namespace

// "Front Left" gives "front", so sets named "Front Left" and "front pair" match each other.
// Callers must pass words already lower-cased, as this function returns them.
QString IndexSetFirstWord(const String& name) {
  const QString text = QString::fromUtf8(name.Cstr());
  return text.section(QLatin1Char(' '), 0, 0).toLower();
}

// The QObject side has no parent, so its lifetime rests with the window. The key text is written
// once here, while UpdateDisplay fills the other two columns from the manual state a new selector
// starts in.
ChannelSelector::ChannelSelector(CaptureWindow* window, const QString& manualName, const ControlPointAddress& key,
                                 OrvListWidget* list)
    : QObject(nullptr), OrvListItem(list), window_(window), manualName_(manualName), key_(key) {
  setText(kKeyColumn, QString::fromUtf8(key.ToString(false).Cstr()));
  for (int column = kKeyColumn; column <= kIndicesColumn; ++column) {
    setForeground(column, QColor(Qt::black));
    setBackground(column, QColor(Qt::white));
  }
  UpdateDisplay();
}

ChannelSelector::~ChannelSelector() = default;

std::vector<int32_t> ChannelSelector::GetIndexSetIds() const {
  std::vector<int32_t> ids;
  for (const auto& [id, set] : sets_) ids.push_back(id);
  // The ids come out of the map in ascending order and the sort is stable, so names equal but for
  // case stay in id order. Both SelectIndexSetByName and the popup menu depend on this order.
  std::stable_sort(ids.begin(), ids.end(), [this](int32_t a, int32_t b) {
    return sets_.at(a)->GetName().CompareIgnoreCase(sets_.at(b)->GetName()) < 0;
  });
  return ids;
}

const OrvChannelSet* ChannelSelector::FindIndexSet(int32_t id) const {
  const auto it = sets_.find(id);
  return it != sets_.end() ? it->second.get() : nullptr;
}

int32_t ChannelSelector::AddIndexSet(int32_t id, std::unique_ptr<OrvChannelSet> set) {
  // Null sets are refused here, which lets the other methods dereference every entry of sets_
  // without a check.
  if (!set) return -1;
  sets_[id] = std::move(set);
  if (sets_.size() == 1) (void)SetChosenIndexSet(id);
  // Needed even when the choice did not change: replacing the chosen set under the same id makes
  // SetChosenIndexSet return -1 without a refresh, yet the name or indices may be new.
  UpdateDisplay();
  return 0;
}

int32_t ChannelSelector::RemoveIndexSet(int32_t id) {
  if (sets_.erase(id) == 0) return -1;
  if (chosen_ == id) {
    // A choice must not point at a set that is gone, and the manual indices need no set.
    chosen_ = -1;
    window_->RequestDelayedWindowStateUpload();
  }
  UpdateDisplay();
  return 0;
}

int32_t ChannelSelector::SetChosenIndexSet(int32_t id) {
  // Any negative id means manual and is stored as -1, so comparisons with chosen_ elsewhere work
  // on one value.
  if ((id >= 0 && sets_.count(id) == 0) || id == chosen_) return -1;
  chosen_ = id < 0 ? -1 : id;
  window_->RequestDelayedWindowStateUpload();
  UpdateDisplay();
  return 0;
}

// Takes the first match in name order, so of "Left A" and "Left B" the word "left" picks "Left A".
// Finding the set already chosen counts as success but asks for no upload and no redraw.
int32_t ChannelSelector::SelectIndexSetByName(const QString& word) {
  for (const int32_t id : GetIndexSetIds()) {
    if (IndexSetFirstWord(sets_.at(id)->GetName()) != word) continue;
    if (id != chosen_) {
      chosen_ = id;
      window_->RequestDelayedWindowStateUpload();
      UpdateDisplay();
    }
    return 0;
  }
  return -1;
}

// Writes the set name and the indices in force. Manual indices are black, those coming from a set
// are gray, and a choice whose set is not held shows question marks.
void ChannelSelector::UpdateDisplay() {
  if (chosen_ < 0) {
    setText(kSetColumn, manualName_);
    setText(kIndicesColumn, IndicesText(manual_));
    setForeground(kIndicesColumn, QColor(Qt::black));
    return;
  }
  setForeground(kIndicesColumn, QColor(Qt::lightGray));  // taken from the set, not typed here
  const OrvChannelSet* set = FindIndexSet(chosen_);
  if (set == nullptr) {
    setText(kSetColumn, QStringLiteral("???"));
    setText(kIndicesColumn, QStringLiteral("???"));
    return;
  }
  IndexRangeSet indices = set->GetDefaultIndices();
  // An empty allowed range means no limit. Otherwise defaults 1-8 with allowed 5-12 leave 5-8.
  if (!set->GetAllowedIndices().IsEmpty()) (void)indices.IntersectWith(set->GetAllowedIndices());
  QString text = IndicesText(indices);
  if (indices.IsEmpty()) {
    // Nothing left: show what the configuration maps the key to.
    const IWildcardLookup& configuration = window_->GetConfigurationLookup();
    // A single mapping is preferred and double mappings are tried only without one. With neither,
    // the text of the empty range stays.
    if (const Ref<IndexRangeSet> single = configuration.GetSingleMapping(key_)) {
      text = IndicesText(*single);
    } else if (const Ref<DoubleMapping> doubles = configuration.GetDoubleMappings(key_)) {
      text = QString::fromUtf8(doubles->ToString(true).Cstr());
    }
  }
  setText(kSetColumn, QString::fromUtf8(set->GetName().Cstr()));
  setText(kIndicesColumn, text);
}

void ChannelSelector::ShowContextMenu(int column) {
  if (column != kSetColumn) return;
  auto* menu = new OrvPopupMenu(true, treeWidget());
  QObject::connect(menu, &OrvPopupMenu::PopupMenuResult, this,
                   [this](int value1, int value2, int id, QAction*) { ChannelSetChosen(value1, value2, id); });
  (void)menu->AddItem(manualName_, kManualIndexSetChoice, true, chosen_ < 0);
  bool first = true;
  // The separator is added with the first set, so a selector without sets shows the manual entry
  // alone.
  for (const int32_t id : GetIndexSetIds()) {
    if (first) menu->addSeparator();
    first = false;
    (void)menu->AddItem(QString::fromUtf8(sets_.at(id)->GetName().Cstr()), id, true, id == chosen_);
  }
  menu->Go(0, 0, -1);
}

// Only the indices column can be typed in, and only while the manual indices are in force; a
// chosen set's indices belong to the set.
bool ChannelSelector::IsColumnReadOnly(int column) const {
  return OrvListItem::IsColumnReadOnly(column) || column != kIndicesColumn || chosen_ >= 0;
}

void ChannelSelector::CellTextEdited(int column, const QString& text) {
  if (column != kIndicesColumn) return;
  // Parsed into a local first, so that failed input cannot damage manual_. The redraw then puts
  // the old text back.
  IndexRangeSet indices;
  if (indices.SetFromString(String(text.toUtf8().constData()), true) != 0) {
    UpdateDisplay();  // text that reads as no indices leaves the manual ones
    return;
  }
  manual_ = indices;
  window_->SubcueTypeDataChanged();
  // Rewrites the cell in the range set's own notation, which may differ from what was typed.
  UpdateDisplay();
}

// Applies the popup's answer. The manual entry maps to -1, a held set id becomes the choice, and
// any other id leaves the choice as it was.
void ChannelSelector::ChannelSetChosen(int value1, int value2, int id) {
  (void)value1;
  (void)value2;
  const int32_t old = chosen_;
  if (id == kManualIndexSetChoice) {
    chosen_ = -1;
  } else if (id >= 0 && sets_.count(id) != 0) {
    chosen_ = id;
  }
  UpdateDisplay();
  // With Ctrl the choice goes to the other selectors even if this one already had it. It travels
  // by first word because set ids belong to one key and mean nothing to a selector of another.
  if (IsCtrlHeldForSelectors()) {
    if (chosen_ < 0) {
      window_->ChooseIndexSetEverywhere(this, -1);
    } else if (const OrvChannelSet* set = FindIndexSet(chosen_)) {
      window_->ChooseIndexSetByNameEverywhere(this, IndexSetFirstWord(set->GetName()));
    }
  }
  // Compared with the old choice so that picking the current entry again does not count as a
  // change.
  if (chosen_ != old) window_->SubcueTypeDataChanged();
}

}  // namespace msgkit
