#!/bin/sh
# An installation into a temporary prefix: every program in bin/, and a window
# program whose own folder is not writable keeps its settings under
# $XDG_CONFIG_HOME/<program>/ instead of beside itself.
# usage: installed-layout.sh BUILD_DIR
set -eu
build=$1
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
for program in Quorvane_v3_4 Ostrilon Ostrilon_serial quorvane-cli ostrilon-cli meter34-sim counter5x-sim; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program not installed"
done
for file in share/applications/Quorvane_v3_4.desktop share/icons/hicolor/scalable/apps/quorvane.svg \
            share/man/man1/quorvane-cli.1.gz share/Quorvane_v3_4/template.html; do
  [ -f "$prefix/$file" ] || fail "$file not installed"
done
template="share/Quorvane_v3_4/Шаблоны протоколов параметризации/3_4.docx"
[ -f "$prefix/$template" ] || fail "$template not installed"

# The user who runs the programs may not write into bin/: as root, run them
# as nobody; otherwise take the write permission away.
xdg=$tmp/xdg
mkdir -p "$xdg"
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$xdg"
  as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
else
  chmod 555 "$prefix/bin"
  as_user() { "$@"; }
fi

for program in Quorvane_v3_4 Ostrilon; do
  # The window closes on SIGTERM and saves its settings as it closes.
  as_user env HOME="$tmp" XDG_CONFIG_HOME="$xdg" XDG_RUNTIME_DIR="$xdg" QT_QPA_PLATFORM=offscreen \
    timeout -s TERM 4 "$prefix/bin/$program" >/dev/null 2>&1 || true
  [ -f "$xdg/$program/$program.INI" ] || fail "$program kept no settings under \$XDG_CONFIG_HOME/$program/"
  [ ! -e "$prefix/bin/$program.INI" ] || fail "$program wrote its settings into its unwritable folder"
done
echo "installed layout checked"
