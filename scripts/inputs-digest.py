#!/usr/bin/env python3
"""Prints one digest of everything a test stage's outcome can depend on, for scripts/test.sh: the clone's files
(tracked, or new and not ignored), the executables and test lists of the build folders given (the lists with
the clone's and the build's folders taken out), the installed Debian packages, the kernel and processor, and
the environment the tests read. Contents only, never times.
    inputs-digest.py <clone> <build folder>... [-- <extra words>]"""
import hashlib
import os
import platform
import subprocess
import sys


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as stream:
        for block in iter(lambda: stream.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def clone_files(root):
    """The clone's files by name: git's tracked and new, not ignored ones; outside git, every file but the build
    folders'."""
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard", "-z"],
                                check=True, capture_output=True).stdout.split(b"\0")
        return sorted(n.decode("utf-8", "surrogateescape") for n in listed if n)
    except (OSError, subprocess.CalledProcessError):
        names = []
        for folder, folders, files in os.walk(root):
            folders[:] = [f for f in folders if f != ".git" and not (folder == root and f.startswith("build"))]
            names += [os.path.relpath(os.path.join(folder, f), root) for f in files]
        return sorted(names)


def main():
    args = sys.argv[1:]
    extra = []
    if "--" in args:
        extra = args[args.index("--") + 1:]
        args = args[: args.index("--")]
    root, builds = args[0], args[1:]
    total = hashlib.sha256()

    def add(*words):
        total.update(("\t".join(words) + "\n").encode("utf-8", "surrogateescape"))

    for name in clone_files(root):
        path = os.path.join(root, name)
        if os.path.islink(path):
            add("link", name, os.readlink(path))
        elif os.path.isfile(path):
            add("file", name, file_digest(path))
    for build in builds:
        for folder, _, files in sorted(os.walk(build)):
            relative = os.path.relpath(folder, build)
            for name in sorted(files):
                path = os.path.join(folder, name)
                if relative.split(os.sep)[0] == "bin":
                    add("build", os.path.join(relative, name), file_digest(path))
                elif name == "CTestTestfile.cmake":
                    # The same tests in another clone differ only by where the clone and the build are.
                    with open(path, encoding="utf-8", errors="surrogateescape") as stream:
                        tests = stream.read().replace(os.path.realpath(build), "<build>")
                    add("tests", os.path.join(relative, name), tests.replace(os.path.realpath(root), "<root>"))
    add("packages", subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Version} ${Architecture}\\n"],
                                   check=True, capture_output=True, text=True).stdout)
    add("kernel", platform.release())
    with open("/proc/cpuinfo") as cpuinfo:
        add("cpu", *sorted({line.strip() for line in cpuinfo if line.startswith(("model name", "flags"))}))
    prefixes = ("VK_", "MESA", "LP_", "GALLIUM", "XDG_", "ALSOFT", "DISPLAY", "LD_", "ASAN", "UBSAN", "LSAN",
                "TALDOR", "GTEST", "CTEST", "PATH", "HOME", "LANG", "LC_")
    for key in sorted(os.environ):
        if key.startswith(prefixes):
            add("env", key, os.environ[key])
    add("words", *extra)
    print(total.hexdigest())


main()
