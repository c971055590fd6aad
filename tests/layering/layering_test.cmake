# Self-test of cmake/check_includes.cmake on two fixture trees: one that keeps
# the rules (must pass) and one with each kind of fault (must fail naming each,
# and must not name the legal include).
#   cmake -DKDV_CHECKER=<check_includes.cmake> -DKDV_FIXTURES=<this folder> -P layering_test.cmake
cmake_minimum_required(VERSION 3.25)

function(Check root out_result out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DKDV_ROOT=${root} -P ${KDV_CHECKER}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_text} "${output}" PARENT_SCOPE)
endfunction()

set(failures "")
# Expect(<what is wrong otherwise> <condition>...)
macro(Expect text)
  if(NOT (${ARGN}))
    string(APPEND failures "  ${text}\n")
  endif()
endmacro()

Check(${KDV_FIXTURES}/legal result output)
Expect("the legal tree fails" result EQUAL 0)
string(FIND "${output}" "layering: 5 files, 6 includes checked, 1 exceptions -- OK" at)
Expect("the legal tree does not report its counts" NOT at EQUAL -1)
set(legal_output "${output}")

Check(${KDV_FIXTURES}/illegal result output)
Expect("the illegal tree passes" NOT result EQUAL 0)
foreach(wanted
    "src/low/low.h:2: illegal include \"high/high.h\"\n  low may include: nothing outside itself   (src/LAYERS:4)"
    "src/high/high.h:2: illegal include <unistd.h>\n  <unistd.h> may be included only in: high/main.cpp   (src/LAYERS:6)"
    "src/stray/stray.h: no rule in src/LAYERS for folder \"stray\""
    "src/LAYERS:7: exception \"! high/high.h -> low/gone.h\" matches no include"
    "src/LAYERS:8: rule without a reason: \"gone: low\""
    "src/LAYERS:8: rule for \"gone\" covers no file"
    "layering: 6 problem(s)")
  string(FIND "${output}" "${wanted}" at)
  Expect("the illegal tree's report lacks: ${wanted}" NOT at EQUAL -1)
endforeach()
string(FIND "${output}" "src/high/high.h:3:" at)
Expect("the legal include src/high/high.h:3 is reported" at EQUAL -1)

if(failures)
  message(FATAL_ERROR "layering self-test failed:\n${failures}--- legal tree:\n${legal_output}--- illegal tree:\n${output}")
endif()
message("layering self-test: legal tree passes, illegal tree fails with each fault named")
