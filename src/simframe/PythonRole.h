// PythonRole.h — the server program's "python" role: the embedded Python 3 interpreter that runs background scripts.
#pragma once

#include <cstdint>

namespace msgkit {

/// Runs the embedded interpreter's own command line on the arguments from the word
/// "python" on (that word standing for the program), after the options before it have
/// been applied. The interpreter is isolated from the user's environment (no PYTHONPATH,
/// PYTHONHOME, user site folder or current folder on the search path) and looks for
/// modules in the templates folder beside the executable and its script folders first.
/// Standard output and error are unbuffered, so every line reaches a reading parent at once.
/// The interpreter's exit code; 10 when no "python" word is given.
[[nodiscard]] int32_t PythonRoleMain(int32_t argc, char** argv);

}  // namespace msgkit
