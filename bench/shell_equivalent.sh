#!/bin/sh
# The packet run's job done by a POSIX shell with mv and cp, the yardstick of the whole-run
# benchmark: read the three lines of brixsel.cfg, rename u<id> to u<id>.<nnn>, back up ftp.ext
# to ftpext.old and write the next number. Started in the directory that holds brixsel.cfg,
# which stands for the drive; names are taken as written, without DOS's matching of case.
set -eu
cr=$(printf '\r')

{
  IFS= read -r drive
  IFS= read -r directory
  IFS= read -r id
} <brixsel.cfg
directory=${directory%"$cr"}
id=${id%"$cr"}

# \PKT\IN becomes PKT/IN, below the drive's directory.
rest=${directory#\\}
path=.
while [ -n "$rest" ]; do
  case $rest in
  *\\*)
    path=$path/${rest%%\\*}
    rest=${rest#*\\}
    ;;
  *)
    path=$path/$rest
    rest=
    ;;
  esac
done
cd "$path"

ext=
IFS= read -r ext <ftp.ext || true
ext=${ext%"$cr"}

mv "u$id" "u$id.$ext"
if [ -e ftpext.old ]; then rm -f ftpext.old; fi
cp ftp.ext ftpext.old

value=${ext#0}
value=${value#0}
printf '%03d\r\n' $(((value + 1) % 1000)) >ftp.ext
