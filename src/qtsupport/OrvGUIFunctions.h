// OrvGUIFunctions.h — the GUI helpers every window shares: placement, geometry, layouts, menus, texts and colours.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/FlatMessageView.h"
#include "msgkit/message/FlatMessageWriter.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#endif

#include <QAction>
#include <QColor>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMenu>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QMimeData;
class QModelIndex;
class QMouseEvent;
class QVBoxLayout;
class QWidget;

namespace msgkit {

class OrvPopupMenu;

// Everything here runs on the GUI thread.

// --- Windows, geometry and layouts ---

/// Shows a hidden window, raises it, un-minimises it and fits its frame into its screen's
/// available area (a window off every screen is centred on it). Returns 0.
int32_t ShowAndRaiseWindow(QWidget* window);
/// Stores "geometry" (frame left/top, client width/height as a rect) and, on a desktop of
/// several separate screens, "screen". -1 when a field cannot be stored.
[[nodiscard]] int32_t SaveGeometryToMessage(const QWidget* window, Message& message);
/// Places (and with `restoreSize` sizes) the window from "geometry", rounding halves away
/// from zero and honouring the window's size limits; a rectangle on no screen is centred
/// on the primary one, and one whose top is above its screen's free area comes down into
/// it. With `readDesktop` an int32 "desktop" is read into it. -1 (nothing changed)
/// without "geometry".
int32_t RestoreGeometryFromMessage(QWidget* window, const Message& message, int32_t* readDesktop,
                                   bool restoreSize);
/// Moves a window's frame to `frameTopLeft`; a top-level window not yet framed by the window
/// manager goes back there once it is, should its frame come up off that corner.
void MoveFrameTo(QWidget* window, const QPoint& frameTopLeft);
/// `frame` (a window's frame) moved down so that its top, the title bar, lies inside the
/// available area of the screen it overlaps most. Unchanged when it overlaps no screen's
/// area or its top is already inside.
[[nodiscard]] QRect KeepTitleBarOnScreen(const QRect& frame);
/// Sizes `popup` to its size hint and centres it on `anchor` (global coordinates).
void CenterPopupOnWidget(const QWidget* anchor, QWidget* popup);
void CenterWidgetOnWidget(const QWidget* anchor, QWidget* widget, const QSize& size);

/// Box layouts on `widget`: margin ≥ 0 sets it, with the spacing defaulting to it; a
/// negative margin keeps the style's margin and sets only a non-negative spacing; both
/// negative give 0 and 0.
QVBoxLayout* NewVBoxLayout(QWidget* widget, int margin, int spacing);
QHBoxLayout* NewHBoxLayout(QWidget* widget, int margin, int spacing);
/// A grid layout whose margin is always `margin`; spacing defaults to the margin.
QGridLayout* NewGridLayout(QWidget* widget, int margin, int spacing);
QFrame* NewSunkenPanelFrame(QWidget* parent);
QFrame* MakeSunkenPanel(QFrame* frame);
/// Called by every dialog after its own painting; a hook that does nothing.
void AfterDialogPaintHook(QWidget* widget);
/// Starts a copy-only drag of `mimeData` (owned by the drag from then on). -1 without data.
int32_t StartDrag(QWidget* source, QMimeData* mimeData);

// --- Messages and severities ---

/// Logs `text` at `severity` and shows it in a self-deleting, non-modal message box.
void LogAndShowMessageBox(QWidget* parent, const QString& title, const QString& text, int32_t severity);
/// "None" .. "Trace" (translated) for levels 0-6, else "???".
[[nodiscard]] QString GetSeverityName(int32_t level);
/// The level of the first severity name the text contains, ignoring case; 0 without one.
[[nodiscard]] int32_t ParseSeverityName(const QString& text);
[[nodiscard]] QString GetYesNoText(bool value);
/// True when the trimmed text is 1, Y, YES, T, TRUE or ON (any case) or a non-zero whole number.
[[nodiscard]] bool ParseBooleanText(const QString& text);

// --- Menus ---

/// The action's integer data, or -1 when it holds none.
[[nodiscard]] int GetActionDataInt(const QAction* action);
/// An action with `id` as data, inserted before the action at `insertIndex` (appended for
/// a negative or too large index).
QAction* AddMenuAction(QMenu* menu, const QString& text, const QKeySequence& shortcut, int id,
                       int insertIndex = -1, bool checkable = false);
/// The same, its triggered(bool) connected to `receiver`'s `slot`.
template <class Receiver, class Slot>
QAction* AddMenuAction(QMenu* menu, const QString& text, Receiver* receiver, Slot slot,
                       const QKeySequence& shortcut, int id, int insertIndex = -1, bool checkable = false) {
  QAction* action = AddMenuAction(menu, text, shortcut, id, insertIndex, checkable);
  QObject::connect(action, &QAction::triggered, receiver, slot);
  return action;
}
/// These change the last action (searching backwards) whose data is `id`; none: nothing.
void SetMenuActionEnabled(QMenu* menu, int id, bool enabled);
void SetMenuActionChecked(QMenu* menu, int id, bool checked);
void SetMenuActionText(QMenu* menu, int id, const QString& text);
/// Enables or disables every action from `firstIndex` on.
void SetMenuActionsEnabled(QMenu* menu, int firstIndex, bool enabled);

/// Connects one menu of a number range to its receiver.
using PopupMenuConnector = std::function<void(OrvPopupMenu*)>;
/// A menu of the numbers for indexes first .. end-1 (value = values[i] when given, else
/// i; label value + labelOffset, id value + idOffset, the item of `currentId` checked),
/// nested into sub-menus "a-b" so that no menu holds more than `maxItems` entries. Each
/// menu is handed to `connectMenu` (may be empty). Kept after its answer.
OrvPopupMenu* NewNumberRangeMenu(QWidget* parent, int32_t first, int32_t end, int32_t currentId,
                                 int32_t idOffset, int32_t labelOffset, int32_t maxItems,
                                 const Queue<int32_t>* values, const PopupMenuConnector& connectMenu);

// --- Text and fonts ---

/// Symbol texts (0 arrow right .. 11 ellipsis): 1-8 always ASCII, 0, 9-11 the Unicode
/// character when the font has it, else ASCII; above 11 empty.
[[nodiscard]] QString GetSymbolText(int32_t index, const QFontMetrics& fontMetrics);
/// The text's width, from a process-wide cache of 5000 entries keyed by text and font
/// height (the 100 least recently used leave when it fills).
[[nodiscard]] int32_t GetCachedTextWidth(const QFontMetrics& fontMetrics, const QString& text);
/// Entries now in the width cache, and the measurements made so far (for tests).
[[nodiscard]] uint32_t GetCachedTextWidthCount();
[[nodiscard]] uint64_t GetTextWidthMeasurementCount();
void ClearCachedTextWidths();
/// Every "&" doubled, so the text shows literally in menu and button labels.
[[nodiscard]] QString EscapeAmpersands(const QString& text);
[[nodiscard]] QString EscapeAmpersands(const char* utf8Text);
/// `path` with `suffix` appended unless it already ends with it, in any case.
[[nodiscard]] QString EnsureFileSuffix(const QString& path, const QString& suffix);
/// "123456789", for sizing labels that show numbers.
[[nodiscard]] const QString& GetDigitsSizingText();
/// Puts a backslash before each special character of the wildcard syntax (or each one
/// that occurs in `specials` when given); '<' and '~' only count as the first character.
void EscapePatternChars(String& text, const char* specials = nullptr);
void MakeFixedPitchFont(QFont& font);
void SetWidgetFixedPitchFont(QWidget* widget);
void SetWidgetFontPixelSize(QWidget* widget, int pixels);

// --- Input ---

[[nodiscard]] bool IsRightMouseButton(const QMouseEvent* event);
/// Bits 1 Shift, 2 Ctrl, 4 middle button, 8 Alt; other modifiers are dropped.
[[nodiscard]] int32_t ToControlChangeModifiers(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

// --- Value holders in a widget tree ---

/// Appends one "values" message per value holder of the tree, depth first in child order
/// (a holder's children are not visited); with `includeRoot` the root first. -1 at the
/// first holder that fails.
[[nodiscard]] int32_t SaveWidgetTreeValues(Message& message, uint32_t flags, QObject* root, bool includeRoot);
/// The same entries written into the open message of `writer`, each holder's by its
/// SaveToFlat: the bytes SaveWidgetTreeValues's message would flatten to. 0, or -1.
[[nodiscard]] int32_t SaveWidgetTreeValuesToFlat(FlatMessageWriter& writer, uint32_t flags, QObject* root,
                                                 bool includeRoot);
/// The same walk: each holder takes "values" entry `counter` (which advances for every
/// holder, present entry or not). Returns 0.
int32_t RestoreWidgetTreeValues(const Message& message, uint32_t flags, QObject* root, int32_t& counter,
                                bool includeRoot);
/// The same walk over an archive's bytes read in place, each holder by RestoreFromFlat.
int32_t RestoreWidgetTreeValuesFromFlat(const FlatMessageView& archive, uint32_t flags, QObject* root, int32_t& counter,
                                        bool includeRoot);

// --- Colours ---

/// Reads "prefs"/"dark_enabled" and installs the light (the palette of the first call)
/// or dark application palette; tool tips get black text in both.
void ApplyColorScheme();
/// Installs the dark scheme or the saved light one without reading the settings.
void ApplyColorScheme(bool dark);
[[nodiscard]] int32_t IsDarkColorSchemeEnabled();
/// The dark palette's roles, all colour groups (disabled ones darkened by 150 but Button).
[[nodiscard]] QPalette MakeDarkPalette(const QPalette& base);
/// Disabled window, base and button texts stay dimmer than enabled ones but readable
/// (4.5:1) on what they are painted on: each moves toward its enabled colour until it is.
void KeepDisabledTextsReadable(QPalette& palette);
/// The colour itself, or darker by factor 140 in the dark scheme.
[[nodiscard]] QColor AdjustColorForScheme(const QColor& color);
/// Strip colours of kinds 0-7, shade 0 or 1; black out of range.
[[nodiscard]] QColor GetStripColor(int32_t kind, int32_t shade);
[[nodiscard]] QColor GetLogSeverityColor(int32_t level, bool darkVariant);
[[nodiscard]] QColor GetMarkedRowColor();
[[nodiscard]] QColor GetDefaultButtonColor();
/// White on colours whose largest component is under 128, else black.
[[nodiscard]] QColor GetContrastingTextColor(const QColor& background);
/// Null colours are left alone. A background fills Window and Base (auto-fill on), a
/// foreground Text, WindowText and ButtonText, in every colour group.
void SetWidgetColors(QWidget* widget, const QColor* background, const QColor* foreground = nullptr);
void SetWidgetForegroundColor(QWidget* widget, const QColor& foreground);
void SetWidgetBackgroundColor(QWidget* widget, const QColor& background, bool contrastingText);
void ClearWidgetColors(QWidget* widget);
void MakeWidgetBackgroundSolid(QWidget* widget);
[[nodiscard]] QColor GetWidgetBackgroundColor(const QWidget* widget);
[[nodiscard]] QColor GetWidgetTextColor(const QWidget* widget);
/// Button colour in every group (disabled: the application's); the text colour given, or
/// white/black by brightness max(r, g, b/2) against 160 (60 in the dark scheme).
void SetButtonColors(QWidget* widget, const QColor& button, const QColor* text = nullptr);
/// Per channel fraction × second + (1 − fraction) × first, truncated; alpha 255.
[[nodiscard]] QColor BlendColors(const QColor& first, const QColor& second, float fraction);
/// Highlight and HighlightedText of `palette` for painting the item at `index`.
void SetSelectionColorsForItem(const QModelIndex& index, const QModelIndex& current, QPalette& palette);

}  // namespace msgkit
