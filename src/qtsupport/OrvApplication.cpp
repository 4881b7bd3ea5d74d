// OrvApplication.cpp — tasks, I/O-thread drains, input filtering, style and fonts of the application object.
#include "qtsupport/OrvApplication.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/EnglishTextTranslator.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "qtsupport/SV4Style.h"
#include "util/IClipboardTarget.h"
#include "util/SettingsStore.h"
#include "util/IDragDropClipboard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QInputEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace msgkit {

namespace {

constexpr int kDefaultFontPixelSize = 11;

std::atomic<bool> toolTipsEnabled{true};
std::atomic<uint64_t> eventsPostedFromThreads{0};  // see PostEventFromAnyThread
CloseRequestHook closeRequestHook = nullptr;

// Type-ahead of popup menus: one text, belonging to the menu it was typed in.
QPointer<QMenu> searchMenu;
QString searchText;

// The first action whose text begins with `text`, ignoring case (mnemonic markers dropped).
QAction* FindActionStartingWith(const QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions()) {
    QString label = action->text();
    label.remove(QLatin1Char('&'));
    if (!action->isSeparator() && label.startsWith(text, Qt::CaseInsensitive)) return action;
  }
  return nullptr;
}

}  // namespace

void PostEventFromAnyThread(QObject* receiver, QEvent* event) {
  (void)eventsPostedFromThreads.fetch_add(1, std::memory_order_release);
  QCoreApplication::postEvent(receiver, event);
}

bool AreToolTipsEnabled() { return toolTipsEnabled.load(std::memory_order_relaxed); }
void SetToolTipsEnabled(bool enabled) { toolTipsEnabled.store(enabled, std::memory_order_relaxed); }
void SetCloseRequestHook(CloseRequestHook hook) { closeRequestHook = hook; }

OrvApplicationArguments::OrvApplicationArguments(const Queue<String>& args) {
  for (uint32_t i = 0; i < args.GetNumItems(); ++i) storage.append(QByteArray(args[i].Cstr()));
  for (QByteArray& arg : storage) vector.append(arg.data());
  count = int(storage.size());
  vector.append(nullptr);  // argv[argc] is null, as for main()
}

OrvApplication::OrvApplication(OrvApplicationArguments* arguments)
    : QApplication(arguments->count, arguments->vector.data()),
      storage_(arguments),
      pool_(std::make_unique<OrvMessageTransceiverThreadPool>(this)),
      clipboard_(std::make_unique<OrvDragDropClipboard>()) {
  for (const QByteArray& arg : storage_->storage) (void)arguments_.AppendItem(String(arg.constData()));
  SetControlChangeModifiersProvider(this);
  SetDragDropClipboard(clipboard_.get());
  ApplyOptions();

  // A translation file that does not load leaves its translator empty.
  const QString locale = QLocale::system().name();
  qtTranslator_ = new QTranslator(this);
  (void)qtTranslator_->load(QStringLiteral("qt_") + locale, QStringLiteral("."));
  installTranslator(qtTranslator_);
  svTranslator_ = new QTranslator(this);
  const bool catalogueLoaded = svTranslator_->load(QStringLiteral("sv_") + locale, QStringLiteral("."));
  installTranslator(svTranslator_);
  if (UsesBuiltInEnglishTexts(QLocale::system(), catalogueLoaded)) {
    installTranslator(new EnglishTextTranslator(this));  // owned by the application
  }

  installEventFilter(this);
  QuitWhenAllDone();
}

int FontSizeOption(const Queue<String>& args) {
  int fontSize = kDefaultFontPixelSize;
  for (uint32_t i = 0; i < args.GetNumItems(); ++i) {
    if (args[i].StartsWith("fontsize=")) fontSize = atoi(args[i].Cstr() + 9);
  }
  return fontSize;
}

QStringList StyleKeysMatching(const QString& requested, const QStringList& keys) {
  QStringList matching;
  const QString wanted = requested.toLower();
  for (const QString& key : keys) {
    if (key.toLower().contains(wanted)) matching.append(key);
  }
  return matching;
}

QString UnrecognizedStyleText(const QString& requested, const QStringList& keys) {
  QString text = QStringLiteral("Unrecognized style [%1].  Available styles are:\n").arg(requested.toLower());
  for (const QString& key : keys) text += QStringLiteral("   %1\n").arg(key.toLower());
  return text;
}

void OrvApplication::ApplyOptions() {
  QStyle* chosen = nullptr;
  const QStringList keys = QStyleFactory::keys();
  for (uint32_t i = 0; i < arguments_.GetNumItems() && chosen == nullptr; ++i) {
    if (!arguments_[i].StartsWith("style=")) continue;
    const QString requested = QString::fromUtf8(arguments_[i].Cstr() + 6);
    for (const QString& key : StyleKeysMatching(requested, keys)) {
      const QByteArray name = key.toLower().toUtf8();
      WriteLogLine(kLogInfo, "Using style [%s]\n", name.constData());
      chosen = QStyleFactory::create(key);
      if (chosen != nullptr) break;
      WriteLogLine(kLogError, "Error creating style [%s]!\n", name.constData());
    }
    if (chosen == nullptr) {
      fputs(UnrecognizedStyleText(requested, keys).toUtf8().constData(), stdout);
      fflush(stdout);
    }
  }
  SetProgramFont(FontSizeOption(arguments_));  // below 1 the size stays
  if (chosen != nullptr) {
    setStyle(chosen);
  } else {
    InstallSV4Style(this);
  }
}

void OrvApplication::QuitWhenAllDone() {
  disconnect(quitConnection_);
  quitConnection_ = connect(this, &OrvApplication::AllDone, this, &QCoreApplication::quit);
}

OrvApplication::~OrvApplication() {
  removeEventFilter(this);
  if (GetControlChangeModifiersProvider() == this) SetControlChangeModifiersProvider(nullptr);
  if (GetDragDropClipboard() == clipboard_.get()) SetDragDropClipboard(nullptr);
  pool_.reset();  // stops every I/O thread; each leaves the drain tables
  if (HasHeldRegistryKeys()) (void)WriteHeldRegistryKeys();  // failures are logged by the store
  const std::lock_guard<std::recursive_mutex> drainLock(drainMutex_);
  const std::lock_guard<std::mutex> pendingLock(pendingMutex_);
  pendingThreads_.Clear();
  drainedThreads_.Clear();
  holdingThreads_.Clear();
  watchedThreads_.Clear();
}

void OrvApplication::TaskStarted() { ++taskCount_; }

void OrvApplication::TaskCompleted() {
  if (allDone_) return;
  if (--taskCount_ > 0) return;
  allDone_ = true;
  Q_EMIT AllDone();
}

void OrvApplication::ScheduleThreadDrain(OrvMessageTransceiverThread* thread) {
  bool post = false;
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    if (pendingThreads_.PutValue(thread, true) != 0) return;  // logged by the table
    // A queued event, or a running drain, serves this thread too.
    post = !drainEventQueued_ && !drainRunning_;
    if (post) drainEventQueued_ = true;
    UpdateDrainScheduled();
    ++drainTableChanges_;
    wake = drainWaiting_;
  }
  // Woken after the unlock: a drain woken under it would only block on the mutex again.
  if (wake) holdingChanged_.notify_one();
  if (post && !PostDrainEvent()) {
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    drainEventQueued_ = false;  // the next post tries again
  }
}

void OrvApplication::SetThreadHoldingResults(OrvMessageTransceiverThread* thread, bool holding) {
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    if (holding) {
      // Failure (logged by the table) only means no drain waits for this thread.
      (void)holdingThreads_.PutValue(thread, true);
    } else if (holdingThreads_.RemoveEntry(thread) != 0) {
      return;
    }
    // A drain waiting on this thread's unread input now waits for its burst.
    ++drainTableChanges_;
    wake = drainWaiting_;
  }
  if (wake) holdingChanged_.notify_one();
}

void OrvApplication::WatchThreadInput(OrvMessageTransceiverThread* thread) {
  const std::lock_guard<std::recursive_mutex> lock(drainMutex_);
  // Failure (logged by the table) only means no drain waits for this thread's input.
  (void)watchedThreads_.PutValue(thread, true);
}

void OrvApplication::UnwatchThreadInput(OrvMessageTransceiverThread* thread) {
  const std::lock_guard<std::recursive_mutex> lock(drainMutex_);
  (void)watchedThreads_.RemoveEntry(thread);  // -1: it was never watched
}

bool OrvApplication::AnyThreadHasUnreadInput() const {
  for (HashtableIterator<OrvMessageTransceiverThread*, bool> it(watchedThreads_); it.HasMoreEntries();) {
    OrvMessageTransceiverThread* const* thread = it.NextKey();
    if (thread == nullptr) break;
    if ((*thread)->HasUnservedEvents()) return true;
  }
  return false;
}

bool OrvApplication::PostDrainEvent() {
  QEvent* drain = NewObject<QEvent>(static_cast<QEvent::Type>(kThreadDrainEventType));
  if (drain == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return false;
  }
  PostEventFromAnyThread(this, drain);
  return true;
}

int32_t OrvApplication::RemoveThreadFromDrainTables(OrvMessageTransceiverThread* thread) {
  int32_t removed = -1;
  {
    // First, alone: a drain that waits for this thread holds the drain mutex until then.
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    removed = pendingThreads_.RemoveEntry(thread);
    UpdateDrainScheduled();
    (void)holdingThreads_.RemoveEntry(thread);  // -1: it was not in a burst
    ++drainTableChanges_;
    if (drainWaiting_) holdingChanged_.notify_one();
  }
  const std::lock_guard<std::recursive_mutex> lock(drainMutex_);
  (void)drainedThreads_.RemoveEntry(thread);
  return removed;
}

void OrvApplication::WaitForHoldingThreads(std::unique_lock<std::mutex>& lock, uint64_t startMicros) {
  // Bounded so that the deadline the wait computes cannot overflow.
  constexpr uint64_t kLongestWaitMicros = 3'600'000'000;
  // Unread input tells of no change when it is read, and may bring no result at all:
  // while only that is waited for, the sockets are looked at again this often.
  constexpr uint64_t kInputRecheckMicros = 50;
  bool waiting = false;
  uint64_t waitStartMicros = 0;
  while (pendingThreads_.IsEmpty()) {
    bool inBurst = !holdingThreads_.IsEmpty();
    if (!inBurst) {
      lock.unlock();  // the I/O threads post meanwhile
      const bool unread = AnyThreadHasUnreadInput();
      lock.lock();
      inBurst = !holdingThreads_.IsEmpty();
      if (!pendingThreads_.IsEmpty() || (!unread && !inBurst)) return;
    }
    const uint64_t nowMicros = CurrentRunTimeMicros();
    if (!waiting) {
      waiting = true;
      waitStartMicros = nowMicros;
    }
    const uint64_t elapsed = nowMicros - startMicros;
    const uint64_t waited = nowMicros - waitStartMicros;
    if (elapsed >= maxDrainMicros_ || waited >= maxHoldWaitMicros_) {
      ++drainWaitsCutShort_;
      return;
    }
    uint64_t waitMicros = std::min({maxHoldWaitMicros_ - waited, maxDrainMicros_ - elapsed, kLongestWaitMicros});
    if (!inBurst) waitMicros = std::min(waitMicros, kInputRecheckMicros);
    const uint64_t seen = drainTableChanges_;
    drainWaiting_ = true;
    drainWaitingSeen_.store(true, std::memory_order_relaxed);
    (void)holdingChanged_.wait_for(lock, std::chrono::microseconds(waitMicros),
                                   [&] { return drainTableChanges_ != seen; });
    drainWaitingSeen_.store(false, std::memory_order_relaxed);
    drainWaiting_ = false;
  }
}

void OrvApplication::DrainThreads() {
  ++drainEvents_;
  {
    // This is the queued event (or does its work): from the end of this drain a post needs
    // an event of its own. Running from here, so that none is posted before the first pass.
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    drainEventQueued_ = false;
    if (drainDepth_ == 0) {
      drainRunning_ = true;
      UpdateDrainScheduled();
    }
  }
  if (drainDepth_ > 0) {
    moreWork_ = true;  // the running drain makes another pass
    // A slot runs an event loop of its own (a dialog): what it held is not kept waiting.
    if (HasHeldRegistryKeys()) (void)WriteHeldRegistryKeys();  // failures are logged by the store
    return;
  }
  const std::lock_guard<std::recursive_mutex> drainLock(drainMutex_);
  const uint64_t startMicros = CurrentRunTimeMicros();
  moreWork_ = true;
  for (;;) {
    {
      std::unique_lock<std::mutex> pendingLock(pendingMutex_);
      // A thread in the middle of a burst hands it over in a moment: this drain takes it.
      if (!moreWork_) WaitForHoldingThreads(pendingLock, startMicros);
      const bool pending = !pendingThreads_.IsEmpty();
      // Threads that post while this drain runs are served by it, without an event of
      // their own; but past the time limit the rest waits for a new event, behind the
      // input and paint events queued meanwhile.
      const bool yield = pending && !moreWork_ && CurrentRunTimeMicros() - startMicros >= maxDrainMicros_;
      if ((!pending && !moreWork_) || yield) {
        drainRunning_ = false;
        UpdateDrainScheduled();
        if (yield) drainEventQueued_ = PostDrainEvent();  // the rest waits behind the events queued meanwhile
        break;
      }
      drainRunning_ = true;
      moreWork_ = false;
      drainedThreads_.SwapContents(pendingThreads_);
      UpdateDrainScheduled();
    }
    ++drainDepth_;
    // The iteration survives a thread leaving the table while its slots run.
    HashtableIterator<OrvMessageTransceiverThread*, bool> it(drainedThreads_);
    for (OrvMessageTransceiverThread* const* thread = it.NextKey(); thread != nullptr; thread = it.NextKey()) {
      (*thread)->HandleQueuedIncomingEvents();
    }
    drainedThreads_.Clear();
    --drainDepth_;
  }
  // Settings keys that the results' slots held are written once each, before any other
  // event.
  if (HasHeldRegistryKeys()) (void)WriteHeldRegistryKeys();  // failures are logged by the store
}

uint32_t OrvApplication::GetControlChangeModifiers() const {
  return static_cast<uint32_t>(ToControlChangeModifiers(modifiers_, buttons_));
}

bool OrvApplication::event(QEvent* e) {
  if (e->type() == QEvent::Close && closeRequestHook != nullptr) {
    for (QWidget* widget : topLevelWidgets()) {
      if (closeRequestHook(widget)) {
        e->ignore();  // the window's QuitAll decides what closes
        return true;
      }
    }
  }
  if (e->type() == static_cast<QEvent::Type>(kThreadLogEventType)) {
    const auto* line = static_cast<const ThreadLogEvent*>(e);
    Q_EMIT ThreadLogLineReceived(line->GetTime(), line->GetLevel(), QString::fromUtf8(line->GetText().Cstr()));
    return true;
  }
  return QApplication::event(e);
}

bool OrvApplication::eventFilter(QObject* watched, QEvent* e) {
  (void)eventsPostedFromThreads.load(std::memory_order_acquire);  // pairs with PostEventFromAnyThread
  const QEvent::Type type = e->type();
  if (e->isInputEvent()) {
    const auto* input = static_cast<const QInputEvent*>(e);
    modifiers_ = input->modifiers();
    buttons_ = Qt::NoButton;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove) {
      buttons_ = static_cast<const QMouseEvent*>(e)->buttons();
    }
  }
  if (type == static_cast<QEvent::Type>(kThreadDrainEventType)) {
    DrainThreads();
    return true;
  }
  switch (type) {
    case QEvent::ToolTip:
      return !AreToolTipsEnabled();
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(e);
      if (auto* menu = qobject_cast<QMenu*>(watched)) return FilterMenuKey(menu, key);
      if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier &&
          qobject_cast<QLineEdit*>(watched) == nullptr && qobject_cast<QTextEdit*>(watched) == nullptr) {
        auto* target = dynamic_cast<IClipboardTarget*>(focusWidget());
        uint32_t selected = 0;
        uint32_t marked = 0;
        if (target != nullptr && (target->GetEditOperationFlags(selected, marked) & kEditDelete) != 0) {
          (void)target->Delete(true);  // the target reports its own failures
          return true;
        }
      }
      break;
    }
    case QEvent::Wheel:
      // The wheel scrolls the view instead of changing a value under the pointer.
      if (qobject_cast<QComboBox*>(watched) != nullptr || qobject_cast<QAbstractSpinBox*>(watched) != nullptr ||
          qobject_cast<QLineEdit*>(watched) != nullptr) {
        return true;
      }
      break;
    default: break;
  }
  return QApplication::eventFilter(watched, e);
}

bool OrvApplication::FilterMenuKey(QMenu* menu, QKeyEvent* key) {
  const QList<QAction*> actions = menu->actions();
  switch (key->key()) {
    case Qt::Key_Escape: case Qt::Key_Tab: case Qt::Key_Return: case Qt::Key_Enter:
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Meta: case Qt::Key_Alt: case Qt::Key_F1:
      return false;
    case Qt::Key_Backspace:
      searchText.clear();
      return true;
    case Qt::Key_Home:
      if (!actions.isEmpty()) menu->setActiveAction(actions.first());
      return true;
    case Qt::Key_End:
      if (!actions.isEmpty()) menu->setActiveAction(actions.last());
      return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      if (actions.isEmpty()) return true;
      const bool up = key->key() == Qt::Key_PageUp;
      const qsizetype count = actions.size();
      qsizetype start = actions.lastIndexOf(menu->activeAction());
      if (menu->activeAction() == nullptr || start < 0) start = up ? count - 1 : 0;
      const int lineHeight = 2 * menu->fontMetrics().height();
      qsizetype step = lineHeight > 0 ? menu->height() / lineHeight : 0;
      if (up) step = -step;
      qsizetype target = start + step;
      if (target < 0) target = 0;
      if (target > count - 1) target = count - 1;
      menu->setActiveAction(actions[target]);
      return true;
    }
    default: break;
  }
  if (menu->parent() != nullptr) return false;  // a menu of a menu bar or button searches by itself
  if (searchMenu != menu) {
    searchText.clear();
    searchMenu = menu;
  }
  searchText += key->text();
  QAction* found = FindActionStartingWith(*menu, searchText);
  if (found == nullptr) {
    searchText = key->text();
    found = FindActionStartingWith(*menu, searchText);
  }
  if (found != nullptr) {
    menu->setActiveAction(found);
  } else {
    searchText.clear();
  }
  return true;
}

OrvApplication* GetOrvApplication() { return qobject_cast<OrvApplication*>(QCoreApplication::instance()); }

OrvApplication* CreateOrvApplication(const Queue<String>& args) {
  if (QCoreApplication::instance() != nullptr) return nullptr;
  // Owned by OrvMain, deleted after the event loop; the arguments go with it.
  auto* app = new OrvApplication(new OrvApplicationArguments(args));
  ApplyColorScheme();  // "prefs"/"dark_enabled"; the light palette is the style's
  app->TaskStarted();
  QApplication::setDesktopSettingsAware(false);
  return app;
}

}  // namespace msgkit
