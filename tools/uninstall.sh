#!/bin/sh
# Removes what `cmake --install` put under PREFIX (./run --uninstall: ~/.local), and nothing of
# the player's: the game folder of the installed command is PREFIX/share/delvorix too, and its
# score file and saves stay there.
set -eu
prefix=${1:?usage: tools/uninstall.sh PREFIX}
removed=0
for file in bin/delvorix libexec/delvorix/delvorix share/delvorix/DELVORIX.OVL \
  share/delvorix/DELVORIX.OV1 share/applications/delvorix.desktop \
  share/icons/hicolor/32x32/apps/delvorix.png share/icons/hicolor/64x64/apps/delvorix.png \
  share/metainfo/io.github.delvorix.delvorix.metainfo.xml share/man/man6/delvorix.6.gz \
  share/man/man5/delvorix-script.5.gz share/doc/delvorix/copyright \
  share/doc/delvorix/changelog.gz share/doc/delvorix/examples/first-steps.txt; do
  if [ -e "$prefix/$file" ] || [ -L "$prefix/$file" ]; then
    rm -f -- "$prefix/$file"
    removed=$((removed + 1))
  fi
done
# The folders of its own, once empty.
for folder in libexec/delvorix share/delvorix share/doc/delvorix/examples share/doc/delvorix; do
  rmdir -- "$prefix/$folder" 2>/dev/null || true
done
echo "delvorix: removed $removed files from $prefix"
if [ -d "$prefix/share/delvorix" ]; then
  echo "delvorix: the game folder $prefix/share/delvorix is the player's and stays (remove it for the scores and saves too)"
fi
