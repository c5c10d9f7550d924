#!/usr/bin/env bash
# Checks the Debian packages in a folder (default build/packages): every
# program, data file, desktop entry, icon and man page where it belongs, and
# valid desktop entries and no lintian errors (warnings are printed).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build/packages}"
status=0

# The paths of a package (the sixth field on, as paths may hold blanks).
contents() { dpkg-deb -c "$1" | sed -E 's|^([^ ]+ +){5}||; s|^\./|/|'; }

expect() {  # package file paths...
  local deb listing
  deb=$(ls "$dir"/"$1"_*.deb 2>/dev/null | head -1)
  if [ -z "$deb" ]; then echo "missing package $1"; status=1; return; fi
  shift
  listing=$(contents "$deb")
  for path in "$@"; do
    if ! grep -qxF "$path" <<<"$listing"; then
      echo "$(basename "$deb"): missing $path"; status=1
    fi
  done
}

icons() {  # name
  echo "/usr/share/icons/hicolor/scalable/apps/$1.svg"
  for size in 16 24 32 48 64 128 256; do echo "/usr/share/icons/hicolor/${size}x${size}/apps/$1.png"; done
}

mapfile -t quorvane_files < <(
  printf '%s\n' /usr/bin/Quorvane_v3_4 /usr/bin/quorvane-cli \
    /usr/share/applications/Quorvane_v3_4.desktop /usr/share/man/man1/quorvane-cli.1.gz /usr/share/man/man1/Quorvane_v3_4.1.gz \
    /usr/share/doc/quorvane/copyright /usr/share/doc/quorvane/changelog.Debian.gz \
    /usr/share/Quorvane_v3_4/template.html \
    "/usr/share/Quorvane_v3_4/Шаблоны протоколов параметризации/3_4.docx"
  icons quorvane)
mapfile -t ostrilon_files < <(
  printf '%s\n' /usr/bin/Ostrilon /usr/bin/Ostrilon_serial /usr/bin/ostrilon-cli \
    /usr/share/applications/Ostrilon.desktop /usr/share/applications/Ostrilon_serial.desktop \
    /usr/share/man/man1/ostrilon-cli.1.gz /usr/share/man/man1/Ostrilon.1.gz /usr/share/man/man1/Ostrilon_serial.1.gz /usr/share/doc/ostrilon/copyright /usr/share/doc/ostrilon/changelog.Debian.gz
  icons ostrilon; icons ostrilon-serial)
expect quorvane "${quorvane_files[@]}"
expect ostrilon "${ostrilon_files[@]}"
expect meter-emulators /usr/bin/meter34-sim /usr/bin/counter5x-sim \
  /usr/share/man/man1/meter34-sim.1.gz /usr/share/man/man1/counter5x-sim.1.gz \
  /usr/share/doc/meter-emulators/copyright /usr/share/doc/meter-emulators/changelog.Debian.gz

# Man pages keep the Russian texts of the programs' --help (a page made
# in a locale without UTF-8 would show them as question marks).
for deb in "$dir"/*.deb; do
  tmp=$(mktemp -d)
  dpkg-deb -x "$deb" "$tmp"
  for page in "$tmp"/usr/share/man/man1/*.gz; do
    if zcat "$page" | grep -q '????'; then echo "$(basename "$page"): Cyrillic lost"; status=1; fi
  done
  rm -rf "$tmp"
done

# The desktop entries as the desktop reads them.
for entry in packaging/desktop/*.desktop; do
  desktop-file-validate "$entry" || status=1
done

for deb in "$dir"/*.deb; do
  report=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
  [ -n "$report" ] && echo "$report"
  if grep -q '^E: ' <<<"$report"; then status=1; fi
done
[ $status -eq 0 ] && echo "packages checked: $(ls "$dir"/*.deb | xargs -n1 basename | tr '\n' ' ')"
exit $status
