#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Rangiro.
# Only calls apt when something is missing, so repeated runs are fast.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache lld
    qt6-base-dev qt6-qpa-plugins libqt6printsupport6 qt6-image-formats-plugins libgl-dev
    qt6-translations-l10n
    nlohmann-json3-dev libzip-dev zlib1g-dev libpng-dev libyaml-cpp-dev
    libisal-dev  # inflates large PNG plans
    libxlsxwriter-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    fonts-urw-base35 fonts-liberation2 fonts-dejavu-core
    libqrencode-dev zbar-tools  # QR codes on labels; the tests decode them
    poppler-utils
    dpkg-dev file  # the package's dependencies: dpkg-shlibdeps, and CPack asks file
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg -s "$p" >/dev/null 2>&1; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
