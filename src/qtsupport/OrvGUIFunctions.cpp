// OrvGUIFunctions.cpp — window placement, layouts, menus, texts, widget-tree values and the colour schemes.
#include "qtsupport/OrvGUIFunctions.h"

#include "controlpoints/CallbackRecord.h"
#include "controlpoints/IArchivableControlPointValueHolder.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "msgkit/message/ReferenceDataArrays.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Log.h"
#include "qtsupport/FramePlacementKeeper.h"
#include "qtsupport/InterfaceCast.h"
#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/OrvPopupMenu.h"
#include "util/SettingsStore.h"

#include <QApplication>
#include <QDrag>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QModelIndex>
#include <QMouseEvent>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace msgkit {

namespace {

// --- geometry ---

QRect AvailableAreaOf(const QWidget* window) {
  // A window without a screen is measured against the primary one. With no screen at all the
  // result is a null rectangle of size 0x0, so callers get empty limits instead of a crash.
  const QScreen* screen = window->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

// One shared pixel is enough. The available area leaves out task bars and menu bars, so a window
// lying wholly behind one of those counts as being on no screen.
bool OnSomeScreen(const QRect& rect) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().intersects(rect)) return true;
  }
  return false;
}

template <class Layout>
Layout* NewBoxLayout(QWidget* widget, int margin, int spacing) {
  auto* layout = new Layout(widget);
  // A negative number means "not given". (6, -1) gives margins and spacing of 6; (-1, 4) leaves
  // the style's margins alone and sets only the spacing; (-1, -1) makes both 0, not the style's
  // defaults.
  if (margin >= 0) {
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing >= 0 ? spacing : margin);
  } else if (spacing >= 0) {
    layout->setSpacing(spacing);
  } else {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  return layout;
}

// --- menus ---

QAction* FindLastActionWithId(QMenu* menu, int id) {
  const QList<QAction*> actions = menu->actions();
  // The search runs from the end, so of several actions with the same id the last one in the menu
  // is found. Only the menu's own actions are looked at, not those in its submenus. Actions whose
  // data is no number read as -1, so an id of -1 finds the last of these.
  for (qsizetype i = actions.size() - 1; i >= 0; --i) {
    if (GetActionDataInt(actions[i]) == id) return actions[i];
  }
  return nullptr;
}

int32_t RangeValue(const Queue<int32_t>* values, int32_t index) {
  // Without a queue, or outside its ends, the index stands for itself. With values {10, 20, 30},
  // index 1 gives 20 and index 5 gives 5.
  if (values != nullptr && index >= 0 && uint32_t(index) < values->GetNumItems()) return (*values)[uint32_t(index)];
  return index;
}

// Sub-menu labels name the range's values; past the end of a values queue the last value stands in.
int32_t RangeLabelValue(const Queue<int32_t>* values, int32_t index) {
  // Differs from RangeValue only beyond the end: with values {10, 20, 30}, index 5 is labelled 30
  // here, where RangeValue would give 5. An empty queue is handled like no queue, since it has no
  // last value to lend.
  if (values != nullptr && values->GetNumItems() > 0 && index >= 0 && uint32_t(index) >= values->GetNumItems()) {
    return (*values)[values->GetNumItems() - 1];
  }
  return RangeValue(values, index);
}

// --- text widths ---

struct TextWidthKey {
  QString text;
  int32_t height = 0;
  // Hash and equality use the same two fields, so equal keys hash alike. The same text at two font
  // heights makes two entries.
  [[nodiscard]] uint32_t HashCode() const {
    const QByteArray utf8 = text.toUtf8();
    return CalculateStringHash(utf8.constData(), uint32_t(utf8.size())) + uint32_t(height);
  }
  bool operator==(const TextWidthKey& other) const { return height == other.height && text == other.text; }
};

// Reaching 5000 entries drops 100 at once, down to 4900. The cost of trimming is thus paid once in
// many insertions instead of at each one after the cache has filled.
constexpr uint32_t kTextWidthCacheLimit = 5000;
constexpr uint32_t kTextWidthCacheTrim = 100;

struct TextWidthCache {
  Hashtable<TextWidthKey, int32_t> widths;
  // Counts the real measurements, that is the cache misses, including those whose result could not
  // be stored. Clearing the widths leaves it as it is.
  uint64_t measurements = 0;
};

TextWidthCache& WidthCache() {
  static TextWidthCache cache;
  return cache;
}

// --- colours ---

struct ColorScheme {
  int32_t dark = 0;
  // Set by the first ApplyColorScheme, which captures the application's palette before a dark one
  // has been laid over it. From then on lightPalette is the starting point of both schemes and is
  // not captured again.
  bool haveLightPalette = false;
  QPalette lightPalette;
};

ColorScheme& Scheme() {
  static ColorScheme scheme;
  return scheme;
}

struct Rgb {
  int r, g, b;
};

QColor ToColor(const Rgb& rgb) { return QColor(rgb.r, rgb.g, rgb.b); }

// [kind][scheme: 0 light, 1 dark][shade]
constexpr Rgb kStripColors[8][2][2] = {
    {{{239, 239, 239}, {255, 255, 255}}, {{110, 110, 110}, {150, 150, 150}}},
    {{{239, 239, 239}, {255, 255, 255}}, {{110, 110, 110}, {0, 0, 0}}},
    {{{192, 192, 255}, {220, 220, 255}}, {{92, 92, 155}, {120, 120, 155}}},
    {{{192, 255, 192}, {220, 255, 220}}, {{92, 155, 92}, {120, 155, 120}}},
    {{{255, 192, 96}, {255, 192, 96}}, {{155, 92, 0}, {155, 92, 0}}},
    {{{235, 172, 172}, {235, 172, 172}}, {{135, 72, 72}, {135, 72, 72}}},
    {{{172, 235, 235}, {172, 235, 235}}, {{72, 135, 135}, {72, 135, 135}}},
    {{{235, 172, 235}, {235, 172, 235}}, {{135, 72, 135}, {135, 72, 135}}},
};

struct SeverityColor {
  int32_t level;
  Rgb light;
  Rgb dark;
};

// Levels without an entry, such as kLogInfo and kLogNone, get the plain fallback at the end of
// GetLogSeverityColor.
constexpr SeverityColor kSeverityColors[] = {
    {kLogCritical, {255, 100, 100}, {141, 53, 53}},
    {kLogError, {255, 200, 200}, {146, 115, 115}},
    {kLogWarning, {255, 255, 0}, {129, 129, 2}},
    {kLogDebug, {200, 255, 200}, {53, 141, 53}},
    {kLogTrace, {220, 255, 255}, {53, 141, 141}},
};

// The groups are written one by one where a colour depends on the group, or where each group's
// present brush has to be looked at first.
constexpr QPalette::ColorGroup kColorGroups[] = {QPalette::Active, QPalette::Disabled, QPalette::Inactive};

}  // namespace

// ---------------------------------------------------------------- windows, geometry, layouts

int32_t ShowAndRaiseWindow(QWidget* window) {
  if (window->isHidden()) window->show();
  window->raise();
  if (window->isMinimized()) {
    window->hide();
    window->showNormal();
  }
  const QRect area = AvailableAreaOf(window);
  const QRect frame = window->frameGeometry();
  // move() places the frame but resize() sets the inside without the frame, so the difference has
  // to be taken off again at the end. A frame 630 high around a window 600 high, on an area 600
  // high, gives height 600 and decorations 30: the window is resized to 570.
  const QSize decorations = frame.size() - window->size();
  const int width = std::min(frame.width(), area.width());
  const int height = std::min(frame.height(), area.height());
  QRect fitted(frame.topLeft(), QSize(width, height));
  QPoint topLeft;
  // A window that is at least partly visible is only pulled in at the left and top, which keeps
  // its title bar reachable; it may still run past the right or bottom edge. One that lies wholly
  // outside is centred. The size was cut first, so this test already sees the size the window will
  // get.
  if (fitted.intersects(area)) {
    topLeft = QPoint(std::max(fitted.left(), area.left()), std::max(fitted.top(), area.top()));
  } else {
    topLeft = QPoint((area.left() + area.right()) / 2 - width / 2, (area.top() + area.bottom()) / 2 - height / 2);
  }
  window->move(topLeft);
  window->resize(width - decorations.width(), height - decorations.height());
  return 0;
}

int32_t SaveGeometryToMessage(const QWidget* window, Message& message) {
  // One screen, or screens joined into one virtual desktop, need no screen number.
  const QScreen* screen = window->screen();
  // virtualSiblings() includes the screen itself, so a count of 1 means it stands alone and window
  // positions by themselves do not tell which screen is meant.
  if (screen != nullptr && QGuiApplication::screens().size() > 1 && screen->virtualSiblings().size() <= 1) {
    const int32_t number = int32_t(QGuiApplication::screens().indexOf(const_cast<QScreen*>(screen)));
    if (message.OverwriteInt32(true, "screen", number) != 0) return -1;
  }
  const QPoint position = window->pos();
  // The right and bottom edges are position plus size, not QRect's last pixel, so the restore gets
  // the size back by plain subtraction: x 100 and width 400 store 500, and 500 - 100 is 400 again.
  // The position is the frame's while the size is the inside's, which matches the move and resize
  // in RestoreGeometryFromMessage.
  const Rect geometry(float(position.x()), float(position.y()), float(position.x() + window->width()),
                      float(position.y() + window->height()));
  return message.OverwriteRect(true, "geometry", 0, geometry) == 0 ? 0 : -1;
}

int32_t RestoreGeometryFromMessage(QWidget* window, const Message& message, int32_t* readDesktop, bool restoreSize) {
  Rect geometry;
  // Without a stored rectangle the window is left untouched. The desktop number, in contrast, is
  // optional: its absence does not make the restore fail.
  if (message.ReadRect("geometry", 0, geometry) != 0) return -1;
  if (readDesktop != nullptr) (void)message.ReadInt32("desktop", *readDesktop);
  // lround: halves away from zero, so 100.5 gives 101 and -2.5 gives -3.
  const int left = int(std::lround(geometry.Left()));
  const int top = int(std::lround(geometry.Top()));
  int width = int(std::lround(geometry.Right() - geometry.Left()));
  int height = int(std::lround(geometry.Bottom() - geometry.Top()));
  // std::clamp needs a lower bound that does not exceed the upper one, so the maximum is raised to
  // the minimum if the widget's limits contradict each other. The size is settled before the
  // screen tests, which then judge the rectangle the window can really take.
  width = std::clamp(width, window->minimumWidth(), std::max(window->minimumWidth(), window->maximumWidth()));
  height = std::clamp(height, window->minimumHeight(), std::max(window->minimumHeight(), window->maximumHeight()));
  QRect rect(left, top, width, height);
  if (!OnSomeScreen(rect)) {
    // Saved on a screen that is gone: bring it back to the middle of the primary one.
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) {
      const QRect area = primary->availableGeometry();
      rect.moveCenter(QPoint((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2));
    }
  }
  // Runs after the centring, because a window taller than the primary screen would have its title
  // bar above the top edge once centred. The saved size takes part in these tests even when
  // restoreSize is false and the window keeps its own.
  rect = KeepTitleBarOnScreen(rect);
  if (restoreSize) window->resize(rect.size());
  MoveFrameTo(window, rect.topLeft());
  return 0;
}

void MoveFrameTo(QWidget* window, const QPoint& frameTopLeft) {
  window->move(frameTopLeft);
  FramePlacementKeeper::Watch(window, frameTopLeft);
}

QRect KeepTitleBarOnScreen(const QRect& frame) {
  QRect area;
  int64_t overlap = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect shared = screen->availableGeometry().intersected(frame);
    const int64_t size = int64_t(shared.width()) * shared.height();
    // The screen that shows most of the frame decides; on a tie the first one in the list stays.
    // The product is taken in 64 bits, and a screen that shares nothing with the frame contributes
    // 0 and is not picked.
    if (size > overlap) {
      overlap = size;
      area = screen->availableGeometry();
    }
  }
  // Only the top edge is corrected, and the frame keeps its size and left edge. With an available
  // area starting at 25 and a frame at 10, the frame moves down by 15. A frame on no screen comes
  // back unchanged, so callers bring it onto one beforehand.
  if (overlap == 0 || frame.top() >= area.top()) return frame;
  return frame.translated(0, area.top() - frame.top());
}

void CenterWidgetOnWidget(const QWidget* anchor, QWidget* widget, const QSize& size) {
  // The centre is in global coordinates and goes straight into setGeometry, which reads them as
  // such only for a top-level window. A child widget would take them relative to its parent and
  // land elsewhere.
  const QPoint centre = anchor->mapToGlobal(anchor->rect().center());
  QRect rect(QPoint(0, 0), size);
  rect.moveCenter(centre);
  widget->setGeometry(rect);
}

void CenterPopupOnWidget(const QWidget* anchor, QWidget* popup) { CenterWidgetOnWidget(anchor, popup, popup->sizeHint()); }

QVBoxLayout* NewVBoxLayout(QWidget* widget, int margin, int spacing) {
  return NewBoxLayout<QVBoxLayout>(widget, margin, spacing);
}

QHBoxLayout* NewHBoxLayout(QWidget* widget, int margin, int spacing) {
  return NewBoxLayout<QHBoxLayout>(widget, margin, spacing);
}

QGridLayout* NewGridLayout(QWidget* widget, int margin, int spacing) {
  auto* layout = new QGridLayout(widget);
  // Unlike the box layouts, a negative margin is handed on as it is and does not turn into 0; an
  // omitted spacing still takes the margin's value.
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(spacing >= 0 ? spacing : margin);
  return layout;
}

QFrame* MakeSunkenPanel(QFrame* frame) {
  frame->setFrameShape(QFrame::Panel);
  frame->setFrameShadow(QFrame::Sunken);
  frame->setLineWidth(1);
  frame->setMidLineWidth(0);
  return frame;
}

QFrame* NewSunkenPanelFrame(QWidget* parent) { return MakeSunkenPanel(new QFrame(parent)); }

void AfterDialogPaintHook(QWidget* widget) { (void)widget; }

int32_t StartDrag(QWidget* source, QMimeData* mimeData) {
  // Checked before the QDrag is made, so a failed call leaves nothing behind. Afterwards the drag
  // owns the data and the caller must not delete it. The result of exec is dropped, so 0 means
  // that a drag took place, not that something accepted it.
  if (mimeData == nullptr) return -1;
  auto* drag = new QDrag(source);
  drag->setMimeData(mimeData);
  (void)drag->exec(Qt::CopyAction);
  return 0;
}

// ---------------------------------------------------------------- messages and severities

void LogAndShowMessageBox(QWidget* parent, const QString& title, const QString& text, int32_t severity) {
  // The text is passed as an argument and not as the format, so a percent sign in it is logged
  // literally.
  WriteLogText(severity, "%s\n", text.toUtf8().constData());
  QMessageBox::Icon icon = QMessageBox::Information;
  switch (severity) {
    case kLogCritical:
    case kLogError:
      icon = QMessageBox::Critical;
      break;
    case kLogWarning:
      icon = QMessageBox::Warning;
      break;
    case kLogDebug:
      icon = QMessageBox::Question;
      break;
    default:
      break;
  }
  ShowMessageBoxNonModal(title, text, icon, parent);
}

QString GetSeverityName(int32_t level) {
  switch (level) {
    case kLogNone: return QApplication::translate("OrvGUIFunctions", "None");
    case kLogCritical: return QApplication::translate("OrvGUIFunctions", "Critical");
    case kLogError: return QApplication::translate("OrvGUIFunctions", "Error");
    case kLogWarning: return QApplication::translate("OrvGUIFunctions", "Warn");
    case kLogInfo: return QApplication::translate("OrvGUIFunctions", "Info");
    case kLogDebug: return QApplication::translate("OrvGUIFunctions", "Debug");
    case kLogTrace: return QApplication::translate("OrvGUIFunctions", "Trace");
    default: return QStringLiteral("???");
  }
}

int32_t ParseSeverityName(const QString& text) {
  // The first level whose name occurs anywhere in the text wins, so a text with two names gives
  // the one with the lower number. "Warning: disk" contains "Warn" and gives kLogWarning. The
  // names are the translated ones, so the text has to be in the language the program is running
  // in. No match gives kLogNone.
  for (int32_t level = kLogNone; level <= kLogTrace; ++level) {
    if (text.contains(GetSeverityName(level), Qt::CaseInsensitive)) return level;
  }
  return kLogNone;
}

QString GetYesNoText(bool value) {
  return value ? QApplication::translate("OrvGUIFunctions", "Yes") : QApplication::translate("OrvGUIFunctions", "No");
}

bool ParseBooleanText(const QString& text) {
  const QByteArray upper = text.toUtf8().toUpper().trimmed();
  // Whole words only: a letter search would read "NOT" or "OFF TONIGHT" as true.
  static const char* const kTrueWords[] = {"1", "Y", "YES", "T", "TRUE", "ON"};
  for (const char* word : kTrueWords) {
    if (upper == word) return true;
  }
  // What is not a known word may still be a whole number: "-3" and "007" are true, "0" is false.
  // "2.5", other words and an empty text do not parse as one and are false.
  bool isNumber = false;
  const long long number = upper.toLongLong(&isNumber);
  return isNumber && number != 0;
}

// ---------------------------------------------------------------- menus

int GetActionDataInt(const QAction* action) {
  // -1 stands for a missing action as well as for data that is no number, so it cannot serve as a
  // real menu id.
  if (action == nullptr) return -1;
  bool ok = false;
  const int value = action->data().toInt(&ok);
  return ok ? value : -1;
}

QAction* AddMenuAction(QMenu* menu, const QString& text, const QKeySequence& shortcut, int id, int insertIndex,
                       bool checkable) {
  auto* action = new QAction(text, menu);
  action->setShortcut(shortcut);
  action->setData(id);
  action->setCheckable(checkable);
  const QList<QAction*> actions = menu->actions();
  // The index counts all actions in the menu, separators included. A negative index, or one at or
  // past the end, appends. The menu is the action's parent and deletes it along with itself.
  if (insertIndex >= 0 && insertIndex < actions.size()) {
    menu->insertAction(actions[insertIndex], action);
  } else {
    menu->addAction(action);
  }
  return action;
}

void SetMenuActionEnabled(QMenu* menu, int id, bool enabled) {
  if (QAction* action = FindLastActionWithId(menu, id)) action->setEnabled(enabled);
}

void SetMenuActionChecked(QMenu* menu, int id, bool checked) {
  if (QAction* action = FindLastActionWithId(menu, id)) action->setChecked(checked);
}

void SetMenuActionText(QMenu* menu, int id, const QString& text) {
  if (QAction* action = FindLastActionWithId(menu, id)) action->setText(text);
}

void SetMenuActionsEnabled(QMenu* menu, int firstIndex, bool enabled) {
  const QList<QAction*> actions = menu->actions();
  // Works by position, not by id, so separators count too. A negative start means the whole menu.
  for (qsizetype i = std::max(firstIndex, 0); i < actions.size(); ++i) actions[i]->setEnabled(enabled);
}

// Builds a menu for the numbers from first up to, but not including, end. A range of at most
// maxItems becomes plain items; a longer one is cut into blocks, and each block becomes a submenu
// made by this same function, until the blocks fit. Ids and labels are offset separately, and
// currentId is compared with the id after its offset.
OrvPopupMenu* NewNumberRangeMenu(QWidget* parent, int32_t first, int32_t end, int32_t currentId, int32_t idOffset,
                                 int32_t labelOffset, int32_t maxItems, const Queue<int32_t>* values,
                                 const PopupMenuConnector& connectMenu) {
  auto* menu = new OrvPopupMenu(false, parent);
  // The recursion passes the connector on, so it runs once for each submenu as well as for the top
  // menu, before the menu has items.
  if (connectMenu) connectMenu(menu);
  if (maxItems < 1) maxItems = 1;  // a zero bound would never finish splitting
  // Taken in 64 bits, because the distance between two 32-bit ends can exceed 32 bits, as from
  // -2000000000 to 2000000000.
  const int64_t count = int64_t(end) - first;
  if (count <= maxItems) {
    for (int32_t i = first; i < end; ++i) {
      const int32_t value = RangeValue(values, i);
      const int32_t id = value + idOffset;
      (void)menu->AddItem(QStringLiteral("%1").arg(value + labelOffset), id, true, id == currentId);
    }
    return menu;
  }
  int64_t step = maxItems;
  int64_t n = count / maxItems;
  // Finds the block size as a power of maxItems that leaves few enough blocks. For 1000 numbers
  // and maxItems 10, step starts at 10 with n = 100; one round makes step 100 and n = 10. The menu
  // then gets ten submenus of 100 numbers, each of which splits into ten of 10.
  while (n > maxItems) {
    step *= maxItems;
    n /= maxItems;
  }
  int32_t made = 0;
  // The divisions above round down, so a remainder may need one block more than maxItems, hence
  // <=. With 105 numbers and maxItems 10, step is 10 and an eleventh submenu takes the last 5. s
  // is 64 bits wide, so the final step past end cannot overflow.
  for (int64_t s = first; s < end && made <= maxItems; s += step, ++made) {
    const int32_t subEnd = int32_t(std::min<int64_t>(s + step, end));
    OrvPopupMenu* submenu = NewNumberRangeMenu(menu, int32_t(s), subEnd, currentId, idOffset, labelOffset, maxItems,
                                               values, connectMenu);
    const QString label = QStringLiteral("%1-%2")
                              .arg(RangeLabelValue(values, int32_t(s)) + labelOffset)
                              .arg(RangeLabelValue(values, subEnd - 1) + labelOffset);
    (void)menu->InsertSubmenu(label, submenu);
  }
  return menu;
}

// ---------------------------------------------------------------- text and fonts

QString GetSymbolText(int32_t index, const QFontMetrics& fontMetrics) {
  struct Symbol {
    char32_t character;
    const char* ascii;
  };
  static constexpr Symbol kSymbols[] = {
      {U'\u2192', "->"}, {U'\u25B2', "^"}, {U'\u25BC', "v"}, {U'\u25C0', "<"},
      {U'\u25B6', ">"},  {U'\u25B2', "^"}, {U'\u2193', "V"}, {U'\u25C0', "<"},
      {U'\u2192', ">"},  {U'\u221E', "oo"}, {U'\u2013', "~"}, {U'\u2026', "..."},
  };
  // The bound is the last index of kSymbols and has to move along with the table.
  if (index < 0 || index > 11) return QString();
  const Symbol& symbol = kSymbols[index];
  // Entries 1 to 8 give their ASCII form whatever the font offers. Only 0, 9, 10 and 11 ask the
  // font and fall back to ASCII when it lacks the glyph: index 9 gives the infinity sign or "oo".
  // The cast to one QChar works because the table's characters all lie below U+10000.
  if (index >= 1 && index <= 8) return QString::fromLatin1(symbol.ascii);
  if (fontMetrics.inFontUcs4(uint(symbol.character))) return QString(QChar(char16_t(symbol.character)));
  return QString::fromLatin1(symbol.ascii);
}

int32_t GetCachedTextWidth(const QFontMetrics& fontMetrics, const QString& text) {
  TextWidthCache& cache = WidthCache();
  const TextWidthKey key{text, int32_t(fontMetrics.height())};
  if (const int32_t* width = cache.widths.GetValuePointer(key)) {
    // Copied out before the entry is moved, so that the value is not read through a pointer into a
    // table that has just been reordered.
    const int32_t found = *width;
    (void)cache.widths.MoveToBack(key);  // recently used: last to be trimmed
    return found;
  }
  const int32_t width = int32_t(fontMetrics.horizontalAdvance(text));
  ++cache.measurements;
  if (cache.widths.PutValue(key, width) != 0) return width;  // uncached, still right
  if (cache.widths.GetNumItems() >= kTextWidthCacheLimit) {
    for (uint32_t i = 0; i < kTextWidthCacheTrim && cache.widths.HasItems(); ++i) {
      // A copy, not a reference: the key lives inside the entry that the next call removes.
      const TextWidthKey oldest = *cache.widths.GetFirstKey();
      (void)cache.widths.RemoveEntry(oldest);
    }
  }
  return width;
}

uint32_t GetCachedTextWidthCount() { return WidthCache().widths.GetNumItems(); }

uint64_t GetTextWidthMeasurementCount() { return WidthCache().measurements; }

void ClearCachedTextWidths() { WidthCache().widths.Clear(); }

QString EscapeAmpersands(const QString& text) {
  QString escaped = text;
  // Qt shows "&&" in menu and button texts as one ampersand, while a single one would vanish and
  // underline the letter after it. "Save & Exit" becomes "Save && Exit". Apply it once only, as a
  // second pass would double the signs again.
  escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
  return escaped;
}

QString EscapeAmpersands(const char* utf8Text) { return EscapeAmpersands(QString::fromUtf8(utf8Text)); }

QString EnsureFileSuffix(const QString& path, const QString& suffix) {
  const QByteArray pathBytes = path.toLocal8Bit().toLower();
  const QByteArray suffixBytes = suffix.toLocal8Bit().toLower();
  // Upper and lower case are treated alike for the test, but the path keeps its own spelling:
  // "a.TXT" with ".txt" stays as it is, "a" becomes "a.txt". The suffix must bring its own dot. An
  // empty suffix changes nothing.
  return pathBytes.endsWith(suffixBytes) ? path : path + suffix;
}

const QString& GetDigitsSizingText() {
  static const QString digits = QStringLiteral("123456789");
  return digits;
}

void EscapePatternChars(String& text, const char* specials) {
  static constexpr const char* kWildcardSpecials = "$()*+,-:=?[\\]^{|}";
  // This is a view into text's own buffer, so text must not be changed before the loop is done;
  // the result is gathered separately and assigned at the end.
  const std::string_view source(text.Cstr(), text.Length());
  std::string escaped;
  escaped.reserve(source.size() * 2);
  for (size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    bool special;
    if (specials != nullptr) {
      // strchr also finds the terminating zero of its list, so a zero character has to be ruled
      // out explicitly.
      special = std::strchr(specials, c) != nullptr && c != '\0';
    } else {
      // '<' and '~' are escaped only as the first character: "~x" becomes "\~x" while "x~y" stays.
      // '*' is escaped anywhere, so "a*b" becomes "a\*b". A list given by the caller replaces this
      // whole rule, including the part about the first character.
      special = std::strchr(kWildcardSpecials, c) != nullptr || (i == 0 && (c == '<' || c == '~'));
    }
    if (special) escaped.push_back('\\');
    escaped.push_back(c);
  }
  text = String(escaped.c_str());
}

void MakeFixedPitchFont(QFont& font) {
  // The hint takes effect when the named family is not installed: Qt then looks for another
  // typewriter-like font.
  font.setStyleHint(QFont::TypeWriter);
  font.setFamily(QStringLiteral("Monaco"));
  font.setFixedPitch(true);
}

void SetWidgetFixedPitchFont(QWidget* widget) {
  QFont font = widget->font();
  MakeFixedPitchFont(font);
  widget->setFont(font);
}

void SetWidgetFontPixelSize(QWidget* widget, int pixels) {
  QFont font = widget->font();
  font.setPixelSize(pixels);
  widget->setFont(font);
}

// ---------------------------------------------------------------- input

bool IsRightMouseButton(const QMouseEvent* event) { return event->button() == Qt::RightButton; }

int32_t ToControlChangeModifiers(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  // The bits add up, so Shift with Alt gives 1 + 8 = 9. Of the mouse buttons only the middle one
  // is passed on. On macOS Qt reports the Command key as ControlModifier, so it sets bit 2 there.
  int32_t bits = 0;
  if (modifiers & Qt::ShiftModifier) bits |= 1;
  if (modifiers & Qt::ControlModifier) bits |= 2;
  if (buttons & Qt::MiddleButton) bits |= 4;
  if (modifiers & Qt::AltModifier) bits |= 8;
  return bits;
}

// ---------------------------------------------------------------- widget-tree values

namespace {

// Each holder's entry in a widget tree's archive; made once, as a tree has hundreds.
const String& TreeValuesField() {
  static const String name("values");
  return name;
}

// A holder's save or restore soon reads its control point's record at the gateway,
// which lies far from the widget. Along a run of siblings the next one's record is fetched
// while this one works, in stages that never wait on memory: the object three ahead, the
// record hint inside the one two ahead, the record named by the next one's hint.
class HolderPrefetch {
 public:
  explicit HolderPrefetch(const QObjectList& siblings) : siblings_(siblings) {
    // Ahead(0) already wants the record of sibling 1 but itself fetches only the hint of sibling
    // 2, so the hint of sibling 1 has to be under way before the loop starts.
    if (siblings_.size() > 1) FetchHint(1);
  }
  void Ahead(qsizetype i) {
    const qsizetype count = siblings_.size();
    // At i = 0 this touches object 3, the hint inside object 2 and the record of object 1. Each
    // stage reads only what an earlier step has requested, so the order of distances three, two,
    // one matters. Near the end of the list the stages drop out one after another.
    if (i + 3 < count) __builtin_prefetch(siblings_[i + 3]);
    if (i + 2 < count) FetchHint(i + 2);
    if (i + 1 < count && hints_[(i + 1) % 3] != nullptr) CallbackRecord::Prefetch(hints_[(i + 1) % 3]->record);
  }

 private:
  void FetchHint(qsizetype i) {
    const auto* subscriber = CastToInterface<IControlPointValueSubscriber>(siblings_[i]);
    const SubscriberRecordHint* hint = subscriber != nullptr ? &subscriber->GetRecordHint() : nullptr;
    if (hint != nullptr) __builtin_prefetch(hint);
    // Three slots are enough as a ring: only the hints for i + 1 and i + 2 are needed at a time. A
    // sibling that is no subscriber stores null, which also overwrites the older hint in that
    // slot.
    hints_[i % 3] = hint;
  }

  const QObjectList& siblings_;
  const SubscriberRecordHint* hints_[3] = {};
};

// The holders of a tree, depth first in child order (a holder's children are not
// visited): `visit` for each, from `object` itself when `withObject`, else from its
// children; the first result other than 0 ends the walk and is returned.
template <class Visit>
int32_t VisitTreeHolders(QObject* object, bool withObject, const Visit& visit) {
  if (withObject) {
    // The walk ends at a holder: its own result is returned and its children are left to it.
    // Objects that are no holders are merely passed through.
    if (auto* holder = CastToInterface<IArchivableControlPointValueHolder>(object)) return visit(*holder);
  }
  const QObjectList& children = object->children();
  HolderPrefetch prefetch(children);
  for (qsizetype i = 0; i < children.size(); ++i) {
    prefetch.Ahead(i);
    const int32_t result = VisitTreeHolders(children[i], true, visit);
    if (result != 0) return result;
  }
  return 0;
}

// The holders' entries of an archive read in place, in the order the walk asks for them.
class FlatEntries {
 public:
  explicit FlatEntries(const FlatMessageView& archive)
      : present_(archive.FindField(TreeValuesField(), kMessageTypeCode, field_)) {}
  // Entry `index`, asked for in rising order: false when there is none.
  bool Entry(int32_t index, FlatMessageView& entry) {
    // The view is read forward only, so an entry that has been passed cannot be fetched again.
    // Callers have to ask with a growing index, as the restore's counter does.
    if (!present_ || index < next_) return false;
    // Skips entries when the counter starts above 0 or jumps. With next_ at 2 and index 4, two
    // entries are read and dropped, then the wanted one is read. The skipped ones go through
    // `entry`, so its content means nothing after a false result.
    while (next_ < index) {
      if (!field_.NextMessage(position_, entry)) return false;
      ++next_;
    }
    if (!field_.NextMessage(position_, entry)) return false;
    ++next_;
    return true;
  }

 private:
  // Must stay declared before present_: members are initialised in this order, and the initialiser
  // of present_ fills field_.
  FlatFieldView field_;
  bool present_;
  uint32_t position_ = 0;
  int32_t next_ = 0;
};

}  // namespace

// Entries carry no name; the n-th entry belongs to the n-th holder of the walk. Save and restore
// therefore need the same tree order and the same includeRoot. A holder added in the middle shifts
// all those behind it to their neighbour's entry.
int32_t SaveWidgetTreeValues(Message& message, uint32_t flags, QObject* root, bool includeRoot) {
  const auto save = [&message, flags](const IArchivableControlPointValueHolder& holder) -> int32_t {
    // A recycled archive kept its holders' messages: each is filled again in place.
    Message* values = message.AppendKeptMessage(TreeValuesField());
    if (values == nullptr) return -1;
    if (holder.SaveToMessage(*values, flags) == 0) return 0;
    // A failed holder leaves no entry.
    (void)message.DeleteFieldItem(TreeValuesField(), message.CountFieldItems(TreeValuesField()) - 1);
    // Ends the walk, so the holders after the failed one are not saved, while the entries of those
    // before it stay in the message.
    return -1;
  };
  if (includeRoot && VisitTreeHolders(root, true, save) != 0) return -1;
  return VisitTreeHolders(root, false, save);
}

int32_t SaveWidgetTreeValuesToFlat(FlatMessageWriter& writer, uint32_t flags, QObject* root, bool includeRoot) {
  // The "values" field is begun at the first holder: a tree without one has none, as a
  // Message gets none.
  bool fieldBegun = false;
  const auto save = [&writer, &fieldBegun, flags](const IArchivableControlPointValueHolder& holder) -> int32_t {
    if (!fieldBegun) {
      writer.BeginField(TreeValuesField(), kMessageTypeCode);
      fieldBegun = true;
    }
    // Nothing is taken back here when a holder fails, unlike in SaveWidgetTreeValues. The walk
    // stops and the function returns before EndField, so after -1 the writer's output is
    // incomplete.
    return holder.SaveToFlat(writer, flags);
  };
  if (includeRoot && VisitTreeHolders(root, true, save) != 0) return -1;
  if (VisitTreeHolders(root, false, save) != 0) return -1;
  if (fieldBegun) writer.EndField();
  // The calls that begin and end the field are not checked one by one; a failure in the writer is
  // picked up here.
  return writer.HasFailed() ? -1 : 0;
}

int32_t RestoreWidgetTreeValues(const Message& message, uint32_t flags, QObject* root, int32_t& counter,
                                bool includeRoot) {
  const AbstractDataArray* entries = message.LookupFieldArray(TreeValuesField(), kMessageTypeCode);
  // Held for the whole walk, where each entry was held while its holder restored: what a
  // holder does may drop or refill the archive, and an array held elsewhere is never
  // emptied or read into in place, so every entry and the walk itself stay as they were.
  // One count change per tree instead of two per holder.
  const Ref<const AbstractDataArray> held(entries);
  // The archive was read in full before the first holder restores: its entries are out
  // of the cache again, and each is reached through three objects.
  const Queue<MessageRef>* run =
      entries != nullptr ? &static_cast<const MessageDataArray*>(entries)->GetItems() : nullptr;
  const auto restore = [entries, run, flags, &counter](IArchivableControlPointValueHolder& holder) -> int32_t {
    // Advances for each holder, with or without an entry. The caller can therefore restore several
    // trees from one archive in turn by passing the same counter on.
    const int32_t index = counter++;
    if (run != nullptr && index >= 0) PrefetchMessagesAhead(*run, uint32_t(index) + 1);
    const void* item = nullptr;
    if (entries == nullptr || index < 0 || uint32_t(index) >= entries->GetNumItems() ||
        entries->GetItemAddress(uint32_t(index), &item) != 0) {
      // A missing entry is not an error. With an archive of three entries and a tree of five
      // holders, the last two keep the values they have.
      return 0;
    }
    // The walk holds the array, so the entry lives on whatever the holder's restore
    // does to the archive.
    if (const Message* values = static_cast<const MessageRef*>(item)->GetItem()) {
      (void)holder.RestoreFromMessage(*values, flags);
    }
    // 0 keeps the walk going whatever the holder reported, so one entry that cannot be restored
    // does not stop the ones after it.
    return 0;
  };
  if (includeRoot) (void)VisitTreeHolders(root, true, restore);
  (void)VisitTreeHolders(root, false, restore);
  return 0;
}

int32_t RestoreWidgetTreeValuesFromFlat(const FlatMessageView& archive, uint32_t flags, QObject* root, int32_t& counter,
                                        bool includeRoot) {
  // The bytes outlive the walk whatever a holder does: they are the caller's.
  FlatEntries entries(archive);
  const auto restore = [&entries, flags, &counter](IArchivableControlPointValueHolder& holder) -> int32_t {
    FlatMessageView entry;
    // The counter moves on before the lookup, so a holder without an entry still uses up its
    // number, just as in RestoreWidgetTreeValues.
    if (entries.Entry(counter++, entry)) (void)holder.RestoreFromFlat(entry, flags);
    return 0;
  };
  if (includeRoot) (void)VisitTreeHolders(root, true, restore);
  (void)VisitTreeHolders(root, false, restore);
  return 0;
}

// ---------------------------------------------------------------- colours

QPalette MakeDarkPalette(const QPalette& base) {
  struct RoleColor {
    QPalette::ColorRole role;
    QColor color;
  };
  const RoleColor roles[] = {
      {QPalette::Window, QColor(22, 22, 22)},
      {QPalette::WindowText, QColor(Qt::white)},
      {QPalette::Base, QColor(32, 32, 32)},
      {QPalette::AlternateBase, QColor(32, 32, 32)},
      {QPalette::Text, QColor(Qt::white)},
      {QPalette::Button, QColor(67, 67, 67)},
      {QPalette::ButtonText, QColor(Qt::white)},
      {QPalette::Highlight, QColor(Qt::cyan).darker(140)},
      {QPalette::HighlightedText, QColor(Qt::black)},
      {QPalette::Light, QColor(79, 79, 79)},
      {QPalette::Midlight, QColor(79, 79, 79)},
      {QPalette::Mid, QColor(59, 59, 59)},
      {QPalette::Dark, QColor(12, 12, 12)},
      {QPalette::Shadow, QColor(12, 12, 12)},
  };
  // Roles that the table does not list keep the brushes of the base palette.
  QPalette palette = base;
  for (const QPalette::ColorGroup group : kColorGroups) {
    for (const RoleColor& entry : roles) {
      QColor color = entry.color;
      // darker(150) divides the brightness by 1.5, so white text becomes grey 170 when disabled.
      // The button's ground is exempt and stays at 67 in all three groups.
      if (group == QPalette::Disabled && entry.role != QPalette::Button) color = color.darker(150);
      palette.setBrush(group, entry.role, QBrush(color, Qt::SolidPattern));
    }
  }
  return palette;
}

namespace {

double RelativeLuminance(const QColor& c) {
  // The sRGB curve is undone before the weights are applied, as they hold for linear light. The
  // weights add up to 1, so black gives 0 and white gives 1.
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double ContrastOf(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  // The order of the two colours does not matter. Equal colours give 1, black and white give 1.05
  // / 0.05 = 21. The 0.05 also keeps the divisor above zero for black.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dimmed text colour `start`, moved toward `toward` in tenths until it reads (4.5:1)
// on `ground`: as dim as it can be while readable.
QColor ReadableToward(const QColor& start, const QColor& toward, const QColor& ground) {
  constexpr double kReadable = 4.5;
  QColor text = start;
  // Each step mixes anew from `start`, so the tenths do not compound, and step 10 is `toward`
  // itself. Grey 170 on grey 67 has about 4.3:1; one step toward white gives about 178 and 4.7:1,
  // and the loop stops. If even `toward` is too weak, it is returned all the same.
  for (int step = 1; step <= 10 && ContrastOf(text, ground) < kReadable; ++step) {
    const double t = step / 10.0;
    text = QColor::fromRgbF(float(start.redF() + (toward.redF() - start.redF()) * t),
                            float(start.greenF() + (toward.greenF() - start.greenF()) * t),
                            float(start.blueF() + (toward.blueF() - start.blueF()) * t));
  }
  return text;
}

}  // namespace

void KeepDisabledTextsReadable(QPalette& palette) {
  const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
      {QPalette::WindowText, QPalette::Window}, {QPalette::Text, QPalette::Base}, {QPalette::ButtonText, QPalette::Button}};
  for (const auto& [textRole, backgroundRole] : pairs) {
    // The active text colour is the limit, so a disabled text can at most become as strong as the
    // enabled one. The contrast is measured on the disabled ground, where the text is painted.
    palette.setColor(QPalette::Disabled, textRole,
                     ReadableToward(palette.color(QPalette::Disabled, textRole), palette.color(QPalette::Active, textRole),
                                    palette.color(QPalette::Disabled, backgroundRole)));
  }
}

void ApplyColorScheme(bool dark) {
  ColorScheme& scheme = Scheme();
  scheme.dark = dark ? 1 : 0;
  // Later calls first go back to the captured palette. Without that, switching to light would have
  // nothing to return to, and switching to dark twice would build on the dark palette.
  if (!scheme.haveLightPalette) {
    scheme.lightPalette = QApplication::palette();
    scheme.haveLightPalette = true;
  } else {
    QApplication::setPalette(scheme.lightPalette);
  }
  if (dark) {
    QPalette palette = MakeDarkPalette(QApplication::palette());
    // Has to follow MakeDarkPalette, whose dimming of the disabled colours is what it corrects.
    KeepDisabledTextsReadable(palette);
    QApplication::setPalette(palette);
  }
  QPalette tips = QToolTip::palette();
  tips.setColor(QPalette::All, QPalette::WindowText, QColor(Qt::black));
  QToolTip::setPalette(tips);
}

void ApplyColorScheme() {
  bool dark = false;
  Message prefs;
  // Stored preferences that cannot be loaded, or that lack the entry, mean the light scheme.
  if (LoadMessageFromRegistry("prefs", prefs) == 0) {
    bool enabled = false;
    if (prefs.ReadBool("dark_enabled", enabled) == 0) dark = enabled;
  }
  ApplyColorScheme(dark);
}

int32_t IsDarkColorSchemeEnabled() { return Scheme().dark; }

QColor AdjustColorForScheme(const QColor& color) { return IsDarkColorSchemeEnabled() ? color.darker(140) : color; }

QColor GetStripColor(int32_t kind, int32_t shade) {
  if (kind < 0 || kind > 7 || shade < 0 || shade > 1) return QColor(Qt::black);
  return ToColor(kStripColors[kind][IsDarkColorSchemeEnabled() ? 1 : 0][shade]);
}

QColor GetLogSeverityColor(int32_t level, bool darkVariant) {
  for (const SeverityColor& entry : kSeverityColors) {
    if (entry.level == level) return ToColor(darkVariant ? entry.dark : entry.light);
  }
  // For a level without an entry the scheme in force decides; darkVariant plays no part.
  return IsDarkColorSchemeEnabled() ? QColor(Qt::black) : QColor(Qt::white);
}

QColor GetMarkedRowColor() { return IsDarkColorSchemeEnabled() ? QColor(155, 120, 155) : QColor(255, 220, 255); }

QColor GetDefaultButtonColor() {
  if (IsDarkColorSchemeEnabled()) return QColor(118, 118, 118);
  return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

QColor GetContrastingTextColor(const QColor& background) {
  // The strongest channel alone decides: (127, 0, 0) gets white text, (128, 0, 0) black.
  const int largest = std::max({background.red(), background.green(), background.blue()});
  return largest < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

// A null colour means that this side is left alone. The rest of the widget's palette is carried
// over from its present one.
void SetWidgetColors(QWidget* widget, const QColor* background, const QColor* foreground) {
  QPalette palette = widget->palette();
  for (const QPalette::ColorGroup group : kColorGroups) {
    if (background != nullptr) {
      palette.setColor(group, QPalette::Window, *background);
      palette.setColor(group, QPalette::Base, *background);
    }
    if (foreground != nullptr) {
      palette.setColor(group, QPalette::Text, *foreground);
      palette.setColor(group, QPalette::WindowText, *foreground);
      palette.setColor(group, QPalette::ButtonText, *foreground);
    }
  }
  // Without this a plain child widget would not paint its Window colour, and the parent's ground
  // would show through.
  if (background != nullptr) widget->setAutoFillBackground(true);
  widget->setPalette(palette);
}

void SetWidgetForegroundColor(QWidget* widget, const QColor& foreground) { SetWidgetColors(widget, nullptr, &foreground); }

void SetWidgetBackgroundColor(QWidget* widget, const QColor& background, bool contrastingText) {
  const QColor text = GetContrastingTextColor(background);
  SetWidgetColors(widget, &background, contrastingText ? &text : nullptr);
}

void ClearWidgetColors(QWidget* widget) {
  // An empty palette removes the widget's own colours, so it follows its parent and the
  // application again, including later scheme changes.
  widget->setPalette(QPalette());
  widget->setAutoFillBackground(false);
}

void MakeWidgetBackgroundSolid(QWidget* widget) {
  // Only a patterned ground is replaced. Setting the inherited colour itself would pin the
  // widget to its parent's ground of the moment, in one group only: a chooser made on the
  // frame page's black and then given a light slot kept black rows behind black text in
  // its popup whenever the popup was the active window.
  QPalette palette = widget->palette();
  bool changed = false;
  for (const QPalette::ColorGroup group : kColorGroups) {
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window}) {
      if (palette.brush(group, role).style() == Qt::SolidPattern) continue;
      palette.setBrush(group, role, QBrush(palette.color(group, role), Qt::SolidPattern));
      changed = true;
    }
  }
  if (changed) widget->setPalette(palette);
}

QColor GetWidgetBackgroundColor(const QWidget* widget) { return widget->palette().color(QPalette::Window); }

QColor GetWidgetTextColor(const QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

void SetButtonColors(QWidget* widget, const QColor& button, const QColor* text) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::All, QPalette::Button, button);
  const QColor disabledButton = QApplication::palette().color(QPalette::Disabled, QPalette::Button);
  // Must come after the line that sets all groups, which would otherwise overwrite the disabled
  // ground with `button`.
  palette.setColor(QPalette::Disabled, QPalette::Button, disabledButton);
  // Blue counts half, because it adds little to how bright a colour looks. Pure blue gives 127:
  // below 160, so white text in the light scheme, but above 60, so black text in the dark one.
  const int brightness = std::max({button.red(), button.green(), button.blue() / 2});
  const int threshold = IsDarkColorSchemeEnabled() ? 60 : 160;
  const QColor automatic = brightness < threshold ? QColor(Qt::white) : QColor(Qt::black);
  const QColor enabledText = text != nullptr ? *text : automatic;
  palette.setColor(QPalette::Active, QPalette::ButtonText, enabledText);
  palette.setColor(QPalette::Inactive, QPalette::ButtonText, enabledText);
  // The disabled text is painted on the scheme's disabled button, not on `button`: it is
  // made readable there (in the dark scheme black half-way to grey stood at 1.3:1 on it).
  const QColor far = ContrastOf(QColor(Qt::white), disabledButton) >= ContrastOf(QColor(Qt::black), disabledButton)
                         ? QColor(Qt::white)
                         : QColor(Qt::black);
  // A text colour given by the caller is used unchanged, even when disabled. An automatic one is
  // first mixed half-way with light grey, so black becomes grey 96, and then moved toward white or
  // black, whichever stands out more on the disabled button.
  palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                   text != nullptr ? *text
                                   : ReadableToward(BlendColors(automatic, QColor(Qt::lightGray), 0.5f), far,
                                                    disabledButton));
  widget->setPalette(palette);
}

QColor BlendColors(const QColor& first, const QColor& second, float fraction) {
  // Fraction 0 gives the first colour and 1 the second; 0.25 between 0 and 100 gives 25. Results
  // are cut to whole numbers, not rounded, and the alpha of both inputs is dropped in favour of
  // 255.
  const auto mix = [fraction](int a, int b) { return int(fraction * float(b) + (1.0f - fraction) * float(a)); };
  return QColor(mix(first.red(), second.red()), mix(first.green(), second.green()), mix(first.blue(), second.blue()), 255);
}

void SetSelectionColorsForItem(const QModelIndex& index, const QModelIndex& current, QPalette& palette) {
  const QVariant background = index.data(Qt::BackgroundRole);
  QColor color;
  // The item's own ground is looked for as a brush first, then as a colour; an item without one
  // counts as standing on the application's base colour.
  if (background.canConvert<QBrush>() && background.value<QBrush>().style() != Qt::NoBrush) {
    color = background.value<QBrush>().color();
  } else if (background.canConvert<QColor>() && background.value<QColor>().isValid()) {
    color = background.value<QColor>();
  } else {
    color = QApplication::palette().color(QPalette::Active, QPalette::Base);
  }
  // Taking a fifth off red tints the selection, so that it differs from the ground even when the
  // next step leaves the brightness alone: white becomes (204, 255, 255).
  color.setRed(color.red() * 4 / 5);
  const bool dark = IsDarkColorSchemeEnabled() != 0;
  // Factors below 100 make darker() lighten instead. In the light scheme the current item keeps
  // the tinted colour and other selected ones get darker, about (170, 212, 212) on white. In the
  // dark scheme both get lighter, the current one doubling its brightness and the others more than
  // tripling it.
  const int factor = index == current ? (dark ? 50 : 100) : (dark ? 30 : 120);
  color = color.darker(factor);
  // Black stays black under any factor, so the selection would not be visible on a black ground.
  // The text colour is chosen afterwards, from the final colour.
  if (color == QColor(Qt::black)) color = QColor(Qt::darkGray);
  palette.setColor(QPalette::All, QPalette::Highlight, color);
  palette.setColor(QPalette::All, QPalette::HighlightedText, GetContrastingTextColor(color));
}

}  // namespace msgkit
