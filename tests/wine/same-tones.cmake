# The tone generator shipped beside tonewick.exe, run under Wine, writes the
# very bytes that the build put beside it (with the build machine's generator).
# Usage: cmake -DRUN=<wine-run> -DGENERATOR=<exe> -DSHIPPED=<dir> -DOUT=<dir> -P same-tones.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${RUN} ${GENERATOR} ${OUT} RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${GENERATOR} ${OUT} failed under Wine: ${failed}")
endif()
foreach(tone a e c g)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SHIPPED}/${tone}.wav ${OUT}/${tone}.wav
        RESULT_VARIABLE differ)
    if(differ)
        message(FATAL_ERROR "${tone}.wav from tonewick-tones.exe differs from the one shipped")
    endif()
endforeach()
