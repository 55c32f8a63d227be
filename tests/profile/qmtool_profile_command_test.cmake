cmake_minimum_required(VERSION 3.18...3.25)
# qmtool clock and qmtool profile summary from the command line: what they print, the SVG they
# draw, and one stderr line with exit status 2 for a report they cannot read.
set(scratch "${WORK_DIR}/qmtool_profile_command_test")
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}")
file(WRITE "${scratch}/report.txt" "Update : 2\nUpdate : 4\nRender : shadows : 1.5\nnot a record\n")

include(${CMAKE_CURRENT_LIST_DIR}/../tools/expect_run.cmake)
set(QMTOOL_WORKING_DIRECTORY "${scratch}")
# The demo's folders go into the scratch folder, which goes at the end.
set(temporary "${scratch}/tmp")
file(MAKE_DIRECTORY "${temporary}")
set(ENV{TMPDIR} "${temporary}")

expect_run(STATUS 0 STDOUT "frequency +1000000000 ticks per second\nbase ticks +[0-9]+\nticks now" ARGS clock)
expect_run(STATUS 0 STDOUT "\"ticks_per_second\": 1000000000, \"base_ticks\": [0-9]+" ARGS clock --json)

expect_run(STATUS 0
    STDOUT "name +count +% +total ms +mean ms +stddev ms +min ms +p50 ms +p95 ms +p99 ms +max ms\nUpdate +2 +80.0 +6.000 +3.000 +1.000 +2.000 +2.000 +4.000 +4.000 +4.000\nRender : shadows +1 +20.0 +1.500 .*\n1 line skipped: not of the form NAME : MILLISECONDS\n$"
    ARGS profile summary report.txt)
expect_run(STATUS 0 STDOUT "^{\"file\": \"report.txt\", \"files\": .\"report.txt\"., \"records\": 3, \"scopes\": ..\"name\": \"Update\", \"count\": 2, \"percent\": 80, \"total_ms\": 6, \"mean_ms\": 3, \"stddev_ms\": 1, \"min_ms\": 2, \"p50_ms\": 2, \"p95_ms\": 4, \"p99_ms\": 4, \"max_ms\": 4}.*\"skipped_lines\": 1, \"long_lines\": 0}\n$"
    ARGS profile summary report.txt --json)
expect_run(STATUS 0 STDOUT "bar chart written to chart.svg" ARGS profile summary report.txt --svg chart.svg)
file(READ "${scratch}/chart.svg" svg)
if(NOT svg MATCHES "^<svg .*font-family=\"'DejaVu Sans Mono', 'Noto Sans Mono CJK SC', .*, monospace\".*>Update</text>.*>6.000 ms, count 2, mean 3.000 ms<.*>0</text>.*>6</text>.*>total time .ms.</text>\n</svg>\n$")
    message(SEND_ERROR "chart.svg does not hold the bars, the fonts and the axis:\n${svg}")
endif()

# - reads the report from standard input; --sort and --top pick the rows; the first skipped
# lines are named on stderr by number.
file(WRITE "${scratch}/sorting.txt" "few long : 9\nmany short : 3\nmany short : 3\nmany short : 3\nbroken\nmany short : 3\nmid : 2\nmid : 5\n")
expect_run(STATUS 0 INPUT "${scratch}/sorting.txt"
    STDOUT "^name +count +% +total ms.*\nfew long +1 +32.1 +9.000 .*\nmid +2 +25.0 +7.000 .*\nmany short +4 +42.9 +12.000 .*\n1 line skipped"
    STDERR "^qmtool: standard input: line 5 skipped: not of the form NAME : MILLISECONDS\n$"
    ARGS profile summary - --sort max --top 0)
expect_run(STATUS 0 STDOUT "^name +count .*\nmany short +4 .*\nfew long +1 .*\n1 line skipped"
    ARGS profile summary sorting.txt --top 2)
expect_run(STATUS 0 STDOUT "^name +count .*\nmany short +4 .*\n1 line skipped"
    ARGS profile summary sorting.txt --sort count --top 1)
expect_run(STATUS 0 STDOUT "^name +count .*\nfew long .*\nmany short .*\nmid "
    ARGS profile summary sorting.txt --sort name)
expect_run(STATUS 0 STDOUT "\"scopes\": ..\"name\": \"few long\", .*\"name\": \"mid\", \"count\": 2, \"percent\": 25, \"total_ms\": 7, \"mean_ms\": 3.5, \"stddev_ms\": 1.5, .*\"max_ms\": 5}., \"skipped"
    ARGS profile summary sorting.txt --sort p95 --top 2 --json)
expect_run(STATUS 2 STDERR "--sort takes name, count, percent, total, mean, stddev, min, p50, p95, p99 or max, got 'speed'"
    ARGS profile summary sorting.txt --sort speed)
expect_run(STATUS 0 STDOUT "^name +count .*\nmany short .*\nfew long .*\nmid "
    ARGS profile summary sorting.txt --sort percent)
expect_run(STATUS 0 STDOUT "^name +count .*\nmid .*\nfew long .*\nmany short "
    ARGS profile summary sorting.txt --sort stddev)

# Several reports, standard input among them, are merged by name; each one's skipped lines are
# named by its own line numbers.
expect_run(STATUS 0 INPUT "${scratch}/sorting.txt"
    STDOUT "^name .*\nmany short +4 .*\nfew long +1 .*\nmid +2 .*\nUpdate +2 +[0-9.]+ +6.000 .*\nRender : shadows +1 .*\n2 lines skipped: not of the form NAME : MILLISECONDS\n$"
    STDERR "^qmtool: report.txt: line 4 skipped: [^\n]*\nqmtool: standard input: line 5 skipped: [^\n]*\n$"
    ARGS profile summary report.txt -)
expect_run(STATUS 0 STDOUT "\"file\": \"report.txt, sorting.txt\", \"files\": .\"report.txt\", \"sorting.txt\"., \"records\": 10,"
    ARGS profile summary report.txt sorting.txt --json)

# A line longer than 64 KiB is skipped and counted; the lines after it are read.
string(REPEAT "x" 70000 long_name)
file(WRITE "${scratch}/long.txt" "${long_name} : 1\nafter : 2\n")
expect_run(STATUS 0 STDOUT "\nafter +1 .*\n1 line skipped: longer than 65536 bytes\n$"
    STDERR "^qmtool: long.txt: line 1 skipped: longer than 65536 bytes\n$"
    ARGS profile summary long.txt)

# Times of every size fit their column, and the same time has the same unit everywhere.
file(WRITE "${scratch}/sizes.txt" "huge : 1e308\nhuge : 1e308\nfast : 0.0231251\n")
expect_run(STATUS 0 STDOUT "^name +count +% +total µs +mean s +stddev ms +min s .*\nhuge +2 +100.0 +inf +1.000e\\+305 +0.000 +1.000e\\+305 .*\nfast +1 +0.0 +23.125 +0.000 +0.000 +0.000 "
    ARGS profile summary sizes.txt)
file(WRITE "${scratch}/unit.txt" "fast : 0.0231251\n")
expect_run(STATUS 0 STDOUT "^name +count +% +total µs +mean µs .*\nfast +1 +100.0 +23.125 +23.125 "
    ARGS profile summary unit.txt --svg unit.svg)
file(READ "${scratch}/unit.svg" svg)
if(NOT svg MATCHES ">23.125 µs, count 1, mean 23.125 µs<")
    message(SEND_ERROR "unit.svg does not give the table's times:\n${svg}")
endif()

expect_run(STATUS 2 STDERR "--top takes 0 or more, got -1" ARGS profile summary sorting.txt --top -1)

# A name of broken UTF-8 (a UTF-16 surrogate) comes out as U+FFFD per byte, in valid SVG and JSON.
string(ASCII 237 160 128 surrogate)
string(ASCII 239 191 189 replacement)
set(replaced "${replacement}${replacement}${replacement}")
file(WRITE "${scratch}/broken.txt" "bad${surrogate} : 1\n")
expect_run(STATUS 0 STDOUT "\"name\": \"bad${replaced}\"" ARGS profile summary broken.txt --json)
expect_run(STATUS 0 ARGS profile summary broken.txt --svg broken.svg)
file(READ "${scratch}/broken.svg" svg)
if(NOT svg MATCHES "<title>bad${replaced}</title>" OR svg MATCHES "${surrogate}")
    message(SEND_ERROR "broken.svg does not replace the broken bytes:\n${svg}")
endif()

# Bidirectional and other format characters are escaped in the table and replaced in the SVG.
string(ASCII 226 128 174 right_to_left_override)
file(WRITE "${scratch}/bidi.txt" "evil${right_to_left_override}txt.exe : 1\n")
expect_run(STATUS 0 STDOUT "\nevil\\\\u202Etxt.exe +1 " ARGS profile summary bidi.txt --svg bidi.svg)
file(READ "${scratch}/bidi.svg" svg)
if(svg MATCHES "${right_to_left_override}" OR NOT svg MATCHES ">evil${replacement}txt.exe<")
    message(SEND_ERROR "bidi.svg keeps the override:\n${svg}")
endif()

# The default report is qmprofile.txt in the working directory.
file(WRITE "${scratch}/qmprofile.txt" "Default : 7\n")
expect_run(STATUS 0 STDOUT "Default +1 +100.0 +7.000" ARGS profile summary)
file(REMOVE "${scratch}/qmprofile.txt")
expect_run(STATUS 2 STDERR "cannot open qmprofile.txt: No such file" ARGS profile summary)
expect_run(STATUS 2 STDERR "cannot read \\.: Is a directory" ARGS profile summary .)
expect_run(STATUS 2 STDERR "cannot create no-such-folder/chart.svg"
    ARGS profile summary report.txt --svg no-such-folder/chart.svg)
expect_run(STATUS 2 STDERR "cannot open missing.txt: No such file" ARGS profile summary report.txt missing.txt)
if(EXISTS /dev/full)
    expect_run(STATUS 1 STDERR "^qmtool: cannot write /dev/full: No space left on device\n$"
        ARGS profile summary report.txt --svg /dev/full)
endif()
expect_run(STATUS 2 ARGS profile)
file(WRITE "${scratch}/clean.txt" "Update : 2\n")
expect_output_failure(profile summary clean.txt)
expect_output_failure(profile summary clean.txt --json)

expect_output_failure(demo)
expect_output_failure(demo --json)
expect_run(STATUS 0
    STDOUT "^{\"math\": {\"order\": \"ZXY\", \"angles\": .0.5, 0.25, -0.75.,.*\"removal_sequence\": \"XYZ\".*}, \"profile\": {\"rounds\": 200, \"report\": \"[^\"]*qmtool-demo-[^\"]*qmprofile.txt\", \"summary\": {.*\"name\": \"demo: one round\", \"count\": 200,.*}, \"shared_memory\": {\"shared_object\": .*, \"host_wrote\": \"hello from the host\", \"child_answered\": \"child read .*\"}}\n$"
    ARGS demo --json)

# The demo saves its report outside the working directory, in a fresh folder of its own that
# only this user can enter, and says where: never in a folder someone else made ready for it.
expect_run(STATUS 0 STDOUT "The report lines went to [^\n]*qmtool-demo[^\n]*qmprofile.txt\n.*demo: one round +200 "
    ARGS demo)
if(EXISTS "${scratch}/qmprofile.txt")
    message(SEND_ERROR "qmtool demo wrote qmprofile.txt into the working directory")
endif()
file(MAKE_DIRECTORY "${temporary}/qmtool-demo")
file(WRITE "${temporary}/qmtool-demo/qmprofile.txt" "planted : 1\n")
set(folders "")
foreach(run IN ITEMS 1 2)
    execute_process(COMMAND ${QMTOOL} demo --keep WORKING_DIRECTORY "${scratch}"
        RESULT_VARIABLE status OUTPUT_VARIABLE out)
    if(NOT status EQUAL 0 OR NOT out MATCHES "The report lines went to ([^\n]*)/qmprofile.txt\n")
        message(SEND_ERROR "qmtool demo (run ${run}): status ${status}, output:\n${out}")
        continue()
    endif()
    set(folder "${CMAKE_MATCH_1}")
    if(NOT folder MATCHES "^${temporary}/qmtool-demo-" OR folder IN_LIST folders)
        message(SEND_ERROR "qmtool demo saved in ${folder}, not a fresh folder in ${temporary}")
    endif()
    execute_process(COMMAND stat -c %a "${folder}" OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT mode STREQUAL "700")
        message(SEND_ERROR "the demo folder ${folder} has mode ${mode}, want 700")
    endif()
    list(APPEND folders "${folder}")
endforeach()
file(READ "${temporary}/qmtool-demo/qmprofile.txt" planted)
if(NOT planted STREQUAL "planted : 1\n")
    message(SEND_ERROR "qmtool demo used the folder someone made for it:\n${planted}")
endif()

file(REMOVE_RECURSE "${scratch}")
