// TemplateUserDataFuzz.cpp — a template's stored user data from outside bytes into Python values and back.
#include "support/FuzzSetup.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "editors/script/PythonMessageConversion.h"
#include "editors/script/TemplateEngine.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/ObjectPool.h"

#include <cstdint>
#include <cstdlib>

namespace {

// A project file's "__userData" is any Message; every value of every field goes to a
// template as a Python value, and what converts comes back as the template would save
// it. Neither direction may crash, and a success must leave no Python error behind.
void ConvertEachValue(const msgkit::Message& userData) {
  msgkit::MessageFieldIterator it = userData.IterateFieldNames();
  const msgkit::String* name;
  while ((name = it.NextName()) != nullptr) {
    const uint32_t count = userData.CountFieldItems(*name);
    for (uint32_t i = 0; i < count && i < 64; ++i) {
      PyObject* value = msgkit::MessageFieldToPythonObject(userData, *name, i);
      if (value == nullptr) {
        if (PyErr_Occurred() == nullptr) abort();  // a failure always says why
        PyErr_Clear();
        continue;
      }
      if (PyErr_Occurred() != nullptr) abort();
      msgkit::Message back;
      if (msgkit::PythonObjectToMessageField(msgkit::String("__userData"), value, back) == 0) {
        if (PyErr_Occurred() != nullptr) abort();
      } else {
        PyErr_Clear();
      }
      Py_DECREF(value);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  // Python objects in plain malloc blocks, not in its own mapped arenas, which the leak
  // checker does not search for pointers: only what is really lost shows as a leak.
  PyPreConfig preconfig;
  PyPreConfig_InitIsolatedConfig(&preconfig);
  preconfig.allocator = PYMEM_ALLOCATOR_MALLOC;
  if (PyStatus_Exception(Py_PreInitialize(&preconfig))) abort();
  msgkit::SetTemplatesFolderPath(msgkit::String("/nonexistent-templates-folder"));
  if (msgkit::SetupTemplateEngine("sv-fuzz", true) != 0) abort();
  atexit([] { (void)msgkit::SetupTemplateEngine(nullptr, false); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  {
    msgkit::MessageRef userData = msgkit::ObtainMessageFromPool();
    if (userData && userData->Unflatten(data, uint32_t(size)) == 0) ConvertEachValue(*userData);
  }
  msgkit::FlushAllObjectPools();  // what stays allocated between inputs is a leak
  return 0;
}
