// OutputMastersWindow.cpp — the output masters window: one master strip per output channel.
#include "windows/mixing/OutputMastersWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/TypeCodes.h"

namespace msgkit {

OutputMastersWindow::OutputMastersWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : MastersWindow(component::kOutput, args, permissionMask, kOutputMastersViewFlags, parent) {}

uint32_t OutputMastersWindow::GetWindowType() const { return MakeTypeCode("ovw3"); }

}  // namespace msgkit
