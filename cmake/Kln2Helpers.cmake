# Small helpers shared by the folders' CMakeLists.

# kln2_add_library(name SOURCES ... DEPS ...)
# One static library per source folder; headers are included as "folder/file.h".
function(kln2_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_definitions(${name} PUBLIC
                                             KLN2_SHARE_DIR="${KLN2_SHARE_DIR}")
endfunction()

# kln2_add_gtest(name SOURCES ... DEPS ... [LABELS ...] [TIMEOUT s])
# A GoogleTest executable whose cases are discovered when ctest runs, each case in
# its own process, under the offscreen platform with a private settings folder.
function(kln2_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kln2_testsupport ${ARG_DEPS})
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS "${labels}"
      TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KLN2_SOURCE_DIR=${PROJECT_SOURCE_DIR};KLN2_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
