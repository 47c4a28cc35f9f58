#!/usr/bin/env bash
# cmake --install puts the programs, the menu entry, the icon and the user guide where a Linux
# desktop and the program find them, and the installed programs answer --help without a display.
set -euo pipefail
build="$1"
prefix="$2"
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/kds bin/kdsctl share/applications/kds.desktop \
         share/icons/hicolor/scalable/apps/kds.svg share/doc/kds/guide/index.html \
         share/doc/kds/guide/images/main-window.png; do
    [ -e "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done
[ -x "$prefix/bin/kds" ] && [ -x "$prefix/bin/kdsctl" ]
grep -qx 'Exec=kds' "$prefix/share/applications/kds.desktop"
grep -qx 'Icon=kds' "$prefix/share/applications/kds.desktop"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/kds.desktop"
fi
# Whole outputs first: grep -q would stop reading early and fail the pipe.
kds_help=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$prefix/bin/kds" --help)
grep -q -- '--home DIR' <<<"$kds_help" || { echo "kds --help: $kds_help"; exit 1; }
ctl_help=$("$prefix/bin/kdsctl" --help)
grep -q -- 'check --group ID --all' <<<"$ctl_help" || { echo "kdsctl --help: $ctl_help"; exit 1; }
echo ok
