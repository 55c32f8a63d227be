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
expect_run(STATUS 0 STDOUT "\"order\": \"XZY\", \"tolerance\": null"
    ARGS identify --matrix ${identity} --tolerance inf --json)
expect_run(STATUS 0 STDOUT "\"order\": null" ARGS identify --matrix 1 0 0 0 0 1 0 0 0 0 -1 0 --json)
expect_run(STATUS 0 STDOUT "\"x\": 0, \"y\": 0, \"z\": 0, \"w\": 1" ARGS quat --matrix ${identity} --json)
expect_run(STATUS 0 STDOUT "--tolerance FLOAT=1e-06 " ARGS identify --help)
expect_run(STATUS 0 STDOUT "--sort KEY=total .*--top N=0 " ARGS profile summary --help)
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
expect_run(STATUS 0 STDOUT "^0 0 0 0 0 0\n-0.75[0-9]* 0.25[0-9]* 0.5[0-9]* 1 2 3\n$"
    INPUT ${matrices} ARGS ypr --file -)
expect_run(STATUS 0 STDOUT "\"angle0\": 0.5[0-9]*, \"angle1\": 0.25[0-9]*, \"angle2\": -0.75"
    INPUT ${matrices} ARGS euler --order ZXY --file - --json)
file(WRITE ${matrices} "1 0 0 0 0 1 0 0 0 0 1\n")
expect_run(STATUS 2 STDERR "standard input line 1 takes 12 numbers, got 11"
    INPUT ${matrices} ARGS ypr --file -)
file(REMOVE ${matrices})

# Help, asked for in each way, and what it shows of each option's values.
expect_run(STATUS 0 STDOUT "^qmtool: transform math.*Usage: qmtool .*qmtool help COMMAND" ARGS --help)
expect_run(STATUS 0 STDOUT "^qmtool: transform math.*Usage: qmtool " ARGS help)
expect_run(STATUS 0 STDOUT "Usage: qmtool euler .*--order AXES REQUIRED .*--angles FLOAT x 3 .*--matrix FLOAT x 12 .*--file FILE "
    ARGS help euler)
expect_run(STATUS 0 STDOUT "Usage: qmtool euler " ARGS euler --help)
expect_run(STATUS 0 STDOUT "Usage: qmtool shm read .*SIZE BYTES " ARGS help shm read)
expect_run(STATUS 0 STDOUT "creates the objects when missing.*SIZE BYTES .*--file FILE "
    ARGS shm write --help)
expect_run(STATUS 0 STDOUT "--keep " ARGS demo --help)
foreach(command IN ITEMS "" euler ypr identify quat clock profile "profile summary" shm "shm read"
        "shm write" "shm watch" "shm remove" demo)
    separate_arguments(words UNIX_COMMAND "${command}")
    qmtool_command(run options ${words} --help)
    execute_process(COMMAND ${run} ${options} RESULT_VARIABLE status OUTPUT_VARIABLE out)
    if(NOT status EQUAL 0 OR out MATCHES " TEXT")
        message(SEND_ERROR "qmtool ${command} --help: status ${status}, a value shown as TEXT:\n${out}")
    endif()
endforeach()

# Zeros read as 0 in the human forms, -0 included; JSON keeps the sign.
expect_run(STATUS 0 STDOUT "^yaw pitch roll +0 0 0\ntranslation +0 0 0\n$" ARGS ypr --matrix ${identity})
expect_run(STATUS 0 STDOUT "^order +XYZ\nangles +0 0 0\n" ARGS euler --order XYZ --matrix ${identity})
expect_run(STATUS 0 STDOUT "\"angles\": .-0, 0, 0." ARGS euler --order XYZ --matrix ${identity} --json)
expect_run(STATUS 0 STDOUT "\ntranslation +0 0 0\n$" ARGS euler --order XYZ --matrix 1 0 0 -0 0 1 0 0 0 0 1 0)
expect_run(STATUS 0 STDOUT "\"translation\": .-0, 0, 0." ARGS euler --order XYZ --matrix 1 0 0 -0 0 1 0 0 0 0 1 0 --json)
expect_run(STATUS 0 STDOUT "^no removal sequence within tolerance 0\n$"
    ARGS identify --matrix 1 0 0 0 0 1 0 0 0 0 -1 0 --tolerance -0)
qmtool_command(run options euler --order XYZ --angles 0 0 0 --translation -0 0 0)
execute_process(COMMAND ${run} ${options} OUTPUT_VARIABLE out)
if(out MATCHES "-0" OR NOT out MATCHES "1.0000000")
    message(SEND_ERROR "the identity is printed with a negative zero:\n${out}")
endif()

# Bad command lines, each with the one line qmtool says for it (exit status 2): the tool's own
# words, never the parser's, and for a command line that is not understood the command to ask
# for --help. Each case is the arguments, " => " and a pattern of the whole line after "qmtool: ".
set(directory "${CMAKE_CURRENT_BINARY_DIR}")
set(missing "${CMAKE_CURRENT_BINARY_DIR}/no-such-folder")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/qmtool_report.txt" "Update : 2\n")
set(report "${CMAKE_CURRENT_BINARY_DIR}/qmtool_report.txt")
set(bad_command_lines
    "bogus => unknown command 'bogus' \\(run qmtool --help\\)"
    "-v => unknown option '-v' \\(run qmtool --help\\)"
    "--verbose clock => unknown option '--verbose' \\(run qmtool --help\\)"
    "help bogus => unknown command 'bogus' \\(run qmtool --help\\)"
    "bogus --help => unknown command 'bogus' \\(run qmtool --help\\)"
    "shm bogus => unknown command 'bogus' \\(run qmtool shm --help\\)"
    "shm => shm needs a command: read, write, watch, remove \\(run qmtool shm --help\\)"
    "profile => profile needs a command: summary \\(run qmtool profile --help\\)"
    "euler --angles 1 2 3 => euler needs --order \\(run qmtool euler --help\\)"
    "shm read => shm read needs NAME and MUTEX \\(run qmtool shm read --help\\)"
    "euler --order XYZ -v --angles 1 2 3 => unknown option '-v' \\(run qmtool euler --help\\)"
    "clock -x => unknown option '-x' \\(run qmtool clock --help\\)"
    "quat --json --matrix ${identity_line} extra => unexpected argument 'extra' \\(run qmtool quat --help\\)"
    "euler --order XYZ -5 => unexpected argument '-5' \\(run qmtool euler --help\\)"
    "euler --order XYZ --angles 1 2 => --angles takes 3 numbers, got 2 \\(run qmtool euler --help\\)"
    "euler --order XYZ --angles 1 2 3 4 => --angles takes 3 numbers, got 4 \\(run qmtool euler --help\\)"
    "euler --order XYZ --angles 1 2 3 -inf => --angles takes 3 numbers, got 4 \\(run qmtool euler --help\\)"
    "ypr --translation 1 2 3 4 --angles 1 2 3 => --translation takes 3 numbers, got 4 \\(run qmtool ypr --help\\)"
    "quat --matrix 1 2 3 => --matrix takes 12 numbers, got 3 \\(run qmtool quat --help\\)"
    "euler --order XYZ --angles => --angles needs 3 numbers \\(run qmtool euler --help\\)"
    "ypr --file => --file needs a value \\(run qmtool ypr --help\\)"
    "euler --order XYZ --order XYZ --angles 1 2 3 => --order is given more than once \\(run qmtool euler --help\\)"
    "quat --matrix ${identity_line} --json=maybe => --json takes no value, got '--json=maybe' \\(run qmtool quat --help\\)"
    "shm read a b 16 --raw --json => only one of --raw and --json \\(run qmtool shm read --help\\)"
    "profile summary ${report} --top abc => --top: 'abc' is not a whole number \\(run qmtool profile summary --help\\)"
    "profile summary ${report} --top 99999999999 => --top: '99999999999' is not from -2147483648 to 2147483647 \\(run qmtool profile summary --help\\)"
    "shm watch a b 16 --interval 0 => --interval: '0' is not from 1 to 3600000 \\(run qmtool shm watch --help\\)"
    "shm watch a b 16 --interval 1.5 => --interval: '1.5' is not a whole number from 1 to 3600000 \\(run qmtool shm watch --help\\)"
    "identify --matrix ${identity_line} --tolerance abc => --tolerance: 'abc' is not a number"
    "identify --matrix ${identity_line} --tolerance 1e99 => --tolerance: '1e99' is out of the range of a float"
    "quat --matrix 1 0 0 0 0 1 0 0 0 0 1 abc => --matrix: 'abc' is not a number"
    "ypr --angles 1x 0 0 => --angles: '1x' is not a number"
    "euler --order ZQY --angles 1 2 3 => axis 'Q' is not one of X, Y, Z"
    "euler --order ZX --angles 1 2 3 => --order takes three axis letters such as ZXY, got 'ZX'"
    "ypr => give one of --angles, --matrix or --file"
    "euler --order XYZ --angles 1 2 3 --matrix ${identity_line} => give only one of --angles, --matrix or --file"
    "ypr --matrix ${identity_line} --file - => give only one of --angles, --matrix or --file"
    "euler --order XYZ --matrix ${identity_line} --translation 1 2 3 => --translation goes with composing, not with --matrix or --file"
    "ypr --file ${missing}/m.txt => cannot read '${missing}/m.txt': No such file or directory"
    "ypr --file ${directory} => cannot read '${directory}': (Is a directory|Permission denied)"
    "profile summary ${report} --svg ${missing}/chart.svg => cannot create ${missing}/chart.svg: No such file or directory")
foreach(case IN LISTS bad_command_lines)
    string(FIND "${case}" "=> " arrow)
    string(SUBSTRING "${case}" 0 ${arrow} given)
    math(EXPR after "${arrow} + 3")
    string(SUBSTRING "${case}" ${after} -1 said)
    separate_arguments(words UNIX_COMMAND "${given}")
    expect_run(STATUS 2 STDERR "^qmtool: ${said}\n$" ARGS ${words})
endforeach()
file(REMOVE "${report}")
expect_run(STATUS 2 STDERR "^qmtool: no command given. run qmtool --help for the list\n$" ARGS)

# What the parser would have said, for any command line: none of it reaches the user.
set(parser_words "is required|A subcommand|Could not convert|not expected|excludes|At Most|At least|not in range|cannot read the command line")
foreach(case IN LISTS bad_command_lines)
    string(FIND "${case}" "=> " arrow)
    string(SUBSTRING "${case}" 0 ${arrow} given)
    separate_arguments(words UNIX_COMMAND "${given}")
    qmtool_command(run options ${words})
    execute_process(COMMAND ${run} ${options} OUTPUT_QUIET ERROR_VARIABLE err)
    if(err MATCHES "${parser_words}")
        message(SEND_ERROR "qmtool ${given}: the parser's words: ${err}")
    endif()
endforeach()

# The SVG's fonts are the ones docs/qmtool.md names, in its order.
set(scratch "${CMAKE_CURRENT_BINARY_DIR}/qmtool_command_line_test")
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}")
file(WRITE "${scratch}/report.txt" "Update : 2\n")
expect_run(STATUS 0 ARGS profile summary "${scratch}/report.txt" --svg "${scratch}/chart.svg")
file(READ "${scratch}/chart.svg" svg)
file(READ "${DOCS}/qmtool.md" page)
string(REPLACE "\n" " " page "${page}")
if(NOT svg MATCHES "font-family=\"([^\"]+)\"")
    message(SEND_ERROR "chart.svg names no fonts:\n${svg}")
else()
    set(fonts "${CMAKE_MATCH_1}")
    string(FIND "${page}" "`${fonts}`" at)
    if(at LESS 0)
        message(SEND_ERROR "docs/qmtool.md does not give the SVG's font list `${fonts}`")
    endif()
endif()

# qmtool demo removes the folder it saved its report in when it is done, unless --keep, and says
# which. Only POSIX makes one: on Windows the report is the library's fixed path.
if(NOT DEFINED ENV{QMTOOL_EMULATOR})
    set(ENV{TMPDIR} "${scratch}")
    foreach(keep IN ITEMS "" --keep)
        qmtool_command(run options demo ${keep})
        execute_process(COMMAND ${run} ${options} RESULT_VARIABLE status OUTPUT_VARIABLE out)
        if(NOT status EQUAL 0 OR NOT out MATCHES "\nThe folder (${scratch}/qmtool-demo-[^ \n]+) ([^\n]+)\n")
            message(SEND_ERROR "qmtool demo ${keep}: status ${status}, says nothing of its folder:\n${out}")
            continue()
        endif()
        set(folder "${CMAKE_MATCH_1}")
        set(told "${CMAKE_MATCH_2}")
        if(keep STREQUAL "" AND (EXISTS "${folder}" OR NOT told STREQUAL "was removed (--keep keeps it)"))
            message(SEND_ERROR "qmtool demo left ${folder} (it says: ${told})")
        elseif(keep STREQUAL "--keep" AND (NOT EXISTS "${folder}/qmprofile.txt" OR NOT told STREQUAL "is kept (--keep)"))
            message(SEND_ERROR "qmtool demo --keep did not keep ${folder} (it says: ${told})")
        endif()
    endforeach()
    expect_run(STATUS 0 STDOUT "\"report_kept\": false}, \"shared_memory\"" ARGS demo --json)
    expect_run(STATUS 0 STDOUT "\"report_kept\": true}, \"shared_memory\"" ARGS demo --json --keep)
    file(GLOB folders "${scratch}/qmtool-demo-*")
    list(LENGTH folders count)
    if(NOT count EQUAL 2)
        message(SEND_ERROR "4 demos, 2 of them with --keep, left ${count} folders: ${folders}")
    endif()
    unset(ENV{TMPDIR})
endif()
file(REMOVE_RECURSE "${scratch}")

# Output that cannot be written is exit status 1, whichever command printed it.
expect_output_failure(clock --json)
expect_output_failure(quat --matrix ${identity})
expect_output_failure(euler --order XYZ --angles 0 0 0)
expect_output_failure(--help)
