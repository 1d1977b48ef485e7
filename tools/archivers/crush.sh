#!/bin/sh
# Stand-in for CRUSH.EXE and UNCRUSH.EXE: Crush has no Linux tool, so this
# script hands a Crush run to the archiver adapters beside it, by the
# archive's type, and answers with their exit code.
#   CRUSH.EXE -m -r [-j | -l] ARCHIVE SPEC...   pack and move (-j ARJ, -l LHA, else ZIP)
#   UNCRUSH.EXE ARCHIVE                         unpack (type by the archive's extension)
here=$(dirname "$0")
name=$(basename "$0" | tr '[:lower:]' '[:upper:]')
if [ "$name" = "UNCRUSH.EXE" ] || [ "$name" = "UNCRUSH" ]; then
    [ $# -eq 1 ] || { echo "UNCRUSH: one archive expected" >&2; exit 7; }
    case $(printf '%s' "$1" | tr '[:lower:]' '[:upper:]') in
        *.ARJ) exec "$here/ARJ.EXE" x -r -jf -jyc "$1" ;;
        *.LZH) exec "$here/LHA.EXE" x "$1" ;;
        *.ZIP) exec "$here/PKUNZIP.EXE" -d "$1" ;;
    esac
    echo "UNCRUSH: not an ARJ, LHA or ZIP archive: $1" >&2
    exit 7
fi
move=no
recurse=no
type=ZIP
while [ $# -gt 0 ]; do
    case $(printf '%s' "$1" | tr '[:lower:]' '[:upper:]') in
        -M) move=yes ;;
        -R) recurse=yes ;;
        -J) type=ARJ ;;
        -L) type=LHA ;;
        -*) echo "CRUSH: unknown switch $1" >&2; exit 7 ;;
        *) break ;;
    esac
    shift
done
[ $# -ge 1 ] || { echo "CRUSH: no archive named" >&2; exit 7; }
[ $move = yes ] && [ $recurse = yes ] || { echo "CRUSH: -m -r expected" >&2; exit 7; }
case $type in
    ARJ) exec "$here/ARJ.EXE" m -r -jf "$@" ;;
    LHA) exec "$here/LHA.EXE" m /r2x1 "$@" ;;
    *) exec "$here/PKZIP.EXE" -m -rp "$@" ;;
esac
