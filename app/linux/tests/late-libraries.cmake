# Fails when the program is linked to a library it loads only when it first
# plays: linked, the library and the codecs it brings load with the window.
# Usage: cmake -DREADELF=<readelf> -DPROGRAM=<tonewick> -P late-libraries.cmake
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${READELF} -d ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]]+\\]" needed "${dump}")
list(TRANSFORM needed REPLACE ".*\\[(.*)\\]" "\\1")
message(STATUS "${PROGRAM}: ${needed}")
if(NOT needed MATCHES "libQt6Widgets")
    message(FATAL_ERROR "no libraries found in the dump of ${PROGRAM}")
endif()
foreach(library IN LISTS needed)
    if(library MATCHES "^lib(asound|sndfile)\\.")
        message(FATAL_ERROR "${PROGRAM} is linked to ${library}, which it loads at the first play")
    endif()
endforeach()
