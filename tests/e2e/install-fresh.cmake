# Installs the build in BUILD_DIR into an emptied PREFIX, so nothing from an
# earlier run (an old executable, tones written over) is left in it.
# Usage: cmake -DBUILD_DIR=<build> -DPREFIX=<prefix> -P install-fresh.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed")
endif()
if(NOT EXISTS "${PREFIX}/bin/tonewick")
    message(FATAL_ERROR "the install puts no ${PREFIX}/bin/tonewick")
endif()
