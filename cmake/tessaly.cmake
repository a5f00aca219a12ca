# Helpers shared by the folders' CMakeLists.

set(TESSALY_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
set(TESSALY_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)

# Sources of a folder: every .cpp below the given subfolders, minus tests and entry points.
function(tessaly_glob_sources out dir)
  set(result "")
  foreach(sub IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/${sub}/*.cpp")
    list(APPEND result ${found})
  endforeach()
  list(FILTER result EXCLUDE REGEX "(_test|_bench|_fuzz|/main)\\.cpp$")
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(tessaly_glob_tests out dir)
  set(result "")
  foreach(sub IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/${sub}/*_test.cpp")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# A static library `name`, and with tests on, its twin `name_san` built with the sanitizers that
# the test programs link against. Extra arguments after SOURCES are the sources; use
# target_link_libraries(... ) on both through tessaly_link.
function(tessaly_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDE;LINK;DEFINE" ${ARGN})
  set(variants ${name})
  if(TESSALY_TESTS AND TESSALY_SANITIZE AND NOT EMSCRIPTEN)
    list(APPEND variants ${name}_san)
  endif()
  foreach(t IN LISTS variants)
    add_library(${t} STATIC ${ARG_SOURCES})
    target_include_directories(${t} PUBLIC ${ARG_INCLUDE})
    target_compile_options(${t} PRIVATE ${TESSALY_WARNINGS})
    target_compile_definitions(${t} PUBLIC ${ARG_DEFINE})
    if(t MATCHES "_san$")
      target_compile_options(${t} PUBLIC ${TESSALY_SANITIZER_FLAGS})
      target_link_options(${t} PUBLIC ${TESSALY_SANITIZER_FLAGS})
      set(links "")
      foreach(l IN LISTS ARG_LINK)
        if(TARGET ${l}_san)
          list(APPEND links ${l}_san)
        else()
          list(APPEND links ${l})
        endif()
      endforeach()
      target_link_libraries(${t} PUBLIC ${links})
    else()
      target_link_libraries(${t} PUBLIC ${ARG_LINK})
    endif()
  endforeach()
endfunction()

# The library a test program links: the sanitizer twin when there is one.
function(tessaly_test_lib out name)
  if(TARGET ${name}_san)
    set(${out} ${name}_san PARENT_SCOPE)
  else()
    set(${out} ${name} PARENT_SCOPE)
  endif()
endfunction()

# One GoogleTest program from the given test sources, registered with CTest test by test.
# PREFIX runs each test through a wrapper command (for example a virtual display).
function(tessaly_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;PREFIX;ENV" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TESSALY_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  if(TESSALY_SANITIZE)
    target_compile_options(${name} PRIVATE ${TESSALY_SANITIZER_FLAGS})
    target_link_options(${name} PRIVATE ${TESSALY_SANITIZER_FLAGS})
  endif()
  if(ARG_PREFIX)
    # gtest_discover_tests runs the program, for listing and for each test, through this.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_PREFIX}")
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${ARG_ENV}" TIMEOUT 300
    TEST_PREFIX "${name}.")
endfunction()

# tessaly_test_paths(target NAME VALUE ...): paths a test program reads at run time (source data,
# built programs) as `const char* const tessaly::test_paths::NAME`, compiled into one generated
# source of their own. On the compile line they would differ between checkouts and keep the
# compiler cache from reusing any other object of the program. Values may hold generator
# expressions. Users declare what they read: namespace tessaly::test_paths { extern const char*
# const NAME; }
function(tessaly_test_paths target)
  set(body "namespace tessaly::test_paths {\n")
  set(rest ${ARGN})
  while(rest)
    list(POP_FRONT rest name value)
    string(APPEND body "extern const char* const ${name};\nconst char* const ${name} = \"${value}\";\n")
  endwhile()
  string(APPEND body "}  // namespace tessaly::test_paths\n")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths.cpp)
  file(GENERATE OUTPUT ${out} CONTENT "${body}")
  target_sources(${target} PRIVATE ${out})
endfunction()
