# Fails when a C or C++ file of the source tree differs from what
# clang-format makes of it with the tree's .clang-format. Build folders (any
# top-level folder with a CMakeCache.txt) and hidden ones are left out.
# Usage: cmake -DCLANG_FORMAT=<clang-format> -DSOURCE_DIR=<tree> [-DFIX=ON] -P check-format.cmake
# With FIX, the files are laid out so instead (the target format).
cmake_minimum_required(VERSION 3.25)
if(NOT CLANG_FORMAT)
    message(FATAL_ERROR "the clang-format the tree is formatted by is missing; "
                        "scripts/ensure-packages test installs it")
endif()
file(GLOB tops LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(files)
foreach(top IN LISTS tops)
    if(top MATCHES "^\\." OR EXISTS ${SOURCE_DIR}/${top}/CMakeCache.txt)
        continue()
    endif()
    if(IS_DIRECTORY ${SOURCE_DIR}/${top})
        file(GLOB_RECURSE found ${SOURCE_DIR}/${top}/*.cpp ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.c)
        list(APPEND files ${found})
    elseif(top MATCHES "\\.(cpp|h|c)$")
        list(APPEND files ${SOURCE_DIR}/${top})
    endif()
endforeach()
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "no C or C++ files found under ${SOURCE_DIR}")
endif()
if(FIX)
    execute_process(COMMAND ${CLANG_FORMAT} -i --style=file ${files}
        WORKING_DIRECTORY ${SOURCE_DIR} COMMAND_ERROR_IS_FATAL ANY)
    message(STATUS "${count} files laid out as .clang-format asks")
    return()
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror --style=file ${files}
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "formatted differently from .clang-format (above); "
                        "cmake --build BUILD-FOLDER --target format mends it")
endif()
message(STATUS "${count} files formatted as .clang-format asks")
