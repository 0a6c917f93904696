#!/bin/sh
# Writes a man page from a template and the program's own --help, so that the
# page's option list is always the one the program prints.
# Usage: man.sh PROGRAM VERSION TEMPLATE > PAGE
set -e
program=$1 version=$2 template=$3
help=$("$program" --help)
options=$(printf '%s\n' "$help" | awk '
  # An option line: two blanks, the option and its argument, two or more blanks, the text.
  /^  --/ {
    line = substr($0, 3)
    split(line, parts, /  +/)
    left = parts[1]
    text = substr(line, length(left) + 1)
    sub(/^ +/, "", text)
    gsub(/\\/, "\\e", text)
    if (text ~ /^[.'"'"']/) text = "\\&" text
    # Long lists of settings may break after a comma or a bar.
    gsub(/,/, ",\\:", text)
    gsub(/\|/, "|\\:", text)
    n = split(left, words, " ")
    out = "\\fB" words[1] "\\fR"
    for (i = 2; i <= n; i++) out = out " \\fI" words[i] "\\fR"
    gsub(/-/, "\\-", out)
    print ".TP"
    print out
    print text
  }')
while IFS= read -r line; do
  case $line in
    @OPTIONS@) printf '%s\n' "$options" ;;
    *) printf '%s\n' "$line" | sed "s/@VERSION@/$version/g" ;;
  esac
done < "$template"
