# Checks that a shared library is linked to none of the named libraries:
# the decompressors belong to kvdms, the host's stand-in, never to libzacc.
#   -D OBJDUMP=... -D LIBRARY=... -D FORBIDDEN="z;zstd"
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${out}")
if(needed STREQUAL "")
  message(FATAL_ERROR "${LIBRARY} names no library it needs: not the objdump output expected")
endif()
foreach(entry IN LISTS needed)
  string(REGEX REPLACE "NEEDED +" "" name "${entry}")
  foreach(f IN LISTS FORBIDDEN)
    if(name MATCHES "^lib${f}\\.so")
      message(FATAL_ERROR "${LIBRARY} needs ${name}")
    endif()
  endforeach()
endforeach()
