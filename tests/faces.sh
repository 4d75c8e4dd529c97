#!/bin/sh
# Usage: faces.sh SRC
# A part of the program includes from another part only that part's face:
# the header named after its folder (reader/reader.h, table/table.h,
# platform/platform.h), or a header at the top of SRC. Includes name no
# folder: a header is found beside its includer or in the include folders of
# the parts the includer links, which the build keeps to the layers below.
set -u
src=$1
failed=0
for file in $(find "$src" -name '*.cpp' -o -name '*.h' | sort); do
  folder=$(dirname "$file")
  for header in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
    case $header in
    */*)
      echo "$file: #include \"$header\" names a folder"
      failed=1
      continue
      ;;
    esac
    if [ -f "$folder/$header" ] || [ -f "$src/$header" ] ||
      [ -f "$src/${header%.h}/$header" ]; then
      continue
    fi
    echo "$file: #include \"$header\" is not beside it, nor a part's face"
    failed=1
  done
done
exit $failed
