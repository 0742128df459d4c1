# tonewick_beside_sound_modules(<target>...)
#
# The program loads its sound modules from its own folder only
# (platform/SoundModules.h). An executable built in another folder that plays
# (a test, a benchmark) gets links to them beside it, and finds them the same
# way.
function(tonewick_beside_sound_modules)
    foreach(target IN LISTS ARGN)
        foreach(module tonewick_alsa tonewick_sndfile)
            add_custom_command(TARGET ${target} POST_BUILD
                COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${module}>
                        $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:${module}>
                VERBATIM)
        endforeach()
    endforeach()
endfunction()
