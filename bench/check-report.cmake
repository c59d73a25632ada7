# Writes a station with genstation (GENARGS) into OUT, runs zephral there and
# compares its exit status and whole standard output with EXPECTED.
separate_arguments(genargs UNIX_COMMAND "${GENARGS}")
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${GEN} ${genargs} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "genstation ${GENARGS} failed: ${rc}")
endif()
execute_process(COMMAND ${ZEPHRAL} WORKING_DIRECTORY ${OUT}
                OUTPUT_FILE ${OUT}/report.txt RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zephral ended with status ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/report.txt ${EXPECTED}
                RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the report in ${OUT}/report.txt differs from ${EXPECTED}")
endif()
