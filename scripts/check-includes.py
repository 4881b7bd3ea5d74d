#!/usr/bin/env python3
"""check-includes.py — every project #include in src/ must point into the file's own
library or a library that library declares (dependencies point downward only).
A linker misses a wrong include whose code is all inline; this check does not."""
import pathlib
import re
import sys

# library -> (source folders under src/, libraries it may use). Keep in step with
# the target_link_libraries of each CMakeLists.txt.
LIBRARIES = {
    "platform": (["platform"], []),
    "msgkit": (["msgkit/util", "msgkit/message", "msgkit/iogateway", "msgkit/system",
                "msgkit/zlib", "msgkit/dataio"], ["platform"]),
    "msgkit_reflector": (["msgkit/reflector", "msgkit/regex"], ["msgkit"]),
    "msgkit_qtsupport": (["msgkit/qtsupport"], ["msgkit_reflector", "msgkit"]),
    "controlpoints": (["controlpoints"], ["msgkit_reflector", "msgkit"]),
    "svutil": (["util"], ["controlpoints"]),
    "db": (["db"], ["svutil", "controlpoints"]),
    "automation": (["automation"], ["db", "svutil", "controlpoints", "msgkit_reflector", "msgkit"]),
    "support": (["support"], ["controlpoints", "msgkit_reflector", "msgkit"]),
    "cued_frameutil": (["cued/frameutil"], []),
    "zebcpxd": (["zebcpxd"], ["support", "msgkit_reflector", "msgkit", "platform"]),
    "zebtcpcomd": (["zebtcpcomd"], ["zebcpxd", "support", "msgkit_reflector", "msgkit", "platform"]),
    "zeb9": (["zeb9"], ["support", "db", "svutil", "controlpoints", "msgkit_reflector", "msgkit"]),
    "zeb9_engine": (["zeb9/subsys"], ["zebcpxd", "support", "msgkit_reflector", "msgkit", "platform"]),
    "zeb9_casl": (["zeb9/casl"], ["zeb9", "zeb9_engine", "zebcpxd", "support", "msgkit_reflector", "msgkit", "platform"]),
    "osc": (["osc"], ["controlpoints", "msgkit_reflector", "msgkit"]),
    "ravozo": (["ravozo"], ["osc", "tkd", "zeb9", "automation", "zebcpxd", "support", "db", "svutil", "controlpoints",
                            "msgkit_reflector", "msgkit", "platform"]),
    "editors_script": (["editors/script"], ["db", "svutil", "controlpoints", "msgkit"]),
    "cued": (["cued"], ["cued_frameutil", "editors_script", "automation", "zebcpxd", "db", "support", "svutil", "controlpoints",
                        "msgkit_reflector", "msgkit", "platform"]),
    "tkd": (["tkd"], ["automation", "zebcpxd", "support", "db", "svutil", "controlpoints", "msgkit_reflector", "msgkit",
                      "platform"]),
    "shell_blackbox": (["shell/blackbox"], ["msgkit_reflector", "msgkit"]),
    "svdotool": (["svdo"], ["shell_blackbox", "db", "svutil", "controlpoints", "msgkit_reflector", "msgkit"]),
    "simframe": (["simframe"], ["widgets", "qtsupport", "msgkit_qtsupport", "ravozo", "tkd", "cued", "zeb9_casl", "zeb9_engine", "zebtcpcomd", "automation", "zebcpxd", "support", "db", "svutil",
                                "controlpoints"]),
    "qtsupport": (["qtsupport"], ["db", "svutil", "controlpoints", "msgkit_qtsupport", "msgkit_reflector", "msgkit", "platform"]),
    "widgets": (["widgets"], ["qtsupport", "automation", "db", "svutil", "controlpoints", "msgkit_qtsupport", "msgkit_reflector", "msgkit", "platform"]),
    "editors": (["editors"], ["editors_script", "widgets", "qtsupport", "automation", "db", "svutil", "controlpoints", "msgkit_qtsupport",
                              "msgkit_reflector", "msgkit", "platform"]),
    "windows_standard": (["windows/standard"], ["widgets", "qtsupport", "automation", "db", "svutil", "controlpoints", "msgkit_qtsupport",
                                                "msgkit_reflector", "msgkit", "platform", "editors_script"]),
    "windows_frame": (["windows/frame"], ["windows_standard", "editors", "widgets", "qtsupport", "automation", "db", "svutil", "controlpoints",
                                          "msgkit_qtsupport", "msgkit_reflector", "msgkit"]),
    "windows_config": (["windows/config"], ["windows_frame", "windows_standard", "widgets", "qtsupport", "automation", "db", "svutil",
                                            "controlpoints", "msgkit_qtsupport", "msgkit_reflector", "msgkit", "platform"]),
    "windows_mixing": (["windows/mixing"], ["windows_standard", "widgets", "qtsupport", "automation", "db", "svutil", "controlpoints",
                                            "msgkit_qtsupport", "msgkit_reflector", "msgkit", "platform"]),
    "windows_cues": (["windows/cues"], ["windows_standard", "editors", "widgets", "qtsupport", "automation", "db", "svutil", "controlpoints",
                                        "msgkit_qtsupport", "msgkit_reflector", "msgkit", "platform"]),
    "space": (["space"], ["windows_standard", "editors_script", "widgets", "qtsupport", "automation", "db", "svutil", "controlpoints",
                        "msgkit_qtsupport", "msgkit_reflector", "msgkit", "platform"]),
    "windows_admin": (["windows/admin"], ["windows_standard", "widgets", "qtsupport", "automation", "db", "svutil", "controlpoints",
                                          "msgkit_qtsupport", "msgkit_reflector", "msgkit", "platform"]),
    "tapxd": (["tapxd"], ["windows_mixing", "windows_standard", "editors", "editors_script", "widgets", "qtsupport", "automation", "db", "svutil", "controlpoints",
                          "msgkit_qtsupport", "msgkit_reflector", "msgkit", "platform"]),
    "shell": (["shell"], ["shell_blackbox", "space", "tapxd", "windows_admin", "windows_config", "windows_cues", "windows_frame", "windows_mixing", "windows_standard", "widgets", "qtsupport", "ravozo", "automation", "controlpoints", "msgkit_reflector", "msgkit"]),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def owner(relative):
    best = None
    for name, (folders, _) in LIBRARIES.items():
        for folder in folders:
            if relative == folder or relative.startswith(folder + "/"):
                if best is None or len(folder) > len(best[1]):
                    best = (name, folder)
    return best[0] if best else None


def closure(name, seen=None):
    seen = set() if seen is None else seen
    if name in seen:
        return seen
    seen.add(name)
    for dep in LIBRARIES[name][1]:
        closure(dep, seen)
    return seen


def main():
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src).as_posix()
        lib = owner(relative)
        if lib is None:
            problems.append(f"{relative}: belongs to no library in check-includes.py")
            continue
        allowed = closure(lib)
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if not (src / target).exists():
                continue  # a header of Qt, zlib or the system quoted with ""
            target_lib = owner(target)
            if target_lib not in allowed:
                problems.append(f"{relative}:{number}: includes {target} of {target_lib}, "
                                f"which {lib} does not declare")
    for problem in problems:
        print(problem)
    print(f"check-includes: {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
