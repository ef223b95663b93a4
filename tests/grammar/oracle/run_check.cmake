# Renders every statement (RENDER writes them to OUT), then parses them (NODE SCRIPT statements OUT).
execute_process(COMMAND ${RENDER} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "render_oracle_statements failed (${rc})")
endif()
execute_process(COMMAND ${NODE} ${SCRIPT} statements ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "statements that Oracle's grammar refuses (see above)")
endif()
