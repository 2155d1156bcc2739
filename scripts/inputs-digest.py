#!/usr/bin/env python3
"""Prints one digest of everything a test stage's outcome can depend on, for scripts/test.sh: the clone's files
(tracked, or new and not ignored), the executables and test lists of the build folders given (the lists with
the clone's and the build's folders taken out), the installed Debian packages, the machine-wide files the tests'
libraries read (OpenAL's and Mesa's configuration, the Vulkan loader's manifests and the libraries they name, a
preload list, the dynamic linker's configuration and cache), the user, the kernel, processor and the cores this
process may use (which ones, and the control group's share of them and of memory), the resource limits, umask,
nice level and scheduling policy that every process of the stage inherits, the variables that
scripts/test-machine.sh passes on to the tests (it gives them everything else afresh: home, folders, display)
and those that change what the stage's own commands see before that (nproc's thread counts, the dynamic
linker's and the C library's switches, the shell's start-up files, the search path, the temporary folder, the
locale). Contents only, never times.
    inputs-digest.py [--list] <clone> <build folder>... [-- <extra words>]
--list prints every line that goes into the digest instead (what, name, contents or their digest, by tabs)."""
import hashlib
import json
import os
import platform
import resource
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
MACHINE_FILES = ["/etc/openal/alsoft.conf", "/etc/xdg/alsoft.conf", "/etc/drirc", "/etc/ld.so.preload",
                 "/etc/ld.so.conf", "/etc/ld.so.cache"]
# The Vulkan loader's folders of layer and driver manifests, as the tests' environment leaves them
# (XDG_CONFIG_DIRS=/etc/xdg, XDG_DATA_DIRS=/usr/share, /etc/vulkan always).
VULKAN_FOLDERS = ["/etc/xdg/vulkan", "/etc/vulkan", "/usr/share/vulkan/icd.d", "/usr/share/vulkan/implicit_layer.d",
                  "/usr/share/vulkan/explicit_layer.d", "/usr/share/drirc.d", "/etc/ld.so.conf.d"]
# Variables of the caller that reach the tests; the records' own switches do not.
PASSED_PREFIXES = ("TALDOR_", "GTEST_")
NOT_PASSED = {"TALDOR_RERUN_TESTS", "TALDOR_TEST_RECORDS", "TALDOR_TEST_MACHINE"}
# Variables of the caller that the stage's own commands see before scripts/test-machine.sh clears the rest: the
# stage's `ctest -j "$(nproc)"` (nproc counts OMP_NUM_THREADS and OMP_THREAD_LIMIT), the virtual X server and
# the shells that start it (the dynamic linker's and the C library's switches, the shell's start-up files, the
# programs found on the search path, the temporary folder, the locale).
SEEN_NAMES = {"PATH", "TMPDIR", "BASH_ENV", "ENV", "SHELLOPTS", "BASHOPTS", "POSIXLY_CORRECT", "GLIBC_TUNABLES",
              "LANG", "LANGUAGE", "TZ", "XKB_CONFIG_ROOT"}
SEEN_PREFIXES = ("OMP_", "GOMP_", "KMP_", "LD_", "MALLOC_", "LC_")


def control_group_limits():
    """(file, contents) of this process's control group's limits on cores and memory, where it has any."""
    try:
        with open("/proc/self/cgroup", encoding="utf-8") as stream:
            lines = stream.read().splitlines()
    except OSError:
        return []
    found = []
    for line in lines:
        group = line.split(":", 2)[-1]
        for name in ("cpu.max", "cpuset.cpus.effective", "memory.max", "pids.max"):
            path = os.path.join("/sys/fs/cgroup" + group, name)
            try:
                with open(path, encoding="utf-8") as stream:
                    found.append((name, stream.read().strip()))
            except OSError:
                continue
    return found


def process_settings():
    """What every process of the stage inherits: the resource limits (ulimit -a), the umask, the nice level and
    the scheduling policy."""
    limits = []
    for name in sorted(n for n in dir(resource) if n.startswith("RLIMIT_")):
        try:
            limits.append("%s=%d,%d" % ((name,) + resource.getrlimit(getattr(resource, name))))
        except (ValueError, OSError):
            continue
    mask = os.umask(0o022)
    os.umask(mask)
    return limits, "%04o" % mask, str(os.getpriority(os.PRIO_PROCESS, 0)), str(os.sched_getscheduler(0))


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
    listing = bool(args) and args[0] == "--list"
    if listing:
        args = args[1:]
    root, builds = args[0], args[1:]
    total = hashlib.sha256()

    def add(*words):
        line = "\t".join(words) + "\n"
        total.update(line.encode("utf-8", "surrogateescape"))
        if listing:
            sys.stdout.write(line)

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
    add("cores", *map(str, sorted(os.sched_getaffinity(0))))
    for name, contents in control_group_limits():
        add("control group", name, contents)
    limits, mask, nice, policy = process_settings()
    add("limits", *limits)
    add("umask", mask)
    add("nice", nice)
    add("scheduling", policy)
    for key in sorted(os.environ):
        if key.startswith(PASSED_PREFIXES) and key not in NOT_PASSED:
            add("env", key, os.environ[key])
        elif key in SEEN_NAMES or key.startswith(SEEN_PREFIXES):
            add("seen", key, os.environ[key])
    add("words", *extra)
    if not listing:
        print(total.hexdigest())


main()
