#!/usr/bin/env bash
# Builds a stock Debian 12 root with debootstrap (minbase, then make, git and ca-certificates),
# clones this repository into it and runs the README's two commands there as a newcomer would:
# `make run` (no display there, so the bot plays headless), then `make test`. Prints, per
# command, its time and what it added: packages, disk, and what it downloaded (Debian packages,
# Debian source packages, npm). Run by hand before a release, as root; it takes an hour or more
# and downloads about 1 GB, so CI does not run it.
#   stock-debian-check.sh [--cpus LIST] [--branch B] [--keep] ROOT
# --cpus L   runs the commands on those CPUs only (taskset -c L, e.g. 0-3: 4 cores; make's JOBS
#            follows nproc)
# --branch B clones branch B (default: the one checked out)
# --keep     leaves ROOT in place (it is removed at the end otherwise)
# The apt sources are the host's Debian ones (/etc/apt/sources.list.d/debian.sources): the
# archive, its updates and security, as a stock install has them. A host that reaches the npm
# registry through a TLS-inspecting proxy names its certificate in NODE_EXTRA_CA_CERTS; the
# commands in the root get a copy of that file, or npm there could not check the registry.
set -euo pipefail

cpus="" branch="" keep=0 root=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --cpus) cpus=$2; shift 2 ;;
    --branch) branch=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -*) echo "stock-debian-check: unknown flag \"$1\" (flags: --cpus LIST --branch B --keep)" >&2; exit 2 ;;
    *) root=$1; shift ;;
  esac
done
[[ -n "$root" ]] || { echo "usage: stock-debian-check.sh [--cpus LIST] [--branch B] [--keep] ROOT" >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || { echo "stock-debian-check: run as root (debootstrap and chroot)" >&2; exit 2; }
[[ ! -e "$root" ]] || { echo "stock-debian-check: $root exists; give a new folder" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "stock-debian-check: needs debootstrap (apt-get install debootstrap)" >&2; exit 2; }
sources=/etc/apt/sources.list.d/debian.sources
[[ -f "$sources" ]] || { echo "stock-debian-check: no $sources to take the Debian mirror from" >&2; exit 2; }
mirror=$(awk '/^URIs:/ { print $2; exit }' "$sources")
repo=$(cd "$(dirname "$0")/.." && pwd)
[[ -n "$branch" ]] || branch=$(git -C "$repo" rev-parse --abbrev-ref HEAD)

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
  [[ $keep -eq 1 ]] || rm -rf --one-file-system "$root"
}
trap cleanup EXIT

mib() { echo $(( ($1 + 1048575) / 1048576 )); }
# Bytes in a folder of the root (0 if it does not exist).
bytes() { du -sxb "$root$1" 2>/dev/null | cut -f1 || echo 0; }
packages() { chroot "$root" dpkg-query -W -f='${Status}\n' | grep -c '^install ok installed$'; }

t=$(date +%s)
echo "stock-debian-check: debootstrap bookworm (minbase + make git ca-certificates) into $root"
debootstrap --variant=minbase --include=make,git,ca-certificates bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -20 "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"
rm -f "$root/etc/apt/sources.list"
cp "$sources" "$root/etc/apt/sources.list.d/debian.sources"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The root is a mount point of its own, as / is on an installed system: tests that make a mount
# namespace need one to mark private.
mount --bind "$root" "$root"
mounted+=("$root")
for m in proc sys dev dev/pts dev/shm; do
  mkdir -p "$root/$m"
  case $m in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sys "$root/sys" ;;
    dev) mount --bind /dev "$root/dev" ;;
    dev/pts) mount -t devpts devpts "$root/dev/pts" ;;
    dev/shm) mount -t tmpfs shm "$root/dev/shm" ;;
  esac
  mounted+=("$root/$m")
done
echo "stock-debian-check: root ready in $(( $(date +%s) - t )) s: $(packages) packages, $(mib "$(bytes /)") MiB"

git clone -q --no-hardlinks --branch "$branch" "$repo" "$root/root/skychain"
extra_ca=()
if [[ -n "${NODE_EXTRA_CA_CERTS:-}" && -f "$NODE_EXTRA_CA_CERTS" ]]; then
  cp "$NODE_EXTRA_CA_CERTS" "$root/etc/ssl/host-extra-ca.crt"
  extra_ca=(NODE_EXTRA_CA_CERTS=/etc/ssl/host-extra-ca.crt)
fi
runner=()
[[ -z "$cpus" ]] || runner=(taskset -c "$cpus")

for cmd in run test; do
  pk0=$(packages) disk0=$(bytes /) apt0=$(bytes /var/cache/apt/archives) npm0=$(bytes /root/.npm)
  src0=$(bytes /root/skychain/build/web-deps/src)
  t=$(date +%s)
  if ! "${runner[@]}" chroot "$root" env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM=dumb "${extra_ca[@]}" bash -c "cd /root/skychain && make $cmd" >"$root.make-$cmd.log" 2>&1; then
    tail -40 "$root.make-$cmd.log"
    echo "stock-debian-check: make $cmd FAILED after $(( $(date +%s) - t )) s (log: $root.make-$cmd.log)"
    exit 1
  fi
  took=$(( $(date +%s) - t ))
  tail -5 "$root.make-$cmd.log"
  echo "stock-debian-check: make $cmd passed in $took s on $("${runner[@]}" chroot "$root" nproc) cores:" \
    "+$(( $(packages) - pk0 )) packages, +$(mib $(( $(bytes /) - disk0 ))) MiB on disk" \
    "(build/ $(mib "$(bytes /root/skychain/build)") MiB);" \
    "downloaded $(mib $(( $(bytes /var/cache/apt/archives) - apt0 ))) MiB of packages," \
    "$(mib $(( $(bytes /root/skychain/build/web-deps/src) - src0 ))) MiB of unpacked sources," \
    "$(mib $(( $(bytes /root/.npm) - npm0 ))) MiB from npm"
done
