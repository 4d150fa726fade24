#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the console needs.
# Quick when everything is already present: apt is asked only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang-16 libclang-rt-16-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev nlohmann-json3-dev libssl-dev libicu-dev libbrotli-dev
  libsecret-1-dev libsecret-tools gnome-keyring dbus dbus-x11
  libgtk-3-dev libwebkit2gtk-4.1-dev
  xvfb xauth x11-utils imagemagick libx11-dev bc
  b3sum
  nodejs
  chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The page's build (Vite 7) runs on Node.js ^20.19.0 or >=22.12.0; Debian 12's own nodejs is older.
node_needed="^20.19.0 or >=22.12.0"
node_found=$(node --version 2>/dev/null || true)
if [[ ! $node_found =~ ^v([0-9]+)\.([0-9]+)\. ]]; then
  echo "setup: found no Node.js (node --version gave '${node_found}'); the page's build needs Node.js ${node_needed}" >&2
  exit 1
fi
node_major=${BASH_REMATCH[1]} node_minor=${BASH_REMATCH[2]}
if ! (( (node_major == 20 && node_minor >= 19) || (node_major == 22 && node_minor >= 12) || node_major > 22 )); then
  echo "setup: found Node.js ${node_found}; the page's build needs Node.js ${node_needed}" >&2
  exit 1
fi
