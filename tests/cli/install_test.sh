#!/usr/bin/env bash
# cmake --install puts the programs, the menu entry and the icon where a Linux desktop finds
# them, and the installed programs answer --help without a display.
set -euo pipefail
build="$1"
prefix="$2"
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/kds bin/kdsctl share/applications/kds.desktop \
         share/icons/hicolor/scalable/apps/kds.svg; do
    [ -e "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done
[ -x "$prefix/bin/kds" ] && [ -x "$prefix/bin/kdsctl" ]
grep -qx 'Exec=kds' "$prefix/share/applications/kds.desktop"
grep -qx 'Icon=kds' "$prefix/share/applications/kds.desktop"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/kds.desktop"
fi
# The help is read whole first: grep -q stops reading at its match, and under pipefail the
# writer's broken pipe would fail the test at random.
help=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$prefix/bin/kds" --help)
grep -q -- '--home DIR' <<<"$help"
help=$("$prefix/bin/kdsctl" --help)
grep -q -- 'check --group ID --all' <<<"$help"
echo ok
