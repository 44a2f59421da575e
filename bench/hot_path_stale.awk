# Lists the lines of the hot-path layout that placed nothing: reads the
# linker's map of an executable linked with app/hot_path.ld, where the
# linker repeats each line of the script (" *libc.a:malloc.o(.text)") in
# front of the input sections it placed.
#
#   awk -f hot_path_stale.awk LINK.map     prints one unmatched line each

function settle() {
  if (pending != "" && !placed) print pending
  pending = ""
}

/^\.[^ ]+/ {
  settle()
  inside = ($1 ~ /\.hot_path$/)
  next
}
!inside { next }
/^ \*fill\*/ { next }
/^ \*/ {
  settle()
  pending = substr($0, 2)
  placed = 0
  next
}
/^ [^ ]/ { placed = 1 }
END { settle() }
