// ProgramInfo.cpp — version text and the embedded application icon.
#include "qtsupport/ProgramInfo.h"

#include <cstdio>

namespace msgkit {

namespace {

// Builds the version text from the header's numbers and the two constants here, and the icon from
// the embedded XPM data; text buffer and icon live in function statics, so each exists once.
constexpr char kBuildNumber[] = "8819";
constexpr char kBuildDate[] = "Jan  2 2008";

// A 16x16 fader cap on a dark panel.
const char* const kApplicationIconXpm[] = {
    "16 16 4 1",
    "  c None",
    ". c #202830",
    "+ c #E0A020",
    "@ c #F0F0F0",
    " .............. ",
    ".......@@.......",
    ".......@@.......",
    ".......@@.......",
    "....++++++++....",
    "....++++++++....",
    "....@@@@@@@@....",
    "....++++++++....",
    ".......@@.......",
    ".......@@.......",
    ".......@@.......",
    ".......@@.......",
    ".......@@.......",
    ".......@@.......",
    ".......@@.......",
    " .............. "};

}  // namespace

uint32_t GetProgramVersionCode() {
  // One byte each for minor and patch, so both must stay below 256: 4.6.1 gives 0x040601.
  return (kProgramVersionMajor << 16) | (kProgramVersionMinor << 8) | kProgramVersionPatch;
}

bool IsReleaseBuild() { return true; }

const char* GetVersionString(const char* prefix) {
  static char text[256];
  // A null prefix counts as empty; a long one makes snprintf cut the text to 255 characters.
  const bool hasPrefix = prefix != nullptr && prefix[0] != '\0';
  (void)snprintf(text, sizeof(text), "%s%sv%u.%u.%u (Build #%s, %s)", hasPrefix ? prefix : "", hasPrefix ? " " : "",
                 unsigned(kProgramVersionMajor), unsigned(kProgramVersionMinor), unsigned(kProgramVersionPatch),
                 kBuildNumber, kBuildDate);
  return text;
}

const char* GetBuildDateText() { return kBuildDate; }

QPixmap GetApplicationIcon() {
  // Later calls return copies that share this pixmap's data.
  static const QPixmap icon(kApplicationIconXpm);
  return icon;
}

}  // namespace msgkit
