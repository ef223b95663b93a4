# cmake -DCMD="prog;arg;..." [-DIN=file] -DOUT=file -P RunToFile.cmake: runs CMD with its standard
# output written to OUT (and its standard input read from IN); fails when CMD fails.
if(IN)
  execute_process(COMMAND ${CMD} INPUT_FILE ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
else()
  execute_process(COMMAND ${CMD} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "${CMD} failed: ${rc}")
endif()
