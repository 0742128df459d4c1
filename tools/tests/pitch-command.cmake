# tonewick-pitch as a user runs it: its lines, a file it cannot read, its
# usage errors, a low G and a string read against the string chosen, strums
# (--strum), and targets taken from the tone files beside it (tones for
# 442 Hz written there, one tone missing and one unreadable).
# Usage: cmake -DPITCH=<exe> -DTONES=<tonewick-tones> -DPLUCKS=<dir> -DSTRUMS=<dir> -DWORK=<dir>
#              [-DMODULES=<sound module folder>] [-DRUN=<wine-run>] -P pitch-command.cmake

function(pitch out err status)
    execute_process(COMMAND ${RUN} ${ARGN} OUTPUT_VARIABLE o ERROR_VARIABLE e RESULT_VARIABLE s)
    string(REPLACE "\r" "" o "${o}")
    string(REPLACE "\r" "" e "${e}")
    set(${out} "${o}" PARENT_SCOPE)
    set(${err} "${e}" PARENT_SCOPE)
    set(${status} "${s}" PARENT_SCOPE)
endfunction()

# Fails the test with message unless condition (if()'s syntax) holds.
function(expect condition message)
    cmake_language(EVAL CODE "if(NOT (${condition}))\nmessage(SEND_ERROR [==[${message}]==])\nendif()")
endfunction()

# A line as the manual page says: a reading's, and with --strum a string's
# (its time the first group).
set(reading_line "^[0-9]+\\.[0-9][0-9][0-9]\t(-\t-\t-\t-|[0-9]+\\.[0-9][0-9][0-9]\t((1st - A|2nd - E|3rd - C|4th - G)\t[-+][0-9]+\\.[0-9][0-9]|-\t-)\t[A-G]#?[0-9])$")
set(strum_line "^([0-9]+\\.[0-9][0-9][0-9])\t(-\t-\t-|(1st - A|2nd - E|3rd - C|4th - G)\t[0-9]+\\.[0-9][0-9][0-9]\t[-+][0-9]+\\.[0-9][0-9])$")

# Every line of out as the manual page says: a reading's, or as the pattern
# given. Each line's first group, in order, in `firsts`.
function(check_lines out)
    set(pattern "${reading_line}")
    if(ARGC GREATER 1)
        set(pattern "${ARGV1}")
    endif()
    set(firsts "" PARENT_SCOPE)
    string(REPLACE "\n" ";" lines "${out}")
    set(found "")
    foreach(line IN LISTS lines)
        if(line STREQUAL "")
            continue()
        endif()
        if(NOT line MATCHES "${pattern}")
            message(SEND_ERROR "a line not as documented: '${line}'")
            return()
        endif()
        list(APPEND found "${CMAKE_MATCH_1}")
    endforeach()
    set(firsts "${found}" PARENT_SCOPE)
endfunction()

# How many lines of out read `string` at cents matching `cents`, the note
# heard matching `note` (regexes).
function(count_readings count out string cents note)
    string(REGEX MATCHALL "\t${string}\t${cents}\t${note}\n" lines "${out}")
    list(LENGTH lines n)
    set(${count} ${n} PARENT_SCOPE)
endfunction()

# How many --strum lines of out read `string` at Hz matching `hz` and cents
# matching `cents` (regexes).
function(count_strum count out string hz cents)
    string(REGEX MATCHALL "\t${string}\t${hz}\t${cents}\n" lines "${out}")
    list(LENGTH lines n)
    set(${count} ${n} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(et 440,329.628,261.626,391.995)

# Two plucks around a file that cannot be read.
pitch(out err status ${PITCH} --targets ${et} ${PLUCKS}/nylon-a4.wav ${WORK}/missing.wav ${PLUCKS}/nylon-c4.wav)
expect("status EQUAL 2" "status ${status}, expected 2")
expect("err MATCHES \"^tonewick-pitch: cannot read [^\n]*missing.wav\n$\"" "stderr not one line naming the file: '${err}'")
check_lines("${out}")
count_readings(a "${out}" "1st - A" "\\+(9|10|11)\\.[0-9][0-9]" A4)
count_readings(c "${out}" "3rd - C" "[-+][0-2]\\.[0-9][0-9]" C4)
# 1.6 s each, read from about 0.16 s: over a hundred lines near the pitch
# (the A4 is 10.4 cents sharp, the C4 1.1 flat, with a glide at first).
expect("a GREATER 100 AND c GREATER 100" "A4 read ${a} times at +9 to +12 cents, C4 ${c} times within 3")
expect("NOT out MATCHES \"2nd - E|4th - G\"" "a wrong string named")
expect("out MATCHES \"\n0.010\t-\t-\t-\t-\n\"" "the second file's times do not start again at 0")

# A low G against high-G tones is the 4th string an octave down, never a C
# to be raised by five semitones; the G3 pluck is 15.7 cents sharp.
pitch(out err status ${PITCH} --targets ${et} ${PLUCKS}/nylon-g3.wav)
check_lines("${out}")
count_readings(g "${out}" "4th - G" "\\+1[4-7]\\.[0-9][0-9]" G3)
expect("g GREATER 100 AND NOT out MATCHES \"1st - A|2nd - E|3rd - C\"" "G3 read ${g} times as the 4th string's octave: '${out}'")

# With a string chosen, every pitch is read against it, however far off: the
# E4 pluck is about 505 cents under the A string. With none chosen, a pitch
# beyond 50 cents of every target and its octaves names no string: the A4
# pluck against an A string tuned to C#5 (and counted from it, read as F4).
pitch(out err status ${PITCH} --string 1 --targets ${et} ${PLUCKS}/nylon-e4.wav)
check_lines("${out}")
count_readings(e "${out}" "1st - A" "-5[012][0-9]\\.[0-9][0-9]" E4)
expect("e GREATER 100 AND NOT out MATCHES \"2nd - E\"" "E4 read ${e} times against the 1st string: '${out}'")
pitch(out err status ${PITCH} --string=2 --targets 554.365,329.628,261.626,391.995 ${PLUCKS}/nylon-a4.wav)
count_readings(a "${out}" "2nd - E" "\\+5[01][0-9]\\.[0-9][0-9]" F4)
expect("a GREATER 100" "--string=2: the A4 pluck read ${a} times against the 2nd string")
pitch(out err status ${PITCH} --targets 554.365,329.628,261.626,391.995 ${PLUCKS}/nylon-a4.wav)
check_lines("${out}")
string(REGEX MATCHALL "\t-\t-\tF4\n" unnamed "${out}")
list(LENGTH unnamed unnamed)
expect("unnamed GREATER 100 AND NOT out MATCHES \"1st - A|2nd - E|3rd - C|4th - G\"" "a string named beyond reach: '${out}'")

# A strum: a line for each string heard at each reading, the time, the
# string, its Hz and its cents from its own target; a time with none heard,
# one line of dashes. The steel strum's 1st string is 34.6 cents flat, its
# 2nd (20 dB under) 19.1 sharp, its 4th 4.2 sharp; its 3rd is damped.
pitch(out err status ${PITCH} --strum --targets ${et} ${STRUMS}/up-steel-damped.wav ${STRUMS}/down-low-g.wav)
expect("status EQUAL 0 AND err STREQUAL \"\"" "--strum: status ${status}, stderr '${err}'")
check_lines("${out}" "${strum_line}")
set(time "")
set(three 0)
foreach(at IN LISTS firsts)
    # Readings of the strings heard together share their time.
    if(at STREQUAL time)
        math(EXPR together "${together} + 1")
    else()
        set(time ${at})
        set(together 1)
    endif()
    if(together EQUAL 3)
        math(EXPR three "${three} + 1")
    endif()
endforeach()
count_strum(a "${out}" "1st - A" "[0-9.]+" "-3[45]\\.[0-9][0-9]")
count_strum(e "${out}" "2nd - E" "[0-9.]+" "\\+19\\.[0-9][0-9]")
count_strum(g "${out}" "4th - G" "[0-9.]+" "\\+[34]\\.[0-9][0-9]")
expect("a GREATER 100 AND e GREATER 100 AND g GREATER 100 AND three GREATER 100"
    "the steel strum read A ${a}, E ${e}, G ${g} times near their pitch, all three at ${three} times")
expect("out MATCHES \"^0.010\t-\t-\t-\n\" AND out MATCHES \"\n0.010\t-\t-\t-\n\""
    "no line of dashes before the strum, or the second file's times not from 0")
# The low-G strum against high-G targets: its 4th string is read an octave
# up, at its 2nd harmonic (22 cents sharp); with a low G target, at its own
# pitch, 17.8 cents sharp. The 3rd string is 14 cents flat by its bend and
# the sample's 2 more.
count_strum(high "${out}" "4th - G" "39[0-9]\\.[0-9]+" "\\+2[0-3]\\.[0-9][0-9]")
pitch(out err status ${PITCH} --strum --targets 440,329.628,261.626,195.998 ${STRUMS}/down-low-g.wav)
count_strum(low "${out}" "4th - G" "19[0-9]\\.[0-9]+" "\\+1[78]\\.[0-9][0-9]")
count_strum(c "${out}" "3rd - C" "[0-9.]+" "-1[4-8]\\.[0-9][0-9]")
expect("high GREATER 100 AND low GREATER 100 AND c GREATER 100"
    "the low G read ${high} times at its octave, ${low} at its pitch; the C ${c} times")

# The targets given in one argument, as in two.
pitch(joined err status ${PITCH} --targets=${et} ${PLUCKS}/nylon-c4.wav)
pitch(apart err_apart status_apart ${PITCH} --targets ${et} ${PLUCKS}/nylon-c4.wav)
expect("status EQUAL 0 AND err STREQUAL \"\"" "--targets=${et}: status ${status}, stderr '${err}'")
expect("joined STREQUAL apart AND NOT joined STREQUAL \"\"" "--targets=${et} read otherwise than --targets ${et}")

# Usage errors; a frequency of zero or under is no target.
foreach(args "--targets;1,2,3" "--targets;440,330,262,x" "--targets" "--bogus" "" "--targets;0,330,262,392"
        "--targets;440,-330,262,392" "--targets=440,330,262,-0" "--targets=440,330,262" "--string;5" "--string;0"
        "--string;1x" "--string" "--strum;--string;1")
    pitch(out err status ${PITCH} ${args} ${PLUCKS}/nylon-a4.wav)
    if(args STREQUAL "")
        pitch(out err status ${PITCH})
    endif()
    expect("status EQUAL 2" "'${args}': status ${status}, expected 2")
    expect("err MATCHES \"^tonewick-pitch: [^\n]*\nTry 'tonewick-pitch --help'.\n$\"" "'${args}': stderr '${err}'")
    expect("out STREQUAL \"\"" "'${args}': printed '${out}'")
endforeach()

# Targets from the tones beside it: 442 Hz tones, g.wav missing, c.wav not
# a sound. The A4 pluck (442.55 Hz) is then about +2 cents; the others fall
# back to equal temperament, said once.
set(app ${WORK}/app)
file(MAKE_DIRECTORY ${app})
get_filename_component(name ${PITCH} NAME)
file(COPY ${PITCH} DESTINATION ${app})
if(MODULES)
    file(COPY ${MODULES} DESTINATION ${app})
endif()
execute_process(COMMAND ${RUN} ${TONES} --a4 442 ${app} RESULT_VARIABLE failed)
expect("NOT failed" "tonewick-tones failed: ${failed}")
file(REMOVE ${app}/g.wav)
file(WRITE ${app}/c.wav "not a sound\n")
pitch(out err status ${app}/${name} ${PLUCKS}/nylon-a4.wav ${PLUCKS}/nylon-g4.wav)
expect("status EQUAL 0" "status ${status}, expected 0")
expect("err MATCHES \"^tonewick-pitch: cannot read [^\n]*c.wav, [^\n]*g.wav: 3rd - C, 4th - G listened for at equal temperament, A4 = 440 Hz\n$\""
    "the fallback not said once: '${err}'")
check_lines("${out}")
count_readings(a "${out}" "1st - A" "\\+[1-3]\\.[0-9][0-9]" A4)
count_readings(g "${out}" "4th - G" "-1[0-9]\\.[0-9][0-9]" G4)
expect("a GREATER 100 AND g GREATER 100" "A4 read ${a} times at +1 to +4 cents from 442 Hz, G4 ${g} times at -10 to -20 cents from 392 Hz")
