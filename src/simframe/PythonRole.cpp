// PythonRole.cpp — the server program's "python" role: the embedded Python 3 interpreter that runs background scripts.
#include "simframe/PythonRole.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "msgkit/message/Message.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/String.h"

#include <cstring>
#include <vector>

namespace msgkit {

namespace {

constexpr int32_t kUsageExitCode = 10;
constexpr int32_t kStartFailureExitCode = 1;
// The script folders below the templates folder, searched after it in this order.
constexpr const char* const kScriptFolders[] = {"_support", "_quil", "_msgkit", "_scripts", "_python"};

// The trusted module folders: "templates" beside the executable, then its script folders.
// Nothing here depends on the current folder or the environment.
std::vector<String> TrustedModuleFolders() {
  std::vector<String> folders;
  String executableFolder;
  if (LookupStandardFolder(kFolderExecutable, executableFolder) != 0) return folders;
  const String templates = executableFolder + "templates";
  folders.push_back(templates);
  for (const char* sub : kScriptFolders) folders.push_back(templates + "/" + sub);
  return folders;
}

// Puts `folders` in front of sys.path, in order. -1 when the interpreter refuses.
int32_t PrependModuleFolders(const std::vector<String>& folders) {
  PyObject* path = PySys_GetObject("path");  // borrowed
  if (path == nullptr || !PyList_Check(path)) return -1;
  for (size_t i = folders.size(); i-- > 0;) {
    PyObject* entry = PyUnicode_DecodeFSDefault(folders[i].Cstr());
    if (entry == nullptr) return -1;
    const int inserted = PyList_Insert(path, 0, entry);
    Py_DECREF(entry);
    if (inserted != 0) return -1;
  }
  return 0;
}

}  // namespace

int32_t PythonRoleMain(int32_t argc, char** argv) {
  int32_t word = -1;
  for (int32_t j = 1; j < argc && word < 0; ++j) {
    if (strcmp(argv[j], "python") == 0) word = j;
  }
  if (word < 0) {
    (void)WriteLogLine(kLogError, "python: no \"python\" word in the command line\n");
    return kUsageExitCode;
  }
  const MessageRef options = ObtainMessageFromPool(0);
  if (!options || ParseArgumentsIntoMessage(word, argv, *options) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return kStartFailureExitCode;
  }
  ApplyStandardArguments(*options);

  // The interpreter sees the program as its own name, then the script and its arguments.
  std::vector<char*> pythonArgs(argv + word, argv + argc);
  pythonArgs[0] = argv[0];

  PyConfig config;
  PyConfig_InitPythonConfig(&config);
  // Scripts may come from clients: the user's environment (PYTHONPATH, PYTHONHOME,
  // PYTHONSTARTUP ...), user site folder and current folder must not decide which code
  // runs under them.
  config.isolated = 1;
  config.use_environment = 0;
  config.user_site_directory = 0;
  config.safe_path = 1;
  config.parse_argv = 1;
  // The mixer daemon logs a script's output line by line as it comes; a pipe must not
  // hold the lines back until the script ends.
  config.buffered_stdio = 0;
  PyStatus status = PyConfig_SetBytesArgv(&config, static_cast<Py_ssize_t>(pythonArgs.size()), pythonArgs.data());
  if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status)) {
    if (PyStatus_IsExit(status)) return status.exitcode;  // e.g. "--help" or a bad option, already reported
    (void)WriteLogLine(kLogError, "python: can't start the interpreter: %s\n",
                       status.err_msg != nullptr ? status.err_msg : "unknown error");
    return kStartFailureExitCode;
  }
  if (PrependModuleFolders(TrustedModuleFolders()) != 0) {
    PyErr_Clear();
    (void)WriteLogLine(kLogError, "python: can't set the module search path\n");
    (void)Py_FinalizeEx();
    return kStartFailureExitCode;
  }
  return Py_RunMain();
}

}  // namespace msgkit
