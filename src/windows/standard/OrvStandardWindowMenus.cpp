// OrvStandardWindowMenus.cpp — the standard menus (filled when first shown), menu helpers and the
// Windows menu's type entries.
#include "windows/standard/OrvStandardWindow.h"

#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/WindowTypes.h"
#include "windows/standard/DeferredMenuEntries.h"
#include "windows/standard/OrvEditCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcutEvent>
#include <QStringView>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <utility>

namespace msgkit {

namespace {

// Parsing a shortcut text is a large part of building a window's menus, and every window
// builds the same ones: parse each translated text once.
QKeySequence ParsedKeySequence(const QString& text) {
  // The table is one for the whole process and has no lock, so calls must stay on one thread. The
  // key is the translated text, so two entries whose translations agree share one parsed sequence.
  static QHash<QString, QKeySequence> parsed;
  auto found = parsed.constFind(text);
  if (found != parsed.constEnd()) return found.value();
  const QKeySequence sequence(text);
  // A text that parses to an empty sequence is stored too, so it is not parsed again either.
  parsed.insert(text, sequence);
  return sequence;
}

// The shortcuts an entry answers to for `primary`, the first one shown. A menu shows a
// shortcut on the minus key as "Ctrl+-", which reads as a stray sign, and its shifted form
// as "Ctrl+_", a key no keyboard is labelled with: the entry's text names the key instead.
// The shifted form also answers to Shift with the minus key, as X reports that press.
QList<QKeySequence> EntryShortcuts(QAction* action, const QKeySequence& primary) {
  // An entry without a shortcut gets an empty list and keeps its text unchanged.
  if (primary.isEmpty()) return {};
  // Only a single key press is examined below. A sequence of several presses goes back as it came,
  // since the rewritten text could name just one of them.
  if (primary.count() != 1) return {primary};
  const QKeyCombination combination = primary[0];
  const Qt::Key key = combination.key();
  if (key != Qt::Key_Minus && key != Qt::Key_Underscore) return {primary};
  Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
  // For Ctrl+- the list stays at this one sequence. For Ctrl+_ it ends as Ctrl+Shift+- followed by
  // Ctrl+_, with the Shift form in front because the first is the one shown.
  QList<QKeySequence> shortcuts{primary};
  if (key == Qt::Key_Underscore) {
    // Shift is added to the modifiers themselves, not just to the extra sequence, so the label
    // built below names it as well.
    modifiers |= Qt::ShiftModifier;
    shortcuts.prepend(QKeySequence(QKeyCombination(modifiers, Qt::Key_Minus)));
  }
  // Qt has no call for the modifiers' names alone, so a sequence with the letter A is turned into
  // text and the letter cut off again: Ctrl+Shift+A becomes "Ctrl+Shift+", and with the key's name
  // "Ctrl+Shift+Minus".
  const QString prefix = QKeySequence(QKeyCombination(modifiers, Qt::Key_A)).toString(QKeySequence::NativeText);
  QString text = action->text();
  // Text already behind a tab is dropped first, so the label replaces an older one and does not
  // pile up behind it.
  const qsizetype tab = text.indexOf(u'\t');
  if (tab >= 0) text.truncate(tab);
  // QMenu shows what follows a tab in the shortcut column in place of the action's own shortcut.
  // This changes the action's text, which is why lookups by text must cut at the tab.
  action->setText(text + u'\t' + prefix.chopped(1) +
                  QCoreApplication::translate("OrvStandardWindow", "Minus", "the minus key"));
  return shortcuts;
}

// True when an entry's text, without its ampersands, a trailing ellipsis and a shortcut
// shown after a tab, is `text`. Compared in place: the window looks entries up by text
// while it is built.
bool IsEntryText(const QString& entry, const QString& text, const QString& dots) {
  QStringView shown(entry);
  // The tab goes first: the ellipsis stands before it, so endsWith would miss the ellipsis while a
  // shortcut label still follows.
  const qsizetype tab = shown.indexOf(u'\t');
  if (tab >= 0) shown.truncate(tab);
  if (!dots.isEmpty() && shown.endsWith(dots)) shown.chop(dots.size());
  // `next` counts the characters of `text` matched so far. For the entry "&Quit" and the text
  // "Quit" the ampersand is skipped and four letters match, so `next` ends at 4, the text's size.
  qsizetype next = 0;
  for (const QChar c : shown) {
    // Every ampersand in the entry is skipped, so `text` has to be given without any; one that
    // contains an ampersand matches nothing.
    if (c == u'&') continue;
    if (next == text.size() || text[next] != c) return false;
    next++;
  }
  // An entry that is just the beginning of `text` fails here: "Save" against "Save Layout" stops
  // with `next` at 4 of 11.
  return next == text.size();
}

// Runs `firstUse` once, before the menu bar handles the first event that could open a menu:
// a press or click on it, a key while it has the keyboard, or a menu's mnemonic. A child of
// the menu bar; it removes itself after that event.
class MenuBarFirstUse final : public QObject {
 public:
  MenuBarFirstUse(QMenuBar* bar, std::function<void()> firstUse) : QObject(bar), firstUse_(std::move(firstUse)) {
    bar->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
        // The filter comes off before firstUse_ runs, so events that reach the bar while the menus
        // are being made cannot start it a second time.
        watched->removeEventFilter(this);
        firstUse_();
        // Deletion waits for the event loop, because this object's own eventFilter is still
        // running.
        deleteLater();
        // False passes the event on, so the bar handles this same press or key with its menus
        // already made.
        return false;
      case QEvent::Shortcut: {
        // Giving the entries their menus makes the bar take its mnemonics anew, so this
        // one no longer matches any: open its menu here.
        watched->removeEventFilter(this);
        firstUse_();
        deleteLater();
        auto* bar = static_cast<QMenuBar*>(watched);
        const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
        for (QAction* entry : bar->actions()) {
          // The mnemonic is worked out from the entry's text, as Alt+N for "&Network". Disabled
          // entries, and those still without a menu, are passed over.
          if (entry->isEnabled() && entry->menu() != nullptr && QKeySequence::mnemonic(entry->text()) == key) {
            bar->setActiveAction(entry);
            // True ends the event here: its menu has been activated, and the bar must not handle
            // the shortcut as well.
            return true;
          }
        }
        return false;
      }
      default:
        return false;
    }
  }

 private:
  std::function<void()> firstUse_;
};

}  // namespace

// Gives the shortcut for the k-th type entry of the Windows menu, counted from zero. Entries from
// kNumNumberedWindowEntries on all get the same translated shortcut, on the minus key.
QKeySequence GetWindowEntryShortcut(uint32_t k) {
  if (k >= kNumNumberedWindowEntries) {
    return ParsedKeySequence(QCoreApplication::translate("OrvStandardWindow", "Ctrl+Alt+-", "Windows|Misc"));
  }
  static const int kRowModifiers[] = {Qt::CTRL, Qt::ALT, Qt::CTRL | Qt::ALT};
  // Each row of ten runs 1 to 9 and then 0, like the number keys. So k = 0 gives Ctrl+1, k = 9
  // gives Ctrl+0, k = 10 gives Alt+1 and k = 25 gives Ctrl+Alt+6, as long as k is below the limit
  // above.
  const int digit = static_cast<int>(((k % 10) + 1) % 10);
  // The row is held at 2, the last index of the table, so a larger k cannot read past its end.
  return QKeySequence(kRowModifiers[std::min<uint32_t>(k / 10, 2)] | (Qt::Key_0 + digit));
}

// Finds an entry by its plain text, without ampersand, ellipsis or shortcut, and returns null when
// none matches; the first match wins. `menu` must not be null, because a menu that is not held is
// asked for its actions directly.
QAction* OrvStandardWindow::FindMenuAction(QMenu* menu, const QString& text) const {
  // A held menu is searched through its entry list, so a lookup does not depend on the QMenu
  // having been filled.
  if (const DeferredMenuEntries* held = HeldEntries(menu)) return FindHeldAction(held, text);
  const QString dots = Ellipsis();
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && IsEntryText(action->text(), text, dots)) return action;
  }
  return nullptr;
}

QAction* OrvStandardWindow::FindHeldAction(const DeferredMenuEntries* menu, const QString& text) const {
  const QString dots = Ellipsis();
  for (QAction* action : menu->Entries()) {
    if (!action->isSeparator() && IsEntryText(action->text(), text, dots)) return action;
  }
  return nullptr;
}

DeferredMenuEntries* OrvStandardWindow::HeldEntries(const QMenu* menu) const {
  // Null is answered before the loop, so it is never compared with what GetMenu returns.
  if (menu == nullptr) return nullptr;
  for (DeferredMenuEntries* held : heldMenuEntries_) {
    if (held->GetMenu() == menu) return held;
  }
  return nullptr;
}

// Fill runs before the pointer is read, so the caller gets the menu with its entries in place.
QMenu* OrvStandardWindow::FilledMenu(DeferredMenuEntries* menu) {
  menu->Fill();
  return menu->GetMenu();
}

// Hides QMainWindow::menuBar, which is not virtual. Asking the window for its bar goes through
// every held menu first, so outside callers don't meet titles without menus. Code in this class
// that must leave the menus unmade calls QMainWindow::menuBar() by its full name.
QMenuBar* OrvStandardWindow::menuBar() const {
  for (DeferredMenuEntries* held : heldMenuEntries_) (void)held->Menu();
  return QMainWindow::menuBar();
}

// Adds a ready-made menu to the bar, just before the Windows menu, and returns its bar entry.
// windowsMenu_ is used without a test, so BuildMenus must have run. Qt's insertMenu does not take
// ownership of the menu.
QAction* OrvStandardWindow::InsertMenu(const QString& title, QMenu* menu) {
  menu->setTitle(title);
  HookMenuActivity(menu);
  return QMainWindow::menuBar()->insertMenu(windowsMenu_->GetBarEntry(), menu);
}

// Call this once for each menu: Qt keeps a second identical connection as well, and both slots
// would then run twice for every showing.
void OrvStandardWindow::HookMenuActivity(QMenu* menu) {
  connect(menu, &QMenu::aboutToShow, this, &OrvStandardWindow::AboutToShowMenu);
  connect(menu, &QMenu::aboutToHide, this, &OrvStandardWindow::AboutToHideMenu);
}

// Both building the entries and matching them take the ellipsis from here. It depends on the
// window's font metrics, so the two agree only while these give the same symbol.
QString OrvStandardWindow::Ellipsis() const { return GetSymbolText(11, fontMetrics()); }

// Puts a bare title on the bar at once and leaves the QMenu for later; `made`, if given, receives
// that QMenu. Titles appear in the order of the calls.
DeferredMenuEntries* OrvStandardWindow::AddMenu(const QString& title, std::function<void(QMenu*)> made) {
  QMenuBar* bar = QMainWindow::menuBar();
  // One filter serves all the menus: its callback goes through the list when the event comes, so
  // menus added after this one are covered too. It is installed for the first menu only and
  // removes itself, so add menus before the bar is first used.
  if (heldMenuEntries_.isEmpty()) {
    // The menu bar makes the menus before it handles the first press, click or mnemonic
    // that could open one.
    new MenuBarFirstUse(bar, [this] { (void)menuBar(); });  // a child of the menu bar
  }
  auto* menu = new DeferredMenuEntries(bar->addAction(title), this, [this, made = std::move(made)](QMenu* menu) {
    // The activity slots are connected before `made` runs. Qt calls slots in the order of
    // connection, so AboutToShowMenu comes ahead of anything `made` connects to aboutToShow.
    HookMenuActivity(menu);
    if (made) made(menu);
  });
  heldMenuEntries_.append(menu);
  return menu;
}

// Creates an entry in a held menu, with the held entries as its parent, so it can exist and be
// looked up before there is a QMenu.
QAction* OrvStandardWindow::AddAction(DeferredMenuEntries* menu, const QString& text, const QKeySequence& shortcut,
                                      bool checkable) {
  auto* action = new QAction(text, menu);
  // Window type entries carry their type code in this field; these entries carry -1.
  action->setData(-1);
  action->setCheckable(checkable);
  // EntryShortcuts may rewrite the action's text, so the action must already have its final text
  // at this point.
  menu->Append(action, EntryShortcuts(action, shortcut));
  return action;
}

void OrvStandardWindow::BuildMenus() {
  const QString dots = Ellipsis();
  // The second argument only tells translators which entry a shortcut belongs to, so equal key
  // texts can be translated differently for different entries.
  auto key = [](const char* text, const char* context) { return ParsedKeySequence(tr(text, context)); };
  auto privileged = [this](QAction* action, int32_t privilege) {
    (void)privilegedActions_.AppendItem(PrivilegedAction{action, privilege});
    // The action comes back so that calls can be nested, as in privileged(on(AddAction(...),
    // slot), number).
    return action;
  };
  auto separate = [](DeferredMenuEntries* menu) { (void)menu->AppendSeparator(); };
  auto on = [this](QAction* action, void (OrvStandardWindow::*slot)()) {
    connect(action, &QAction::triggered, this, slot);
    return action;
  };

  networkMenu_ = AddMenu(tr("&Network"));
  selectServerMenu_ = new QMenu(tr("&Select Server"), this);
  networkMenu_->Append(selectServerMenu_->menuAction());
  // The order of these two connections matters: the list is filled on each showing, and only then
  // are the checkmarks set on its entries.
  connect(selectServerMenu_, &QMenu::aboutToShow, this, &OrvStandardWindow::FillServersMenu);
  connect(selectServerMenu_, &QMenu::aboutToShow, this, &OrvStandardWindow::UpdateServersMenuCheckboxes);
  disconnectAction_ = on(AddAction(networkMenu_, tr("Disconnect")), &OrvStandardWindow::UserDisconnectFromServers);
  disconnectAllAction_ = on(AddAction(networkMenu_, tr("Disconnect All")), &OrvStandardWindow::ReconnectAll);
  separate(networkMenu_);
  useUdpMeteringAction_ = AddAction(networkMenu_, tr("Use UDP Metering"), QKeySequence(), true);
  // setChecked emits toggled but not triggered, so setting the starting state does not run the
  // slot. The same holds for the other entries checked in this method.
  useUdpMeteringAction_->setChecked(true);
  on(useUdpMeteringAction_, &OrvStandardWindow::ToggleUDPBroadcastEnabled);
  separate(networkMenu_);
  on(AddAction(networkMenu_, tr("&About") + dots), &OrvStandardWindow::About);
  separate(networkMenu_);
  on(AddAction(networkMenu_, tr("&Quit"), key("Ctrl+Q", "Network|Quit")), &OrvStandardWindow::QuitAll);

  projectsMenu_ = AddMenu(tr("&Projects"));
  privileged(AddAction(projectsMenu_, tr("Clear Project")), 1);
  privileged(AddAction(projectsMenu_, tr("Open Default Project") + dots), 1);
  privileged(AddAction(projectsMenu_, tr("&Open Project") + dots, key("Ctrl+O", "Projects|Open")), 1);
  privileged(AddAction(projectsMenu_, tr("&Merge Project") + dots), 1);
  separate(projectsMenu_);
  AddAction(projectsMenu_, tr("&Backup Project"), key("Ctrl+B", "Projects|Backup"));
  saveProjectAction_ = AddAction(projectsMenu_, tr("&Save Project"), key("Ctrl+S", "Projects|Save"));
  AddAction(projectsMenu_, tr("S&ave Project As") + dots, key("Ctrl+Shift+S", "Projects|SaveAs"));
  saveProjectAsDefaultAction_ = AddAction(projectsMenu_, tr("Save Project As &Default"));
  separate(projectsMenu_);
  privileged(AddAction(projectsMenu_, tr("Open Project From Flash")), 1);
  privileged(AddAction(projectsMenu_, tr("Save Project To Flash")), 3);
  separate(projectsMenu_);
  // Setting the title is its own privilege, not that of saving to flash.
  privileged(AddAction(projectsMenu_, tr("Set Project Title") + dots), 4);
  AddAction(projectsMenu_, tr("Generate Project Report") + dots);
  separate(projectsMenu_);
  AddAction(projectsMenu_, tr("Save CPX Troubleshooting Info"));

  editMenu_ = AddMenu(tr("&Edit"));
  undoAction_ = AddAction(editMenu_, tr("Undo"), key("Ctrl+Z", "Edit|Undo"));
  redoAction_ = AddAction(editMenu_, tr("Redo"), key("Ctrl+Y", "Edit|Redo"));
  separate(editMenu_);
  clearUndoAction_ = AddAction(editMenu_, tr("Clear Undo History"));
  separate(editMenu_);
  AddAction(editMenu_, tr("New"), key("Ctrl+N", "Edit|New"));
  AddAction(editMenu_, tr("Duplicate"), key("Ctrl+D", "Edit|Duplicate"));
  separate(editMenu_);
  AddAction(editMenu_, tr("Delete"), key("Ctrl+Delete", "Edit|Delete"));
  separate(editMenu_);
  AddAction(editMenu_, tr("Cut"), key("Ctrl+X", "Edit|Cut"));
  AddAction(editMenu_, tr("Copy"), key("Ctrl+C", "Edit|Copy"));
  AddAction(editMenu_, tr("Paste"), key("Ctrl+V", "Edit|Paste"));
  separate(editMenu_);
  AddAction(editMenu_, tr("Select All"), key("Ctrl+A", "Edit|SelectAll"));
  AddAction(editMenu_, tr("Select") + dots, key("Ctrl+F", "Edit|Select"));
  separate(editMenu_);
  AddAction(editMenu_, tr("Lock"), key("Ctrl+Shift+.", "Edit|Lock"));
  AddAction(editMenu_, tr("Unlock"), key("Ctrl+Shift+,", "Edit|Unlock"));
  separate(editMenu_);
  // Built from key codes and not through `key`, so this shortcut is the same in every translation,
  // unlike its neighbours.
  AddAction(editMenu_, tr("Enable"), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  AddAction(editMenu_, tr("Disable"), key("Ctrl+.", "Edit|Disable"));
  separate(editMenu_);
  AddAction(editMenu_, tr("Individualize Subcues"), key("Ctrl+Shift+I", "Edit|Uniquify"));
  AddAction(editMenu_, tr("Share Subcues"), key("Ctrl+Shift+O", "Edit|Shareify"));
  separate(editMenu_);
  AddAction(editMenu_, tr("Batch Modify Control Point Entries") + dots, key("Ctrl+Shift+C", "Edit|FilterCPs"));
  // Created after the last Edit entry is added, so the list handed over already holds all of them.
  // New Edit entries belong above this line.
  editCommands_ = new OrvEditCommands(this, editMenu_->Entries());

  mixerMenu_ = AddMenu(tr("&Mixer"));
  pauseFadesAction_ = on(AddAction(mixerMenu_, tr("Pause Fades"), key("Ctrl+P", "Mixer|PauseFades")),
                         &OrvStandardWindow::PauseFades);
  resumeFadesAction_ = on(AddAction(mixerMenu_, tr("Resume Fades"), key("Ctrl+Shift+P", "Mixer|ResumeFades")),
                          &OrvStandardWindow::ResumeFades);
  // Finishing and cancelling fades are recorded under the same privilege number, while pausing and
  // resuming are kept as members and not recorded here.
  privileged(on(AddAction(mixerMenu_, tr("Finish Fades"), key("Ctrl+;", "Mixer|FinishFades")),
                &OrvStandardWindow::FinishFades),
             5);
  privileged(on(AddAction(mixerMenu_, tr("Cancel Fades"), key("Ctrl+/", "Mixer|CancelFades")),
                &OrvStandardWindow::CancelFades),
             5);
  separate(mixerMenu_);
  privileged(on(AddAction(mixerMenu_, tr("Cancel Trajectories"), key("Ctrl+\\", "Mixer|CancelTrajectories")),
                &OrvStandardWindow::CancelTrajectories),
             6);
  privileged(on(AddAction(mixerMenu_, tr("Stop All Cue List Players"), key("Ctrl+Shift+/", "Mixer|StopAllCueListPlayers")),
                &OrvStandardWindow::StopAllCueListPlayers),
             7);
  separate(mixerMenu_);
  followChannelSelectsAction_ = AddAction(mixerMenu_, tr("Follow Channel Selects"), QKeySequence(), true);
  followChannelSelectsAction_->setChecked(true);
  on(followChannelSelectsAction_, &OrvStandardWindow::ToggleFollowChannelSelects);
  separate(mixerMenu_);
  // Starts unticked, as a checkable action does by default, unlike the follow entry above.
  timeCodeAction_ = on(AddAction(mixerMenu_, tr("Time Code Processing Enabled"), QKeySequence(), true),
                       &OrvStandardWindow::ToggleEnableTimeCode);
  separate(mixerMenu_);
  privileged(AddAction(mixerMenu_, tr("Track from Top"), key("Ctrl+Shift+Alt+T", "Mixer|TrackFromTop")), 10);
  separate(mixerMenu_);
  // Silence! is checked against System Mute in AccessPoliciesChanged.
  silenceAction_ = on(AddAction(mixerMenu_, tr("Silence!"), key("Ctrl+Shift+Alt+S", "Mixer|Silence")),
                      &OrvStandardWindow::Silence);
  privileged(on(AddAction(mixerMenu_, tr("Master Stop"), key("Ctrl+Shift+Alt+M", "Mixer|MasterStop")),
                &OrvStandardWindow::MasterStop),
             9);

  layoutMenu_ = AddMenu(tr("&Layout"));
  toolTipsAction_ = on(AddAction(layoutMenu_, tr("ToolTips Enabled"), QKeySequence(), true),
                       &OrvStandardWindow::ToggleToolTipsEnabled);
  toolTipsAction_->setChecked(AreToolTipsEnabled());
  separate(layoutMenu_);
  on(AddAction(layoutMenu_, tr("&Open Layout") + dots, key("Ctrl+-", "Layout|OpenLayout")),
     &OrvStandardWindow::ExclusiveOpenLayoutRequester);
  // This shortcut is shown as Ctrl+Shift+Minus and the one for the entry above as Ctrl+Minus;
  // EntryShortcuts writes both labels.
  on(AddAction(layoutMenu_, tr("&Open More Layout") + dots, key("Ctrl+_", "Layout|OpenMoreLayout")),
     &OrvStandardWindow::OpenLayoutRequester);
  separate(layoutMenu_);
  saveLayoutAction_ = on(AddAction(layoutMenu_, tr("&Save Layout")), &OrvStandardWindow::SaveLayout);
  on(AddAction(layoutMenu_, tr("S&ave Layout As") + dots), &OrvStandardWindow::SaveLayoutAsRequester);
  on(AddAction(layoutMenu_, tr("Save Layout As &Default")), &OrvStandardWindow::SaveLayoutAsDefault);
  separate(layoutMenu_);
  on(AddAction(layoutMenu_, tr("Add Custom Utility Button") + dots, QKeySequence(tr("Ctrl+'"))),
     &OrvStandardWindow::AddCustomUtilityButton);
  separate(layoutMenu_);
  multiprocessAction_ = on(AddAction(layoutMenu_, tr("Launch Windows in Separate Processes"), QKeySequence(), true),
                           &OrvStandardWindow::ToggleMultiprocessEnabled);
  separate(layoutMenu_);
  darkAction_ = on(AddAction(layoutMenu_, tr("Use Dark Color Scheme"), QKeySequence(), true),
                   &OrvStandardWindow::ToggleDarkEnabled);

  // The windows of this process open and close without a word from the host daemon.
  windowsMenu_ = AddMenu(tr("&Windows"), [this](QMenu* menu) {
    // The connection needs a QMenu, which AddMenu has not made yet when it returns, so it is set
    // up in the callback.
    connect(menu, &QMenu::aboutToShow, this, &OrvStandardWindow::UpdateWindowsMenuCheckmarks);
  });
  on(AddAction(windowsMenu_, tr("&Clone Window")), &OrvStandardWindow::CloneThisWindow);
  on(AddAction(windowsMenu_, tr("&Rename Window") + dots), &OrvStandardWindow::RenameThisWindow);
  separate(windowsMenu_);
  on(AddAction(windowsMenu_, tr("Hide All Windows"), key("Ctrl+H", "Windows|HideAll")),
     &OrvStandardWindow::HideAllWindows);
  // Connected directly because `on` accepts only void slots of this class, and QWidget::close
  // returns a bool.
  connect(AddAction(windowsMenu_, tr("Close Window"), key("Ctrl+W", "Windows|Close")), &QAction::triggered, this,
          &QWidget::close);
  on(AddAction(windowsMenu_, tr("Reset Window"), key("Ctrl+Shift+W", "Windows|Reset")),
     &OrvStandardWindow::ResetThisWindow);
  separate(windowsMenu_);
  // Qt flips the tick of a checkable action before it sends triggered, so this entry and the next
  // two already show the new state when their slots run.
  minimizeWindowAction_ = on(AddAction(windowsMenu_, tr("Minimize Window"), key("Ctrl+M", "Windows|Minimize"), true),
                             &OrvStandardWindow::MinimizeThisWindow);
  zoomWindowAction_ = on(AddAction(windowsMenu_, tr("Zoom Window"), key("Ctrl+Shift+M", "Windows|Zoom"), true),
                         &OrvStandardWindow::ZoomThisWindow);
  fullScreenAction_ = on(AddAction(windowsMenu_, tr("Full Screen Mode"), key("Ctrl+Shift+F", "Windows|FullScreen"), true),
                         &OrvStandardWindow::ToggleFullScreenMode);
  separate(windowsMenu_);
  BuildWindowsMenuTypeEntries();
}

// Adds one entry for each window type the permission mask allows, in the order FillWindowsMenu
// gives. A code of 0 in that order stands for a separator. `k` numbers the entries added, not the
// places in the order.
void OrvStandardWindow::BuildWindowsMenuTypeEntries() {
  DeferredMenuEntries* held = windowsMenu_;
  Queue<uint32_t> order;
  FillWindowsMenu(order);
  uint32_t k = 0;
  // Starts true because BuildMenus has just added a separator. Zeros at the start are dropped, as
  // is a second zero when every type between the two was refused.
  bool lastWasSeparator = true;
  for (uint32_t i = 0; i < order.GetNumItems(); i++) {
    const uint32_t code = order[i];
    if (code == 0) {
      if (!lastWasSeparator) (void)held->AppendSeparator();
      lastWasSeparator = true;
    } else if (IsWindowTypeAllowed(permissionMask_, code)) {
      auto* entry = new QAction(msgkit::GetWindowTypeName(code), windowsMenu_);
      // The entry carries its type code, so it can be told apart from the others although they all
      // trigger the same slot.
      entry->setData(static_cast<int>(code));
      entry->setCheckable(true);
      connect(entry, &QAction::triggered, this, &OrvStandardWindow::ShowOrCreateWindowTypeAux);
      (void)windowTypeOrder_.PutValue(code, static_cast<int32_t>(k));
      windowTypeEntries_.append(entry);
      // Shortcuts follow `k`, so a refused type leaves no gap: if the second of three types is
      // refused, the third gets Ctrl+2, and its stored position is 1.
      held->Append(entry, EntryShortcuts(entry, GetWindowEntryShortcut(k)));
      lastWasSeparator = false;
      k++;
    }
  }
}

// Returns the number an entry got while the menu was built, from zero and without separators, or
// -1 for a type that was refused or never listed.
int32_t OrvStandardWindow::GetWindowTypeMenuPosition(uint32_t typeCode) const {
  int32_t position = -1;
  return windowTypeOrder_.ReadValue(typeCode, position) == 0 ? position : -1;
}

}  // namespace msgkit
