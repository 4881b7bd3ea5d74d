// TKModuleLogic.cpp — what a console module session asks of the logic of its module type, and the table that makes them.
#include "tkd/TKModuleLogic.h"

namespace msgkit {

namespace {

TKModuleLogicMaker moduleLogicMakers[kTKNumModuleTypes] = {};

}  // namespace

void SetTKModuleLogicMaker(int32_t type, TKModuleLogicMaker maker) {
  if (type >= 0 && type < kTKNumModuleTypes) moduleLogicMakers[type] = maker;
}

TKModuleLogicMaker GetTKModuleLogicMaker(int32_t type) {
  return type >= 0 && type < kTKNumModuleTypes ? moduleLogicMakers[type] : nullptr;
}

}  // namespace msgkit
