#!/usr/bin/env bash
# Installs what the build needs and is missing: Debian packages listed in
# tools/debian-packages.txt (apt-get, non-interactive) and the interface's npm packages
# (npm ci, from the committed lock file). Safe to run again: it does nothing when all is there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

wanted=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$root/tools/debian-packages.txt" | grep -v '^$')
missing=()
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "setup: installing ${#missing[@]} Debian packages: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# npm ci only when the lock file changed since the last install. Packages already in npm's cache
# (~/.npm) are taken from there without asking the registry again, so a fresh clone installs in
# seconds; a dropped connection is tried again.
web="$root/web"
stamp="$web/node_modules/.tessaly-lock-stamp"
if [[ ! -f "$stamp" ]] || ! cmp -s "$web/package-lock.json" "$stamp"; then
  echo "setup: npm ci in web/"
  for attempt in 1 2 3; do
    (cd "$web" && npm ci --prefer-offline --no-audit --no-fund </dev/null) && break
    ((attempt < 3)) || exit 1
    echo "setup: npm ci failed; trying again in $((attempt * 10)) s"
    sleep $((attempt * 10))
  done
  cp "$web/package-lock.json" "$stamp"
fi
