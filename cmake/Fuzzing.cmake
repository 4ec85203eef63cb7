# Fuzzing and sanitizer builds. Both are meant for a build folder of their
# own; the normal build is unchanged by them.
#
#   ORV_FUZZ      clang only: every library is compiled with coverage for
#                 libFuzzer and AddressSanitizer + UndefinedBehaviorSanitizer;
#                 the harnesses (target fuzz_all) are libFuzzer programs.
#                 scripts/fuzz configures and runs this build.
#   ORV_SANITIZE  everything, tests included, with AddressSanitizer +
#                 UndefinedBehaviorSanitizer (scripts/test --sanitize).
#
# Without ORV_FUZZ each harness is built as a plain program that runs its
# seed inputs once, as a normal test.
option(ORV_FUZZ "Build the libFuzzer harnesses (clang; a separate build folder)" OFF)
option(ORV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(ORV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORV_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzz_all)
elseif(ORV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# orv_fuzz_harness(NAME SOURCES src... LIBS lib...)
# Builds fuzz_NAME (libFuzzer) under ORV_FUZZ, else fuzz_NAME_replay and the
# test fuzz_NAME_seeds that runs every input of tests/fuzz/seeds/NAME through
# the harness once.
function(orv_fuzz_harness name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(F_SEEDS ${CMAKE_SOURCE_DIR}/tests/fuzz/seeds/${name})
  if(ORV_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_all fuzz_${name})
    set(target fuzz_${name})
  else()
    add_executable(fuzz_${name}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/replay.cpp)
    add_test(NAME fuzz_${name}_seeds COMMAND fuzz_${name}_replay ${F_SEEDS})
    set(target fuzz_${name}_replay)
  endif()
  target_link_libraries(${target} PRIVATE ${F_LIBS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests/fuzz)
endfunction()
