"""Installing the built app the way a user does, into a folder of the test's."""

import os
import shutil
import subprocess
from pathlib import Path

from .desktop import bin_dir

BUILD_DIR = bin_dir().parent
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")


def cmake_install(prefix, *extra, destdir=None):
    env = dict(os.environ)
    if destdir:
        env["DESTDIR"] = str(destdir)
    subprocess.run([CMAKE, "--install", str(BUILD_DIR), "--prefix", str(prefix), *extra], check=True, env=env,
                   stdout=subprocess.DEVNULL)


def install_bundle(folder, program=None):
    """A self-updating install folder at `folder`; with `program`, that build
    (for example the automation build) stands in for bin/Quorvia."""
    cmake_install(folder)
    cmake_install(folder, "--component", "bundle")
    if program:
        shutil.copy2(bin_dir() / program, Path(folder) / "bin" / "Quorvia")
    return Path(folder)
