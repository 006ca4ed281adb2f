# Sourced by make_dist.sh and make_deb.sh: the binaries of a build's
# programs.txt (program, binary, ..., its role), staged for a package.
#
# stage_programs LIST BINDIR DEST LINK FILES: copies every build's binary
# named in LIST from BINDIR into DEST once (their names, one a line, into
# FILES), and names each reference build whose binary has a name of its
# own under its program's name too (the runner starts that one), with LINK
# made in DEST ("ln" for a hard link, "ln -s" for a symbolic one); benchlog
# goes with them.  Fails, saying which, when a binary listed was not built.
stage_programs() {
  _list=$1 _bindir=$2 _dest=$3 _link=$4 _files=$5
  awk -F '\t' 'NF >= 2 { print $2 }' "$_list" | sort -u > "$_files" || return 1
  while read -r _f; do
    [ -f "$_bindir/$_f" ] || { echo "$_bindir/$_f is listed but not built" >&2; return 1; }
    cp "$_bindir/$_f" "$_dest/" || return 1
  done < "$_files"
  awk -F '\t' 'NF >= 2 && $4 == "reference" && $1 != $2 { print $1 "\t" $2 }' "$_list" |
    while IFS="$(printf '\t')" read -r _program _binary; do
      (cd "$_dest" && $_link "$_binary" "$_program") || exit 1
    done || return 1
  cp "$_bindir/benchlog" "$_dest/"
}
