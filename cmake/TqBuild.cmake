# Shared build rules: output layout, sanitizers, warnings and the test helper.

# The build stages an installation as it goes: the framework, its modules and the main job
# sit in stage/, plug-ins in stage/Assistants/.
set(TQ_STAGE_DIR ${CMAKE_BINARY_DIR}/stage)
set(TQ_ASSISTANTS_DIR ${TQ_STAGE_DIR}/Assistants)
set(TQ_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(TQ_TEST_MODULE_DIR ${CMAKE_BINARY_DIR}/testmodules)
set(TQ_SANDBOX_LAUNCHER ${PROJECT_SOURCE_DIR}/scripts/sandbox)

if(TQ_SANITIZE STREQUAL "address")
  set(TQ_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(TQ_SANITIZE STREQUAL "thread")
  set(TQ_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(TQ_SANITIZE STREQUAL "fuzzer")
  set(TQ_SAN_FLAGS -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endif()
if(TQ_SAN_FLAGS)
  add_compile_options(${TQ_SAN_FLAGS})
  add_link_options(${TQ_SAN_FLAGS})
endif()

macro(tq_add_googletest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(TQ_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  add_subdirectory(${TQ_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)
endmacro()

# Interfaces have no virtual destructor by design, so -Wnon-virtual-dtor stays off; interface
# implementations routinely ignore arguments, so unused parameters are not an error.
macro(tq_our_compile_options)
  add_compile_options(-Wall -Wextra -Werror -Wno-unused-parameter)
endmacro()

# The framework and the platform stand-in export only what carries an export macro.
function(tq_hidden_visibility target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

function(tq_stage_library target)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${TQ_STAGE_DIR}
    BUILD_RPATH "\$ORIGIN"
    INSTALL_RPATH "\$ORIGIN")
endfunction()

# Tests and their modules carry line tables only: full debug information nearly doubles their
# compile time, and a failure's stack still shows files and lines.
set(TQ_TEST_DEBUG_OPTIONS $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)

# A test executable of one area. Every test process runs in a fresh sandbox made by the launcher.
function(tq_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  target_compile_options(${name} PRIVATE ${TQ_TEST_DEBUG_OPTIONS})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${TQ_TEST_BIN_DIR}
    CROSSCOMPILING_EMULATOR ${TQ_SANDBOX_LAUNCHER})
  # One label per executable (the discovery script cannot carry a list): "threads" for the areas
  # that also run under ThreadSanitizer, otherwise the executable's name.
  set(label ${name})
  if(T_LABEL)
    set(label ${T_LABEL})
  endif()
  # The ThreadSanitizer build runs only the thread tests: the others are not built there.
  if(TQ_THREAD_TESTS_ONLY AND NOT label STREQUAL "threads")
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT 120)
endfunction()

# A shared object that tests load at run time (a second module, a test plug-in).
function(tq_add_test_module name)
  cmake_parse_arguments(M "" "OUTPUT_DIR;SUFFIX;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  target_compile_options(${name} PRIVATE ${TQ_TEST_DEBUG_OPTIONS})
  if(NOT M_OUTPUT_DIR)
    set(M_OUTPUT_DIR ${TQ_TEST_MODULE_DIR})
  endif()
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIR} PREFIX "")
  if(M_SUFFIX)
    set_target_properties(${name} PROPERTIES SUFFIX ${M_SUFFIX})
  endif()
  if(M_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${M_OUTPUT_NAME})
  endif()
  tq_hidden_visibility(${name})
endfunction()

# Adds every subfolder of dir that has a CMakeLists.txt, in name order.
function(tq_add_area_subdirectories dir)
  file(GLOB children RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()
