# Fails when the program is linked to a library it loads only when it first
# plays (linked, the library and the codecs it brings load with the window),
# or when a sound module is not linked to its library (dpkg-shlibdeps finds
# the package's dependencies in those links).
# Usage: cmake -DREADELF=<readelf> -DPROGRAM=<tonewick> -DALSA_MODULE=<module>
#              -DSNDFILE_MODULE=<module> -P late-libraries.cmake
function(needed_by file out)
    execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${READELF} -d ${file} failed")
    endif()
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]]+\\]" needed "${dump}")
    list(TRANSFORM needed REPLACE ".*\\[(.*)\\]" "\\1")
    message(STATUS "${file}: ${needed}")
    set(${out} "${needed}" PARENT_SCOPE)
endfunction()

needed_by(${PROGRAM} needed)
if(NOT needed MATCHES "libQt6Widgets")
    message(FATAL_ERROR "no libraries found in the dump of ${PROGRAM}")
endif()
foreach(library IN LISTS needed)
    if(library MATCHES "^lib(asound|sndfile)\\.")
        message(FATAL_ERROR "${PROGRAM} is linked to ${library}, which it loads at the first play")
    endif()
endforeach()

foreach(pair "ALSA_MODULE;libasound" "SNDFILE_MODULE;libsndfile")
    list(GET pair 0 module)
    list(GET pair 1 library)
    needed_by(${${module}} needed)
    if(NOT needed MATCHES "(^|;)${library}\\.so\\.")
        message(FATAL_ERROR "${${module}} is not linked to ${library}")
    endif()
endforeach()
