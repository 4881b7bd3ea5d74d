// InputMastersWindow.cpp — the input masters window: one master strip per input channel.
#include "windows/mixing/InputMastersWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/TypeCodes.h"

namespace msgkit {

InputMastersWindow::InputMastersWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : MastersWindow(component::kInput, args, permissionMask, kInputMastersViewFlags, parent) {}

uint32_t InputMastersWindow::GetWindowType() const { return MakeTypeCode("ovw2"); }

}  // namespace msgkit
