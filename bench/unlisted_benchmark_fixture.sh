#!/bin/sh
# Lists, as a benchmark binary lists its own, one benchmark that no row of bench/run's ROWS reads:
# the suite expects bench/run --check-rows to fail on it with the line to add.
echo "M34ToNothing_ours/64/manual_time"
