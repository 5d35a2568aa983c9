#!/usr/bin/env bash
# Checks the README's two commands as a new user meets them, on each Debian
# release given (default: bookworm trixie): a minimal root of it
# (debootstrap --variant=minbase), git installed there, this checkout cloned
# into it, then scripts/run.sh --sample (there is no display inside: it
# writes the sample window's picture) and scripts/test.sh, each timed.
#   scripts/check-fresh-debian.sh [options] [RELEASE...]
#     --as root|user   run both commands as root (default) or as a user with
#                      sudo rights, who installs the packages through sudo
#     --fuzz           also run the fuzzers, as scripts/test.sh does by
#                      default (skipped here: CI runs them once on its own)
#     --cache DIR      where the base roots and the downloaded packages are
#                      kept between checks (default build/fresh-debian-cache)
#     --fresh-base     make the release's base root anew with debootstrap
#     --workdir DIR    where the roots are made (default build/fresh-debian)
#     --keep           keep a root whose check passed (one that failed is
#                      always kept, for a look inside)
# Run as root. The packages come from the mirror of this machine's own apt
# sources. A check takes some minutes per release, most of it installing
# packages and building; the base root and the packages downloaded once are
# reused by the next check. Each root (WORKDIR/RELEASE) is made anew from
# its base; everything mounted into it is unmounted when the check ends.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout="$PWD"
as=root
fuzz=false
cache="$checkout/build/fresh-debian-cache"
workdir="$checkout/build/fresh-debian"
fresh_base=false
keep=false
releases=()
while [ $# -gt 0 ]; do
  case "$1" in
    --as) as="$2"; shift 2 ;;
    --fuzz) fuzz=true; shift ;;
    --cache) cache="$2"; shift 2 ;;
    --workdir) workdir="$2"; shift 2 ;;
    --fresh-base) fresh_base=true; shift ;;
    --keep) keep=true; shift ;;
    bookworm | trixie) releases+=("$1"); shift ;;
    *) echo "usage: $0 [--as root|user] [--fuzz] [--cache DIR] [--workdir DIR] [--fresh-base] [--keep] [bookworm] [trixie]" >&2; exit 2 ;;
  esac
done
[ ${#releases[@]} -gt 0 ] || releases=(bookworm trixie)
case "$as" in root | user) ;; *) echo "$0: --as takes root or user" >&2; exit 2 ;; esac

if [ "$(id -u)" -ne 0 ]; then
  echo "$0: needs root (debootstrap, mounts and pivot_root)" >&2
  exit 2
fi
command -v debootstrap >/dev/null || { echo "$0: needs debootstrap (apt-get install debootstrap)" >&2; exit 2; }

# The Debian archive that this machine's apt reads its own release from; the
# same archive serves the other releases.
machine_mirror() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  apt-get indextargets --format '$(TARGET_OF) $(RELEASE) $(REPO_URI)' |
    awk -v codename="$codename" '$1 == "deb" && $2 == codename { print $3; exit }'
}
mirror=$(machine_mirror)
[ -n "$mirror" ] || { echo "$0: found no Debian archive in this machine's apt sources" >&2; exit 2; }

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  mounted=()
}
trap unmount_all EXIT
mount_into() {  # mount_into WHERE ARGS...: mounts and remembers it for the unmount
  local where="$1"
  shift
  mkdir -p "$where"
  mount "$@" "$where"
  mounted+=("$where")
}
remove_root() {  # nothing may still be mounted in an old root before it is removed
  if grep -q " $1[/ ]" /proc/mounts; then
    echo "$0: something is still mounted under $1" >&2
    exit 1
  fi
  rm -rf "$1"
}

check_release() {
  local release="$1" base="$cache/base-$release" target="$workdir/$release" begin
  begin=$(date +%s)
  if $fresh_base || [ ! -e "$base/.complete" ]; then
    remove_root "$base"
    mkdir -p "$base"
    debootstrap --variant=minbase "$release" "$base" "$mirror"
    touch "$base/.complete"
    echo "$release: debootstrap $(($(date +%s) - begin)) s" >&2
  fi
  [ -e "$target" ] && remove_root "$target"
  mkdir -p "$workdir"
  cp -a "$base" "$target"
  rm "$target/.complete"

  # The root bind-mounted onto itself, so that / is a mount point inside
  # (GNOME Web's sandbox needs that), then the kernel's file systems, the
  # checkout and the package cache that every check shares.
  mkdir -p "$cache/archives/partial"
  mount_into "$target" --bind "$target"
  mount_into "$target/proc" -t proc proc
  mount_into "$target/sys" --rbind /sys
  mount_into "$target/dev" --rbind /dev
  mount_into "$target/mnt/checkout" --bind -o ro "$checkout"
  mount_into "$target/var/cache/apt/archives" --bind "$cache/archives"
  cp /etc/resolv.conf "$target/etc/resolv.conf"

  local home=/root user=root runas=()
  # A command runs in the root as the root of a mount namespace of its own
  # (pivot_root), not in a chroot: the kernel refuses user namespaces, and
  # so the browsers' sandboxes, to a process in a chroot.
  inside() {
    unshare --mount --fork -- bash -c '
      set -e
      mount --make-rprivate /
      cd "$1" && mkdir -p .host && pivot_root . .host && cd /
      umount -l /.host && rmdir /.host
      shift
      exec /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"' inside "$target" "$@"
  }
  inside apt-get update -q
  local setup=(git ca-certificates)
  [ "$as" = user ] && setup+=(sudo)
  inside env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${setup[@]}"
  if [ "$as" = user ]; then
    # A desktop user: a home of their own and sudo rights (without a password,
    # as no one is there to type it).
    inside useradd --create-home --shell /bin/bash newcomer
    echo 'newcomer ALL=(ALL:ALL) NOPASSWD: ALL' >"$target/etc/sudoers.d/newcomer"
    chmod 440 "$target/etc/sudoers.d/newcomer"
    home=/home/newcomer
    user=newcomer
    runas=(runuser -u newcomer --)
  fi
  inside "${runas[@]}" env HOME="$home" git config --global --add safe.directory /mnt/checkout/.git
  inside "${runas[@]}" env HOME="$home" git clone -q /mnt/checkout "$home/velmora"

  # The fuzzers are built and their seeds replayed, but not run for long.
  local fuzz_seconds=0
  $fuzz && fuzz_seconds=40
  timed() {  # timed NAME COMMAND...: runs it in the clone and reports its time
    local name="$1" started status=0
    shift
    started=$(date +%s)
    inside "${runas[@]}" env HOME="$home" USER="$user" FUZZ_SECONDS="$fuzz_seconds" \
      bash -c 'cd ~/velmora && "$@"' bash "$@" || status=$?
    echo "$release: $name: status $status after $(($(date +%s) - started)) s" >&2
    return $status
  }
  timed "scripts/run.sh --sample" scripts/run.sh --sample
  [ -s "$target$home/velmora/build/sample/velmora.png" ] || { echo "$0: $release: no picture of the window" >&2; exit 1; }
  echo "$release: picture of the window: $target$home/velmora/build/sample/velmora.png" >&2
  timed "scripts/test.sh" scripts/test.sh
  unmount_all
  $keep || remove_root "$target"
  echo "$release: both commands passed in a minimal root, as $as: $(($(date +%s) - begin)) s in all" >&2
}

for release in "${releases[@]}"; do check_release "$release"; done
