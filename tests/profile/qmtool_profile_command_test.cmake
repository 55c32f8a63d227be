cmake_minimum_required(VERSION 3.25)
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
    STDOUT "name +count +total ms +mean ms.*\nUpdate +2 +6.000 +3.000 +2.000 +2.000 +4.000 +4.000\nRender : shadows +1 +1.500 .*\n1 line skipped"
    ARGS profile summary report.txt)
expect_run(STATUS 0 STDOUT "\"name\": \"Update\", \"count\": 2, \"total_ms\": 6.*\"skipped_lines\": 1}"
    ARGS profile summary report.txt --json)
expect_run(STATUS 0 STDOUT "bar chart written to chart.svg" ARGS profile summary report.txt --svg chart.svg)
file(READ "${scratch}/chart.svg" svg)
if(NOT svg MATCHES "^<svg .*font-family=\"'DejaVu Sans Mono', 'Noto Sans Mono CJK SC', .*, monospace\".*>Update</text>.*6 ms, count 2, mean 3 ms.*>0</text>.*>6</text>.*>total time .ms.</text>\n</svg>\n$")
    message(SEND_ERROR "chart.svg does not hold the bars, the fonts and the axis:\n${svg}")
endif()

# - reads the report from standard input; --sort and --top pick the rows; the first skipped
# lines are named on stderr by number.
file(WRITE "${scratch}/sorting.txt" "few long : 9\nmany short : 3\nmany short : 3\nmany short : 3\nbroken\nmany short : 3\nmid : 2\nmid : 5\n")
expect_run(STATUS 0 INPUT "${scratch}/sorting.txt"
    STDOUT "^name +count +total ms.*\nfew long +1 +9.000 .*\nmid +2 +7.000 .*\nmany short +4 +12.000 .*\n1 line skipped"
    STDERR "^qmtool: standard input: line 5 skipped: not of the form NAME : MILLISECONDS\n$"
    ARGS profile summary - --sort max --top 0)
expect_run(STATUS 0 STDOUT "^name +count .*\nmany short +4 .*\nfew long +1 .*\n1 line skipped"
    ARGS profile summary sorting.txt --top 2)
expect_run(STATUS 0 STDOUT "^name +count .*\nmany short +4 .*\n1 line skipped"
    ARGS profile summary sorting.txt --sort count --top 1)
expect_run(STATUS 0 STDOUT "^name +count .*\nfew long .*\nmany short .*\nmid "
    ARGS profile summary sorting.txt --sort name)
expect_run(STATUS 0 STDOUT "\"scopes\": ..\"name\": \"few long\", .*\"name\": \"mid\", \"count\": 2, \"total_ms\": 7, \"mean_ms\": 3.5, .*\"max_ms\": 5}., \"skipped"
    ARGS profile summary sorting.txt --sort p95 --top 2 --json)
expect_run(STATUS 2 STDERR "--sort takes total, mean, p95, max, count or name, got 'speed'"
    ARGS profile summary sorting.txt --sort speed)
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

# The default report is qmprofile.txt in the working directory.
file(WRITE "${scratch}/qmprofile.txt" "Default : 7\n")
expect_run(STATUS 0 STDOUT "Default +1 +7" ARGS profile summary)
file(REMOVE "${scratch}/qmprofile.txt")
expect_run(STATUS 2 STDERR "cannot open qmprofile.txt: No such file" ARGS profile summary)
expect_run(STATUS 2 STDERR "cannot read \\.: Is a directory" ARGS profile summary .)
expect_run(STATUS 2 STDERR "cannot create no-such-folder/chart.svg"
    ARGS profile summary report.txt --svg no-such-folder/chart.svg)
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
