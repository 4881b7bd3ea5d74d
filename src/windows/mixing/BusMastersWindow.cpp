// BusMastersWindow.cpp — the bus masters window: one master strip per bus.
#include "windows/mixing/BusMastersWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/TypeCodes.h"

namespace msgkit {

BusMastersWindow::BusMastersWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : MastersWindow(component::kBus, args, permissionMask, kBusMastersViewFlags, parent) {}

uint32_t BusMastersWindow::GetWindowType() const { return MakeTypeCode("ovwB"); }

}  // namespace msgkit
