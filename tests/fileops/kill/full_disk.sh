#!/usr/bin/env bash
# A real full disk: a 256 KiB tmpfs (mounted as root; skipped otherwise).
# Save As of a 12 MB piece onto it shows how many bytes are missing and
# leaves the file already there as it was; a piece on it opened when fewer
# than 20 KiB are left offers to open it read-only, and does.
set -uo pipefail
program=$1
[ "$(id -u)" -eq 0 ] || { echo "not root: no tmpfs"; exit 77; }
work=$(mktemp -d)
disk=$work/disk
mkdir -p "$disk"
trap 'umount "$disk" 2>/dev/null; rm -rf "$work"' EXIT
mount -t tmpfs -o size=256k tmpfs "$disk" || { echo "tmpfs cannot be mounted here"; exit 77; }
"$program" make "$work" || { echo "could not make the pieces"; exit 1; }
printf 'an older file' >"$disk/kept.q5p"
out=$("$program" saveto "$work" "$disk" 'T:\kept.q5p')
echo "$out"
grep -q '^result 112$' <<<"$out" || { echo "Save As onto a full disk did not fail with 112"; exit 1; }
grep -q "^box There isn't enough space to save \"T:\\\\\" on this disk.  An additional [0-9]* bytes are needed.$" <<<"$out" ||
  { echo "no message 34 with the missing bytes"; exit 1; }
[ "$(cat "$disk/kept.q5p")" = "an older file" ] || { echo "the file on the full disk was changed"; exit 1; }
[ "$(ls "$disk")" = "kept.q5p" ] || { echo "Save As left files behind: $(ls "$disk")"; exit 1; }

# A small piece on the disk, then the disk filled up to the last few KiB.
rm -f "$disk/kept.q5p"
cp "$work/small.q5p" "$disk/small.q5p" || { echo "the small piece does not fit"; exit 1; }
dd if=/dev/zero of="$disk/filler" bs=1k count=1024 2>/dev/null
free=$(df -B1 --output=avail "$disk" | tail -1)
echo "bytes left on the disk: $free"
out=$("$program" open "$work" "$disk" 'T:\small.q5p')
echo "$out"
grep -q '^box There is not enough space on drive' <<<"$out" || { echo "no message 50"; exit 1; }
grep -q '^read-only 1$' <<<"$out" || { echo "the piece was not opened read-only"; exit 1; }
