# text_files DIR COUNT SIZE: COUNT files of SIZE bytes of English-like text
# (compresses about 3:1, as documents do) named f00000 ... The same words
# in the same order each time, so runs compare alike. Sourced by the
# benchmarks and the end-to-end tests.
text_files() {
  mkdir -p "$1"
  awk -v n=$(($2 * $3)) 'BEGIN {
    srand(7)
    split("the of and to in is you that it he was for on are as with his they at be this have from or one had by word but not what all were we when your can said there use an each which she do how their if will up other about out many then them these so some her would make like him into time has look two more write go see number no way could people my than first water been call who oil its now find long down day did get come made may part", w, " ")
    total = 0
    while (total < n) { s = w[int(rand() * 100) + 1] (rand() < 0.08 ? "\n" : " "); printf "%s", s; total += length(s) }
  }' | head -c $(($2 * $3)) | split -b "$3" -a 5 -d - "$1/f"
}
