// WindowFactory.cpp — the window factory and the placeholder for types without a class yet.
#include "shell/WindowFactory.h"

#include "msgkit/util/Log.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/WindowTypes.h"

#include <QLabel>

namespace msgkit {

OrvPlaceholderWindow::OrvPlaceholderWindow(uint32_t windowType, QWidget* parent)
    : OrvWindow(parent), windowType_(windowType) {
  auto* note = new QLabel(tr("The %1 window is not available in this version.").arg(msgkit::GetWindowTypeName(windowType)), this);
  note->setAlignment(Qt::AlignCenter);
  setCentralWidget(note);
  // Like every standard window, keeps the program running until it is gone.
  if (OrvApplication* app = GetOrvApplication()) {
    app->TaskStarted();
    connect(this, &QObject::destroyed, app, &OrvApplication::TaskCompleted);
  }
}

OrvWindow* CreateWindowOfType(const Queue<String>&, uint32_t typeCode, uint32_t permissionMask) {
  if (!IsWindowTypeCode(typeCode)) return nullptr;
  if (!IsWindowTypeAllowed(permissionMask, typeCode)) {
    (void)WriteLogLine(kLogError, "Couldn't open window of type [%s], permission denied!\n",
                       GetWindowTypeName(typeCode).toUtf8().constData());
    return nullptr;
  }
  // Every type is a placeholder until its window class is built.
  return new OrvPlaceholderWindow(typeCode);  // owned by the application; deletes itself on close
}

}  // namespace msgkit
