#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and is not yet on this machine.
# Does nothing when everything is present.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  libfinal-dev libgpm-dev qt6-base-dev libxcb1-dev
  tmux xvfb xauth xterm xdotool imagemagick jwm x11-utils
  fpc fpc-source fp-units-fv-3.2.2 fp-utils
  hyperfine python3 util-linux
  libcli11-dev libdtl-dev vim-tiny vim neovim dpkg-dev file groff-base desktop-file-utils
  lintian appstream git bash-completion
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
