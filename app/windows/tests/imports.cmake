# Fails when a program imports a DLL that Windows might look for beside it.
# For a DLL in the import table Windows searches the program's own folder
# first, where anything downloaded may lie, unless it is one of the system's
# KnownDLLs, which always come from System32. The common controls are the one
# other: the manifest's side-by-side dependency sends them to version 6 in
# WinSxS.
# Usage: cmake -DOBJDUMP=<objdump> -DPROGRAMS=<exe>[;<exe>...] -P imports.cmake
cmake_policy(SET CMP0057 NEW) # if(... IN_LIST ...)
# The KnownDLLs that Windows 7 to 11 all list (HKLM\SYSTEM\CurrentControlSet\
# Control\Session Manager\KnownDLLs), lower case.
set(known_dlls
    advapi32.dll clbcatq.dll comdlg32.dll difxapi.dll gdi32.dll imagehlp.dll imm32.dll kernel32.dll msctf.dll
    msvcrt.dll normaliz.dll nsi.dll ole32.dll oleaut32.dll psapi.dll rpcrt4.dll sechost.dll setupapi.dll
    shell32.dll shlwapi.dll user32.dll wldap32.dll ws2_32.dll)
foreach(program IN LISTS PROGRAMS)
    execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${OBJDUMP} -p ${program} failed")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
    list(TRANSFORM names REPLACE "DLL Name: " "")
    message(STATUS "${program}: ${names}")
    foreach(dll IN LISTS names)
        string(TOLOWER "${dll}" name)
        if(name IN_LIST known_dlls)
            continue()
        endif()
        if(name STREQUAL "comctl32.dll")
            file(STRINGS ${program} side_by_side REGEX "name=\"Microsoft\\.Windows\\.Common-Controls\" version=\"6\\.")
            if(side_by_side)
                continue()
            endif()
            message(FATAL_ERROR "${program} imports ${dll} without a manifest that sends it to version 6 in WinSxS")
        endif()
        message(FATAL_ERROR "${program} imports ${dll}, which is not one of Windows' KnownDLLs: Windows would "
                            "look for it beside the program first. Load it with LoadLibraryExW(..., "
                            "LOAD_LIBRARY_SEARCH_SYSTEM32) instead.")
    endforeach()
endforeach()
