# tonewick_beside_sound_modules(<target>...)
#
# The program loads its sound modules from its own folder only
# (platform/SoundModules.h). An executable built in another folder that plays
# (a test, a benchmark) gets a link to the modules' folder beside it, and
# finds them the same way.
#
# Several executables share a folder, and their links are made at once in a
# parallel build: each makes its own under a name of its own and renames it
# into place, which replaces any link there in one step. (Made in place, one
# target's link could appear between another's removal and creation, which
# then failed with "File exists".)
function(tonewick_beside_sound_modules)
    foreach(target IN LISTS ARGN)
        set(link $<TARGET_FILE_DIR:${target}>/${TONEWICK_SOUND_MODULES_DIR})
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E create_symlink ${CMAKE_BINARY_DIR}/${TONEWICK_SOUND_MODULES_DIR}
                    ${link}.${target}.new
            COMMAND ${CMAKE_COMMAND} -E rename ${link}.${target}.new ${link}
            VERBATIM)
    endforeach()
endfunction()
