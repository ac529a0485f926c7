# Runs the bench at a tiny scale and checks that its output ends with the table:
# one line per operation, then the memory line. No time is judged.
execute_process(COMMAND ${BENCH} --scale 0.001 --repeat 1
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "korvel-bench failed (${rc}):\n${err}")
endif()
set(number "[0-9]+(\\.[0-9]+)?")
foreach(op load filter renumber import export adjust)
  if(op STREQUAL "renumber" AND out MATCHES "\nrenumber: not built")
    continue()  # a tree without the table tools
  endif()
  if(NOT out MATCHES "\n${op}: korvel ${number} ms, baseline ${number} ms, ratio ${number}\n")
    message(FATAL_ERROR "no table line for ${op}")
  endif()
endforeach()
if(NOT out MATCHES "\nmemory: peak ${number} MB, database ${number} MB\n?$")
  message(FATAL_ERROR "the output does not end with the memory line")
endif()
if(out MATCHES "DIFFER")
  message(FATAL_ERROR "Korvel and the baseline did different work")
endif()
