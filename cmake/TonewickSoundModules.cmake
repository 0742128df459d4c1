# tonewick_beside_sound_modules(<target>...)
#
# The program loads its sound modules from its own folder only
# (platform/SoundModules.h). An executable built in another folder that plays
# (a test, a benchmark) gets a link to the modules' folder beside it, and
# finds them the same way.
function(tonewick_beside_sound_modules)
    foreach(target IN LISTS ARGN)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E create_symlink ${CMAKE_BINARY_DIR}/${TONEWICK_SOUND_MODULES_DIR}
                    $<TARGET_FILE_DIR:${target}>/${TONEWICK_SOUND_MODULES_DIR}
            VERBATIM)
    endforeach()
endfunction()
