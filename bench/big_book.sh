# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the benches that need a long book.
#
# write_big_book FILE ROWS writes the source of a book of ROWS passages (see
# tools/README.md) to FILE: mycounter and id 1 to ROWS, the header
# "Passage N" and a body of 60 words, about 330 characters.
write_big_book() {
  awk -v rows="$2" 'BEGIN {
    srand(7)
    split("the a door well lamp window traveller wind water hand friend house night " \
          "morning road stone river garden silence word", w, " ")
    for (i = 1; i <= rows; i++) {
      body = ""
      for (k = 0; k < 60; k++) body = body (k ? " " : "") w[int(rand() * 20) + 1]
      printf "record %d %d\nheader \"Passage %d\"\nbody \"%s.\"\n\n", i, i, i, body
    }
  }' >"$1"
}
