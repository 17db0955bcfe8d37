# Shared build rules: warnings, sanitizers, and the helpers that turn a folder
# into a library or a test program without anyone editing a shared list.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# The outside libraries of the platform backends, found once for the whole tree
# so the shared library can link what its facilities use.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET GLOBAL freetype2)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET GLOBAL libpng)
pkg_check_modules(RTAUDIO REQUIRED IMPORTED_TARGET GLOBAL rtaudio)
pkg_check_modules(RTMIDI REQUIRED IMPORTED_TARGET GLOBAL rtmidi)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libswscale libswresample libavutil)

set(ZV_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(ZV_WERROR)
  list(APPEND ZV_WARNINGS -Werror)
endif()

# ThreadSanitizer cannot share a process with AddressSanitizer, so its build is
# a tree of its own; it builds only the test programs that run threads.
option(ZV_TSAN "Build with ThreadSanitizer (a tree of its own, not with ZV_SANITIZE)" OFF)
if(ZV_TSAN AND ZV_SANITIZE)
  message(FATAL_ERROR "ZV_TSAN and ZV_SANITIZE cannot be on in the same build tree")
endif()
set(ZV_TSAN_TEST_PROGRAMS test_engine test_app test_session test_platform_base test_platform_ui
    test_platform_audio test_platform_ipc test_sync test_mixer test_plugins test_views test_videomodule
    test_platform_net test_platform_midi test_platform_com test_platform_serial test_platform_fs test_setup)

if(ZV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# A product and a sum are each rounded in every build and on every instruction
# set, so a mix computes the same samples in Release as in the tests.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-ffp-contract=off>)

if(ZV_TSAN)
  # Optimised so the real-time runs keep their pace under the instrumentation.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=thread)
endif()

# zv_use_warnings(target): our own code compiles warning-clean.
function(zv_use_warnings target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ZV_WARNINGS}>)
endfunction()

# zv_platform_facility(NAME DEPENDS facility... LIBS lib...)
# One folder of platform/ becomes one static library zvplat_NAME; the shared
# library zvplatform is all of them together.
function(zv_platform_facility name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  file(GLOB_RECURSE src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT src)
    set(src ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(zvplat_${name} STATIC ${src})
  target_include_directories(zvplat_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(zvplat_${name} PUBLIC Threads::Threads)
  foreach(dep ${ARG_DEPENDS})
    target_link_libraries(zvplat_${name} PUBLIC zvplat_${dep})
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(zvplat_${name} PUBLIC ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY ZV_PLATFORM_LIBS ${ARG_LIBS})
  endif()
  zv_use_warnings(zvplat_${name})
  set_property(GLOBAL APPEND PROPERTY ZV_PLATFORM_FACILITIES zvplat_${name})
endfunction()

# Suites that run only as CTest entries of their own (the real-time runs, with
# their environment) or as the child program another test starts: discovery
# leaves them out, so an ordinary run does not list them as skipped.
set(ZV_OWN_ENTRY_SUITES ProcessChild NullRealTime JackDevices StreamingRealTime WaveRealTime RealTimeCapture)
list(TRANSFORM ZV_OWN_ENTRY_SUITES APPEND ".*" OUTPUT_VARIABLE zv_own_entry_patterns)
list(JOIN zv_own_entry_patterns ":" zv_own_entry_patterns)
set(ZV_OWN_ENTRY_FILTER "-${zv_own_entry_patterns}")

# zv_links_file_layer(RESULT lib...): whether those libraries bring in the
# platform's file layer, straight or through the libraries they link.
function(zv_links_file_layer result)
  set(queue ${ARGN})
  set(seen)
  while(queue)
    list(POP_FRONT queue lib)
    if(lib STREQUAL "zvplat_fs" OR lib STREQUAL "zvplatform")
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
    if(TARGET ${lib} AND NOT lib IN_LIST seen)
      list(APPEND seen ${lib})
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported)
        get_target_property(deps ${lib} LINK_LIBRARIES)
        if(deps)
          list(APPEND queue ${deps})
        endif()
      endif()
    endif()
  endwhile()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

# zv_test_program(NAME LABEL label SOURCES_DIR dir LIBS lib...)
# One GoogleTest program per test folder, registered with CTest under a label.
function(zv_test_program name)
  cmake_parse_arguments(ARG "" "LABEL;DIR" "LIBS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE src CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  # Sources under fixture/ build the folder's own helpers (fixtures.cmake).
  list(FILTER src EXCLUDE REGEX "/fixtures?/")
  if(NOT src)
    return()
  endif()
  # A program that can reach the program folder runs from one of its own
  # process, so test programs run side by side never share what they save.
  zv_links_file_layer(reaches_files ${ARG_LIBS})
  if(reaches_files)
    list(APPEND src ${CMAKE_SOURCE_DIR}/tests/support/process_program_folder.cpp)
  endif()
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zvtest_main GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  zv_use_warnings(${name})
  # The thread sanitizer's tree keeps the other programs as targets, so the
  # folders' own rules still find them, but neither builds nor lists them.
  if(ZV_TSAN AND NOT name IN_LIST ZV_TSAN_TEST_PROGRAMS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  # The thread sanitizer runs a test several times slower, and more so on a
  # loaded machine.
  set(timeout 300)
  if(ZV_TSAN)
    set(timeout 600)
  endif()
  gtest_discover_tests(${name}
    TEST_FILTER "${ZV_OWN_ENTRY_FILTER}"
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${timeout} FIXTURES_REQUIRED zv_program_folder)
endfunction()
