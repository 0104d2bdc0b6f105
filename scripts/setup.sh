#!/usr/bin/env bash
# Installs everything ombrix needs on a fresh Debian 12 machine (as root), fetches the pinned
# tree-sitter sources from the npm registry, then configures and builds into build/.
# Safe to run again: every step checks what is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PACKAGES=(build-essential cmake pkg-config git
  libfmt-dev libutf8proc-dev nlohmann-json3-dev libyaml-dev libssl-dev
  libgtest-dev libgmock-dev graphviz)

missing=()
for p in "${DEB_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm fetches the pinned tree-sitter sources; some images ship Node.js with npm built in.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Pinned tree-sitter runtime and C# grammar, unpacked under third_party/ (ignored by git).
TS_RUNTIME=tree-sitter@0.25.1
TS_GRAMMAR=tree-sitter-c-sharp@0.23.5
fetch_npm() { # name@version destination
  local spec=$1 dest=$2
  if [ -f "$dest/.complete" ] && [ "$(cat "$dest/.complete")" = "$spec" ]; then return; fi
  rm -rf "$dest" && mkdir -p "$dest"
  local tmp; tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent "$spec" >/dev/null)
  tar -xzf "$tmp"/*.tgz -C "$dest" --strip-components=1
  rm -rf "$tmp"
  echo "$spec" > "$dest/.complete"
}
fetch_npm "$TS_RUNTIME" third_party/tree-sitter
fetch_npm "$TS_GRAMMAR" third_party/tree-sitter-c-sharp

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
