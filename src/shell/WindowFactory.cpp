// WindowFactory.cpp — the window factory: each window type code to its window class.
#include "shell/WindowFactory.h"

#include "msgkit/util/Log.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/WindowTypes.h"
#include "space/PanoscapeWindow.h"
#include "tapxd/ReelixWindow.h"
#include "windows/admin/AccessPolicyWindow.h"
#include "windows/admin/ChatWindow.h"
#include "windows/admin/KeyMappingsWindow.h"
#include "windows/admin/LogWindow.h"
#include "windows/admin/NetworkTestDialog.h"
#include "windows/admin/ProjectNotesWindow.h"
#include "windows/admin/ScriptsWindow.h"
#include "windows/admin/SupportFilesWindow.h"
#include "windows/config/ZebConfigWindow.h"
#include "windows/cues/CaptureWindow.h"
#include "windows/cues/CueLibraryWindow.h"
#include "windows/cues/CueListWindow.h"
#include "windows/cues/SubcueLibraryWindow.h"
#include "windows/cues/TransportWindow.h"
#include "windows/frame/FrameControlWindow.h"
#include "windows/mixing/AmbraWindow.h"
#include "windows/mixing/AuxMastersWindow.h"
#include "windows/mixing/BusMastersWindow.h"
#include "windows/mixing/ConsoleWindow.h"
#include "windows/mixing/EQWindow.h"
#include "windows/mixing/InputMastersWindow.h"
#include "windows/mixing/MatrixWindow.h"
#include "windows/mixing/MetersWindow.h"
#include "windows/mixing/OutputMastersWindow.h"
#include "windows/mixing/SystemLevelWindow.h"
#include "windows/mixing/SystemStatusWindow.h"
#include "windows/mixing/VGroupsWindow.h"

#include <QPointer>

#include <memory>

namespace msgkit {

namespace {

// The configuration window makes its network test window on first use, keeps it (a child,
// gone with the window) and shows and raises it on every later request.
ZebConfigWindow* MakeConfigWindow(const Queue<String>& args, uint32_t permissionMask) {
  auto* window = new ZebConfigWindow(args, permissionMask);  // owned by the application
  // The hook may be copied: every copy shares the one dialog.
  auto dialog = std::make_shared<QPointer<NetworkTestDialog>>();
  window->SetCommandHook(ZebConfigCommand::kNetworkTest, [window, dialog] {
    if (dialog->isNull()) *dialog = new NetworkTestDialog(window, window, Qt::Dialog);
    (void)ShowAndRaiseWindow(*dialog);
  });
  return window;
}

}  // namespace

OrvWindow* CreateWindowOfType(const Queue<String>& args, uint32_t typeCode, uint32_t permissionMask) {
  if (!IsWindowTypeCode(typeCode)) return nullptr;
  if (!IsWindowTypeAllowed(permissionMask, typeCode)) {
    (void)WriteLogLine(kLogError, "Couldn't open window of type [%s], permission denied!\n",
                       GetWindowTypeName(typeCode).toUtf8().constData());
    return nullptr;
  }
  switch (typeCode) {
    case MakeTypeCode("ovw2"): return new InputMastersWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovw3"): return new OutputMastersWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovw4"): return new AuxMastersWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovw5"): return new InputEQWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovw6"): return new OutputEQWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovw7"): return new AuxOutEQWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovw@"): return new ConsoleWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovwB"): return new BusMastersWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovwE"): return new CaptureWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovw:"): return new CueListWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovw9"): return new CueLibraryWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovw8"): return new SubcueLibraryWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovwD"): return new TransportWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovwC"): return new SystemLevelWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovw?"): return new SystemStatusWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovwF"): return new VGroupsWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovw<"): return new MatrixWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovw>"): return MakeConfigWindow(args, permissionMask);
    case MakeTypeCode("ovwA"): return new ChatWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovw1"): return new LogWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovwH"): return new InputMetersWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovwI"): return new OutputMetersWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovwJ"): return new AuxOutMetersWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovwP"): return new AccessPolicyWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovwG"): return new ProjectNotesWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovwM"): return new KeyMappingsWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovwO"): return new ScriptsWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovwN"): return new SupportFilesWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovwL"): return new FrameControlWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovw="): return new AmbraWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovw;"): return new PanoscapeWindow(args, permissionMask);  // owned by the application
    case MakeTypeCode("ovwK"): return new ReelixWindow(args, permissionMask);  // owned by the application
    default: break;
  }
  // Every type code has its class above; a code added to the type range without one is refused.
  (void)WriteLogLine(kLogError, "Couldn't open window of type [%s]: this program has no such window\n",
                     GetWindowTypeName(typeCode).toUtf8().constData());
  return nullptr;
}

}  // namespace msgkit
