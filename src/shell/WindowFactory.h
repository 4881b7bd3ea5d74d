// WindowFactory.h — window-type code to window class, after the permission check.
#pragma once

// moc cannot parse the C++20 headers these pull in, and needs none of them.
#ifndef Q_MOC_RUN
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvWindow.h"
#include "windows/standard/OrvStandardWindow.h"
#endif

#include <cstdint>

namespace msgkit {

/// Stands in for a window type whose class is not built yet: a bare standard window of
/// that type with a note in its client area. Owned by the application (deleted on close).
class OrvPlaceholderWindow : public OrvStandardWindow {
  Q_OBJECT
 public:
  OrvPlaceholderWindow(const Queue<String>& args, uint32_t permissionMask, uint32_t windowType,
                       QWidget* parent = nullptr);
  [[nodiscard]] uint32_t GetWindowType() const override { return windowType_; }
  void GetDefaultSize(QSize& out) const override { out = QSize(640, 400); }

 private:
  uint32_t windowType_;
};

/// The window class of `typeCode`, or null: a type outside the mask is refused with
/// "Couldn't open window of type [%s], permission denied!", a code that is no type gives
/// null silently.
[[nodiscard]] OrvWindow* CreateWindowOfType(const Queue<String>& args, uint32_t typeCode, uint32_t permissionMask);

}  // namespace msgkit
