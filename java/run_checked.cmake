# Runs java with the given arguments and fails when it fails or when the JNI
# checker complains about the native method.
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE " " ";" java "${JAVA}")
execute_process(COMMAND ${java} ${args} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "java exited with ${rc}")
endif()
if("${out}${err}" MATCHES "WARNING in native method|FATAL ERROR")
  message(FATAL_ERROR "the JNI checker reported a problem")
endif()
