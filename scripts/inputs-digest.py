#!/usr/bin/env python3
"""Prints one digest of everything a test stage's outcome can depend on, for scripts/test.sh: the clone's files
(tracked, or new and not ignored), the executables and test lists of the build folders given (the lists with
the clone's and the build's folders taken out), the installed Debian packages, the machine-wide files the tests'
libraries read (OpenAL's and Mesa's configuration, the Vulkan loader's manifests and the libraries they name, a
preload list), the user, the kernel, processor and the cores this process may use, and the variables that
scripts/test-machine.sh passes on to the tests (it gives them everything else afresh: home, folders, display).
Contents only, never times.
    inputs-digest.py <clone> <build folder>... [-- <extra words>]"""
import hashlib
import json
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


# Read by the libraries under test whoever runs them; the per-user ones live in the tests' private home.
MACHINE_FILES = ["/etc/openal/alsoft.conf", "/etc/xdg/alsoft.conf", "/etc/drirc", "/etc/ld.so.preload"]
# The Vulkan loader's folders of layer and driver manifests, as the tests' environment leaves them
# (XDG_CONFIG_DIRS=/etc/xdg, XDG_DATA_DIRS=/usr/share, /etc/vulkan always).
VULKAN_FOLDERS = ["/etc/xdg/vulkan", "/etc/vulkan", "/usr/share/vulkan/icd.d", "/usr/share/vulkan/implicit_layer.d",
                  "/usr/share/vulkan/explicit_layer.d", "/usr/share/drirc.d"]
# Variables of the caller that reach the tests; the records' own switches do not.
PASSED_PREFIXES = ("TALDOR_", "GTEST_")
NOT_PASSED = {"TALDOR_RERUN_TESTS", "TALDOR_TEST_RECORDS", "TALDOR_TEST_MACHINE"}


def machine_files():
    """(path, digest) of every machine-wide file the tests' libraries read, with the libraries that the Vulkan
    manifests name by path."""
    paths = [p for p in MACHINE_FILES if os.path.isfile(p)]
    for folder in VULKAN_FOLDERS:
        for inner, _, files in sorted(os.walk(folder)):
            paths += [os.path.join(inner, name) for name in sorted(files)]
    found = []
    for path in paths:
        found.append((path, file_digest(path)))
        if path.endswith(".json"):
            try:
                with open(path, encoding="utf-8") as stream:
                    manifest = json.load(stream)
            except (OSError, ValueError):
                continue
            for entry in [manifest.get("ICD", {})] + manifest.get("layers", [manifest.get("layer", {})]):
                library = entry.get("library_path", "") if isinstance(entry, dict) else ""
                if "/" in library:
                    library = os.path.join(os.path.dirname(path), library)
                    if os.path.isfile(library):
                        found.append((library, file_digest(library)))
    return found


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
    for path, digest in machine_files():
        add("machine file", path, digest)
    add("user", str(os.getuid()), str(os.getgid()), *map(str, sorted(os.getgroups())))
    add("kernel", platform.release())
    with open("/proc/cpuinfo") as cpuinfo:
        add("cpu", *sorted({line.strip() for line in cpuinfo if line.startswith(("model name", "flags"))}))
    add("cores", str(len(os.sched_getaffinity(0))))
    for key in sorted(os.environ):
        if key.startswith(PASSED_PREFIXES) and key not in NOT_PASSED:
            add("env", key, os.environ[key])
    add("words", *extra)
    print(total.hexdigest())


main()
