# Writes the example station with genstation into OUT and compares it with
# the committed one in REF: examples/station is what the generator writes.
execute_process(COMMAND ${GEN} --preset example ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "genstation --preset example failed: ${rc}")
endif()
foreach(f varnbbsb.dat varn.fwd varn.msg)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${f} ${REF}/${f}
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "examples/station/${f} differs from what genstation --preset example writes")
  endif()
endforeach()
