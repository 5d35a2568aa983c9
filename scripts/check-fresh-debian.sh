#!/usr/bin/env bash
# Checks the README's two commands as a new user meets them: builds a
# minimal Debian 12 root (debootstrap --variant=minbase bookworm), installs
# git there, clones this checkout into it and runs scripts/run.sh --sample
# (there is no display inside: it writes the sample window's picture) and
# then scripts/test.sh, timing each. Run as root; takes about half an hour,
# most of it installing packages and building.
#   scripts/check-fresh-debian.sh [ROOT_DIR]     (default build/fresh-debian)
# The root is made anew each time and kept afterwards for a look inside;
# everything mounted into it is unmounted when the check ends.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout="$PWD"
target="${1:-$checkout/build/fresh-debian}"
mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"

if [ "$(id -u)" -ne 0 ]; then
  echo "$0: needs root (debootstrap, chroot and mounts)" >&2
  exit 2
fi
command -v debootstrap >/dev/null || { echo "$0: needs debootstrap (apt-get install debootstrap)" >&2; exit 2; }

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
}
trap unmount_all EXIT
mount_into() {  # mount_into WHERE ARGS...: mounts and remembers it for the unmount
  local where="$1"
  shift
  mkdir -p "$where"
  mount "$@" "$where"
  mounted+=("$where")
}

# Nothing may still be mounted in an old root before it is removed.
if [ -e "$target" ]; then
  if grep -q " $target[/ ]" /proc/mounts; then
    echo "$0: something is still mounted under $target" >&2
    exit 1
  fi
  rm -rf "$target"
fi
mkdir -p "$target"

started=$(date +%s)
debootstrap --variant=minbase bookworm "$target" "$mirror"
echo "debootstrap: $(($(date +%s) - started)) s" >&2

# The root bind-mounted onto itself, so that / is a mount point inside (GNOME
# Web's sandbox needs that), then the kernel's file systems and the checkout.
mount_into "$target" --bind "$target"
mount_into "$target/proc" -t proc proc
mount_into "$target/sys" --rbind /sys
mount_into "$target/dev" --rbind /dev
mount_into "$target/mnt/checkout" --bind -o ro "$checkout"
cp /etc/resolv.conf "$target/etc/resolv.conf"

inside() { chroot "$target" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
inside apt-get update -q
inside env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends git ca-certificates
inside git config --global --add safe.directory /mnt/checkout/.git
inside git clone -q /mnt/checkout /root/velmora

timed() {  # timed NAME COMMAND...: runs it in the clone and reports its time
  local name="$1" begin status=0
  shift
  begin=$(date +%s)
  inside bash -c 'cd /root/velmora && "$@"' bash "$@" || status=$?
  echo "$name: status $status after $(($(date +%s) - begin)) s" >&2
  return $status
}
timed "scripts/run.sh --sample" scripts/run.sh --sample
[ -s "$target/root/velmora/build/sample/velmora.png" ] || { echo "$0: no picture of the window" >&2; exit 1; }
echo "picture of the window: $target/root/velmora/build/sample/velmora.png" >&2
timed "scripts/test.sh" scripts/test.sh
echo "both commands passed in a minimal Debian 12 root: $(($(date +%s) - started)) s in all" >&2
