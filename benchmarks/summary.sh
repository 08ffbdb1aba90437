# The timing scripts' summary of a run series (sourced, not run).
#
# summary LABEL FILE [DECIMALS]: FILE holds one time in µs a line; prints
# its median, fastest and slowest in ms (DECIMALS places, default 1) after
# LABEL, and writes the median in µs to file descriptor 3.
summary() {
  sort -n "$2" | awk -v what="$1" -v places="${3:-1}" '{ t[NR] = $1 }
    END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
          f = "%9." places "f ms"
          printf "%-22s median " f "   fastest " f "   slowest " f "   (%d runs)\n",
                 what, m / 1000, t[1] / 1000, t[NR] / 1000, NR
          printf "%d\n", m > "/dev/fd/3" }'
}
