// PrivateFolder.h — the per-user folder (mode 0700, owner checked) for files other users must not touch.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

/// Fills `out` with the private folder of the calling user, creating it when missing:
/// "$XDG_RUNTIME_DIR/sonavo" when XDG_RUNTIME_DIR names an absolute folder that this user
/// owns and nobody else may enter, else "<$TMPDIR or /tmp>/sonavo-<uid>". The folder is
/// used only when it is a real directory (not a symlink) owned by this user with no group
/// or other permissions. Returns 0, or -1 with errno set (ENAMETOOLONG when `out` is too
/// small, EACCES when a folder of that name belongs to someone else or is open to others).
[[nodiscard]] int32_t PrivateUserFolder(char* out, size_t outSize);

/// "<private user folder>/instance-<n>", created like the user folder: one folder per
/// running instance of the system for files that instances must not share. 0 or -1 (errno).
[[nodiscard]] int32_t PrivateInstanceFolder(uint32_t instance, char* out, size_t outSize);

/// Creates `path` with mode 0700 when it does not exist, then checks that it is a directory
/// (never followed through a symlink) owned by this user with no group or other
/// permissions. Returns 0, or -1 with errno set (EACCES for a folder we must not trust).
[[nodiscard]] int32_t EnsurePrivateFolder(const char* path);

/// True when `name` can be a single file name inside a private folder: not empty, not
/// "." or "..", and without "/". Callers that build paths from outside text refuse other
/// names, so no path can step out of the folder.
[[nodiscard]] bool IsPlainFileName(const char* name);

}  // namespace platform
