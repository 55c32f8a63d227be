# qmtool's answers to good and bad command lines: exit status, and one clear line on stderr.

include(${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake)

set(identity 1 0 0 0 0 1 0 0 0 0 1 0)

# Good input. (No square brackets in patterns: they would split the argument list.)
expect_run(STATUS 0 STDOUT "angles +0.5 0.25.* -0.75"
    ARGS euler --order ZXY --matrix 0.561267 -0.498786 -0.6604483 1 0.4645214 0.8503006 -0.247404 2 0.6849812 -0.1679327 0.7089424 3)
expect_run(STATUS 0 STDOUT "\"matrix\": ..1, 0, 0, 1."
    ARGS euler --order XYZ --angles 0 0 0 --translation 1 2 3 --json)
# Sines and cosines of a huge angle come out huge; every row is still printed whole.
set(number " +-?[0-9]+\\.[0-9]+")
set(row "\\|${number}${number}${number} \\| +0 \\|\n")
expect_run(STATUS 0 STDOUT "^${row}${row}${row}$" ARGS euler --order XYZ --angles -13493039104 0 0)
expect_run(STATUS 0 STDOUT "\"yaw\": 0, \"pitch\": -0, \"roll\": 0"
    ARGS ypr --matrix ${identity} --json)
expect_run(STATUS 0 STDOUT "\"order\": \"XZY\"" ARGS identify --matrix ${identity} --tolerance 0 --json)
expect_run(STATUS 0 STDOUT "\"tolerance\": 1e-06}" ARGS identify --matrix ${identity} --json)
expect_run(STATUS 0 STDOUT "\"tolerance\": 1e-06}" ARGS identify --matrix ${identity} --json)
expect_run(STATUS 0 STDOUT "\"order\": \"XZY\", \"tolerance\": null"
    ARGS identify --matrix ${identity} --tolerance inf --json)
expect_run(STATUS 0 STDOUT "\"order\": null" ARGS identify --matrix 1 0 0 0 0 1 0 0 0 0 -1 0 --json)
expect_run(STATUS 0 STDOUT "\"x\": 0, \"y\": 0, \"z\": 0, \"w\": 1" ARGS quat --matrix ${identity} --json)
expect_run(STATUS 0 STDOUT "Usage: qmtool euler .*--angles FLOAT x 3 .*--matrix FLOAT x 12 "
    ARGS euler --help)
expect_run(STATUS 0 STDOUT "--tolerance FLOAT=1e-06 " ARGS identify --help)
expect_run(STATUS 0 STDOUT "--sort KEY=total .*--top N=0 " ARGS profile summary --help)
expect_run(STATUS 0 STDOUT "Usage: qmtool " ARGS --help)
# Numbers that begin with a minus sign and no digit are numbers, not options.
expect_run(STATUS 0 STDOUT "\"matrix\": ..1, 0, 0, 0., .0, 0.87758255, 0.47942555, 0"
    ARGS euler --order XYZ --angles -.5 0 0 --json)
expect_run(STATUS 0 STDOUT "\"matrix\": ..null, null" ARGS euler --order XYZ --angles 0 0 -inf --json)
expect_run(STATUS 0 STDOUT "\"x\": 0, \"y\": 0, \"z\": 0, \"w\": 1"
    ARGS quat --matrix 1 0 0 -inf 0 1 0 -nan 0 0 1 -Infinity --json)
expect_run(STATUS 0 STDOUT "^qmtool ${VERSION}\n$" ARGS --version)
# A file of matrices, taken apart in one batch: one line of results each, comments skipped.
set(matrices "${CMAKE_CURRENT_BINARY_DIR}/qmtool_matrices.txt")
string(REPLACE ";" " " identity_line "${identity}")
file(WRITE ${matrices} "# the identity, then a rotation\n${identity_line}\n\n"
    "0.561267 -0.498786 -0.6604483 1 0.4645214 0.8503006 -0.247404 2 0.6849812 -0.1679327 0.7089424 3\n")
expect_run(STATUS 0 STDOUT "^0 -0 0 0 0 0\n-0.75[0-9]* 0.25[0-9]* 0.5[0-9]* 1 2 3\n$"
    INPUT ${matrices} ARGS ypr --file -)
expect_run(STATUS 0 STDOUT "\"angle0\": 0.5[0-9]*, \"angle1\": 0.25[0-9]*, \"angle2\": -0.75"
    INPUT ${matrices} ARGS euler --order ZXY --file - --json)
file(WRITE ${matrices} "1 0 0 0 0 1 0 0 0 0 1\n")
expect_run(STATUS 2 STDERR "standard input line 1 takes 12 numbers, got 11"
    INPUT ${matrices} ARGS ypr --file -)
file(REMOVE ${matrices})
expect_run(STATUS 2 STDERR "cannot read 'no-such-file.txt'" ARGS ypr --file no-such-file.txt)

# Bad input: one line on stderr, exit status 2.
expect_run(STATUS 2 STDERR "takes 12 numbers|12 required" ARGS quat --matrix 1 2 3)
expect_run(STATUS 2 STDERR "'Q' is not one of X, Y, Z" ARGS euler --order ZQY --angles 1 2 3)
expect_run(STATUS 2 STDERR "three axis letters" ARGS euler --order ZX --angles 1 2 3)
expect_run(STATUS 2 STDERR "'abc' is not a number" ARGS quat --matrix 1 0 0 0 0 1 0 0 0 0 1 abc)
expect_run(STATUS 2 STDERR "'1x' is not a number" ARGS ypr --angles 1x 0 0)
foreach(tolerance IN ITEMS -1 -1e-30 -inf nan -nan)
    expect_run(STATUS 2 STDERR "--tolerance takes 0 or more, got -?(1|1e-30|inf|nan)"
        ARGS identify --matrix ${identity} --tolerance ${tolerance})
endforeach()
expect_run(STATUS 2 STDERR "give one of --angles, --matrix or --file" ARGS ypr)
expect_run(STATUS 2 STDERR "give one of --angles, --matrix or --file"
    ARGS euler --order XYZ --angles 1 2 3 --matrix ${identity})
expect_run(STATUS 2 STDERR "give one of --angles, --matrix or --file"
    ARGS ypr --matrix ${identity} --file -)
expect_run(STATUS 2 STDERR "--translation goes with composing"
    ARGS euler --order XYZ --matrix ${identity} --translation 1 2 3)
expect_run(STATUS 2 ARGS euler --angles 1 2 3)
expect_run(STATUS 2 ARGS no-such-command)
expect_run(STATUS 2 STDERR "no command given; run qmtool --help" ARGS)

# Output that cannot be written is exit status 1, whichever command printed it.
expect_output_failure(clock --json)
expect_output_failure(quat --matrix ${identity})
expect_output_failure(euler --order XYZ --angles 0 0 0)
expect_output_failure(--help)
