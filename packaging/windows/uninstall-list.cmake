# Run by CPack once the files are staged (CPACK_PRE_BUILD_SCRIPTS): the
# uninstaller's lines that remove the installed files one by one, so that it
# can stop at, and name, the first one it cannot remove. The program comes
# first: while it runs it is the file that cannot go, and then nothing else
# has gone either.
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT staged)
list(REMOVE_ITEM staged "${CPACK_NSIS_INSTALLED_ICON_NAME}")
list(PREPEND staged "${CPACK_NSIS_INSTALLED_ICON_NAME}")
set(lines "")
foreach(file IN LISTS staged)
    string(REPLACE "/" "\\" file "${file}")
    string(APPEND lines "  !insertmacro removeInstalledFile \"${file}\"\n")
endforeach()
set(CPACK_TONEWICK_REMOVE_FILES "${lines}")
