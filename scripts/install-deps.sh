#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need; quick when all are present.
set -euo pipefail

packages=(
    cmake ninja-build g++ make
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev libsimdjson-dev
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64
    clang libclang-rt-14-dev
    libpng-dev
    locales
    libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri libglx-mesa0
    xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
