# Run by CPack once the files are staged (CPACK_PRE_BUILD_SCRIPTS): the
# uninstaller's lines that first claim every installed file for deletion,
# naming the first one that cannot go, and then remove them. The program
# comes first: while it runs it is the file that cannot go.
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT staged)
list(REMOVE_ITEM staged "${CPACK_NSIS_INSTALLED_ICON_NAME}")
list(PREPEND staged "${CPACK_NSIS_INSTALLED_ICON_NAME}")
set(claims "")
set(removals "")
foreach(file IN LISTS staged)
    string(REPLACE "/" "\\" file "${file}")
    string(APPEND claims "  !insertmacro claimInstalledFile \"${file}\"\n")
    string(APPEND removals "  !insertmacro removeInstalledFile \"${file}\"\n")
endforeach()
set(CPACK_TONEWICK_CLAIM_FILES "${claims}")
set(CPACK_TONEWICK_REMOVE_FILES "${removals}")
