// WindowLaunch.cpp — window creation by type and state, and the single- and multi-process layout launch.
#include "qtsupport/WindowLaunch.h"

#include "msgkit/util/Log.h"
#include "qtsupport/ChildWindowLauncher.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvWindow.h"
#include "qtsupport/ProgramInfo.h"
#include "qtsupport/WindowStartupMessage.h"
#include "qtsupport/WindowTypes.h"

#include <QIcon>

namespace msgkit {

namespace {

// Opens windows from a type code, from a saved state Message or from a whole layout.
// OpenLayoutWindows walks the layout's "_subs" and either hands each entry to a child process or
// calls CreateWindowFromMessage, which builds the window through CreateWindowOfTypeWithIcon and
// then restores its state. Windows built in this process come from the factory pointer kept here,
// so SetWindowFactory must run first; until then creation returns null.
WindowFactoryFunction gWindowFactory = nullptr;

}  // namespace

void SetWindowFactory(WindowFactoryFunction factory) { gWindowFactory = factory; }

OrvWindow* CreateWindowOfTypeWithIcon(const Queue<String>& args, uint32_t typeCode, uint32_t permissionMask) {
  if (args.IsEmpty() || !IsWindowTypeCode(typeCode)) return nullptr;
  // Qt aborts when a widget is constructed without an application object, so one is made before
  // the factory runs.
  if (QCoreApplication::instance() == nullptr && CreateOrvApplication(args) == nullptr) return nullptr;
  if (gWindowFactory == nullptr) return nullptr;
  OrvWindow* window = gWindowFactory(args, typeCode, permissionMask);
  if (window == nullptr) return nullptr;
  const QPixmap icon = GetApplicationIcon();
  if (!icon.isNull()) window->setWindowIcon(QIcon(icon));
  window->InitializeWindow();
  return window;
}

OrvWindow* CreateWindowFromMessage(const Queue<String>& args, const Message& state, uint32_t permissionMask,
                                   bool forceVisible) {
  OrvWindow* window = CreateWindowOfTypeWithIcon(args, state.what, permissionMask);
  if (window == nullptr) return nullptr;
  uint32_t mode = 0;
  if (window->RestoreState(state, mode) != 0) {
    (void)WriteLogLine(kLogError, "Error unpacking OrvWindow! (type=%li)\n", long(state.what));
    window->PrepareForDeletion();
    delete window;  // never shown; no one else holds it yet
    return nullptr;
  }
  // Clears just these two bits; the other restored mode bits still reach SetWindowMode.
  if (forceVisible) mode &= ~(kWindowModeHidden | kWindowModeMinimized);
  window->SetWindowMode(mode);
  (void)WriteLogLine(kLogDebug, "Opened window [%s]\n", window->GetWindowTypeName().toUtf8().constData());
  return window;
}

uint32_t OpenLayoutWindows(bool multiProcess, const Queue<String>& args, const Message& layout,
                           const char* projectRequestFile, bool quitWhenDone, bool forceVisible,
                           uint32_t permissionMask) {
  if (args.IsEmpty() || !layout.HasField("_subs", kMessageTypeCode)) return 0;
  const char* pendingRequest = projectRequestFile;
  uint32_t opened = 0;
  const uint32_t count = layout.CountFieldItems("_subs", kMessageTypeCode);
  for (uint32_t i = 0; i < count; ++i) {
    MessageRef stored;
    if (layout.ReadMessage("_subs", i, stored) != 0 || !stored) continue;
    // An entry with its own "_subs" passes whatever its type, because it may be a nested layout.
    if (!stored->HasField("_subs") && !IsWindowTypeInWindowsMenu(stored->what)) continue;
    // A copy: the request file name must not be written into the caller's layout.
    Message sub(*stored);
    // Only one entry gets the request: the pointer is cleared after the first successful write,
    // and a failed write leaves it for the next entry.
    if (pendingRequest != nullptr && sub.OverwriteString(true, "uploadproject", pendingRequest) == 0) {
      pendingRequest = nullptr;
    }
    if (multiProcess) {
      const ByteBufferRef startup = EncodeWindowStartupMessage(sub, forceVisible);
      if (QCoreApplication::instance() == nullptr && CreateOrvApplication(args) == nullptr) return opened;
      OrvApplication* app = GetOrvApplication();
      if (app == nullptr) return opened;
      if (quitWhenDone) app->QuitWhenAllDone();
      auto* launcher = new ChildWindowLauncher(app);  // deletes itself once the message is written
      // Without a started child no message gets written, so the launcher would not delete itself.
      if (launcher->Start(args, startup) != 0) launcher->deleteLater();
      ++opened;  // counted even when the start failed, like a window that failed later
      continue;
    }
    if (CreateWindowFromMessage(args, sub, permissionMask, forceVisible) != nullptr) {
      ++opened;
    } else {
      // An entry that gave no window is tried as a nested layout; without "_subs" it adds 0. Two
      // windows beside a group of three count as 5.
      opened += OpenLayoutWindows(false, args, sub, nullptr, false, forceVisible, permissionMask);
    }
  }
  return opened;
}

}  // namespace msgkit
